// The reports of the web API client: device report, usage events and feedback. Nobody waits for
// them; their replies are only logged and nothing is retried.
#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include "common/moption.h"
#include "wapper/apiwrapper.h"
#include "wapper/apiwrapperprivate.h"
#include "wapper/usageevent.h"

namespace {
// The event log's name for the operating system.
const char kOperatingSystem[] = "linux";
}  // namespace

void ApiWrapper::callDeviceInfo(QString ver, QString os, QString cpu, QString memory, QString vCard, QString vmem,
                                QString drvTime, QString audio) {
    d->callDeviceInfo({{"client_ver", ver},
                       {"os", os},
                       {"cpu", cpu},
                       {"memory", memory},
                       {"video_card", vCard},
                       {"video_memory", vmem},
                       {"drive_time", drvTime},
                       {"audio", audio}});
}

void ApiWrapper::callFeedback(QString remark, QString phone) { d->callFeedback(remark, phone); }

void ApiWrapper::callUploadBigData(const QHash<QString, QString>& args) { d->callUploadBigData(args); }

void ApiWrapper::setHostInfoProvider(std::shared_ptr<HostInfoProvider> provider) {
    d->setHostInfoProvider(std::move(provider));
}

void ApiWrapperPrivate::setHostInfoProvider(std::shared_ptr<HostInfoProvider> provider) {
    if (provider) m_hostInfo = std::move(provider);
}

QString ApiWrapperPrivate::getHostMacAddress() const {
    for (const HostInfoProvider::Interface& entry : m_hostInfo->interfaces()) {
        if (entry.up && entry.running && !entry.loopBack) return entry.hardwareAddress;
    }
    return QString();
}

QString ApiWrapperPrivate::hostIpv4Address() const {
    QString last;
    for (const QHostAddress& address : m_hostInfo->hostAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol) last = address.toString();
    }
    return last;
}

void ApiWrapperPrivate::callDeviceInfo(const QMap<QString, QString>& deviceFields) {
    QMap<QString, QString> fields = deviceFields;
    fields.insert("act", "client");
    fields.insert("method", "device_add");
    fields.insert("mac", getHostMacAddress());
    onReply(sendSignedGet(fields, "callDeviceInfo request : %s"),
            [](const Reply& reply) { qDebug("callDeviceInfo ret: %s", reply.body.constData()); });
}

void ApiWrapperPrivate::callFeedback(const QString& remark, const QString& phone) {
    onReply(sendSignedGet({{"act", "device_environmental_test"},
                           {"method", "web_add"},
                           {"apply_remark", remark},
                           {"other_phone", phone}},
                          "callFeedback request : %s"),
            [](const Reply& reply) { qDebug("callFeedback ret: %s", reply.body.constData()); });
}

void ApiWrapperPrivate::callUploadBigData(const QHash<QString, QString>& args) {
    QString role;
    if (q->isLoginAsTeacher()) {
        role = "tea";
    } else if (q->isLoginAsStudent()) {
        role = "stu";
    }
    const QSize screen = m_hostInfo->primaryScreenSize();
    const UsageEvent::OrderedFields common = {
        {"ap", role},
        {"uid", q->userId()},
        {"ip", hostIpv4Address()},
        {"mac", getHostMacAddress()},
        {"cid", createUuid()},
        {"vc", UsageEvent::versionCode(get_jtc_version())},
        {"os", kOperatingSystem},
        {"mem", getMemory()},
        {"hw", screen.isValid() ? QString("%1*%2").arg(screen.width()).arg(screen.height()) : QString()},
    };
    const QByteArray record = UsageEvent::toJson(common, args);
    qDebug() << "事件json" << record.constData();
    const QString encoded = QString::fromLatin1(UsageEvent::percentEncode(record));
    onReply(m_manager->get(generatelogClinentRequest(encoded)),
            [](const Reply& reply) { qDebug("callUploadBigData ret: %s", reply.body.constData()); });
}
