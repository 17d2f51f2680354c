// The reports of the web API client: device report, usage events and feedback. Nobody waits for
// them; their replies are only logged and nothing is retried.
#include "wapper/apireportcalls.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include "common/moption.h"
#include "common/sysinfolinuximpl.h"
#include "wapper/apiwrapper.h"
#include "wapper/usageevent.h"

namespace {
// The event log's name for the operating system.
const char kOperatingSystem[] = "linux";
}  // namespace

// m_hostInfo starts with the system's own provider and is used without a null check, so it must
// never become null.
ApiReportCalls::ApiReportCalls(ApiWrapperPrivate& core, ApiWrapper* facade)
    : ApiCallFamily(core, facade), m_hostInfo(std::make_shared<SystemHostInfo>()) {}

QString ApiReportCalls::getMemory(const QString& meminfoPath) {
    // The memory the system could hand out or has in use: free, active, inactive, and unevictable
    // (which Linux keeps in memory as other systems keep "wired" pages).
    const QHash<QString, quint64> kb = SysInfoLinuxImpl::readMeminfo(meminfoPath);
    // A field missing from the file counts as 0. The sum is in kB: 1048576 + 524288 + 262144 +
    // 262144 = 2097152 kB, times 1024 gives bytes, and the shift by 20 below turns them into
    // "2048". Part of a MiB is dropped.
    const quint64 bytes =
        (kb.value("MemFree") + kb.value("Active") + kb.value("Inactive") + kb.value("Unevictable")) * 1024;
    return QString::number(bytes >> 20);
}

void ApiReportCalls::setHostInfoProvider(std::shared_ptr<HostInfoProvider> provider) {
    // A null provider is ignored and the current one stays, which keeps m_hostInfo usable for the
    // address and screen queries.
    if (provider) m_hostInfo = std::move(provider);
}

QString ApiReportCalls::getHostMacAddress() const {
    for (const HostInfoProvider::Interface& entry : m_hostInfo->interfaces()) {
        // The provider's order decides: the first match ends the search, even if its hardware
        // address is empty.
        if (entry.up && entry.running && !entry.loopBack) return entry.hardwareAddress;
    }
    return QString();
}

QString ApiReportCalls::hostIpv4Address() const {
    QString last;
    for (const QHostAddress& address : m_hostInfo->hostAddresses()) {
        // Each IPv4 match overwrites the one before, so the loop has to run to its end; IPv6
        // entries are skipped.
        if (address.protocol() == QAbstractSocket::IPv4Protocol) last = address.toString();
    }
    return last;
}

void ApiReportCalls::callDeviceInfo(const QMap<QString, QString>& deviceFields) {
    QMap<QString, QString> fields = deviceFields;
    // These three are inserted after the caller's fields were copied, so they replace entries of
    // the same name.
    fields.insert("act", "client");
    fields.insert("method", "device_add");
    fields.insert("mac", getHostMacAddress());
    onReply(sendSignedGet(fields, "callDeviceInfo request : %s"),
            [](const Reply& reply) { qDebug("callDeviceInfo ret: %s", reply.body.constData()); });
}

void ApiReportCalls::callFeedback(const QString& remark, const QString& phone) {
    // The reply handler captures nothing and only logs, so the caller gets no sign of success or
    // failure.
    onReply(sendSignedGet({{"act", "device_environmental_test"},
                           {"method", "web_add"},
                           {"apply_remark", remark},
                           {"other_phone", phone}},
                          "callFeedback request : %s"),
            [](const Reply& reply) { qDebug("callFeedback ret: %s", reply.body.constData()); });
}

void ApiReportCalls::callUploadBigData(const QHash<QString, QString>& args) {
    // The role stays empty when the user is logged in neither as teacher nor as student; the event
    // is sent all the same.
    QString role;
    if (q->isLoginAsTeacher()) {
        role = "tea";
    } else if (q->isLoginAsStudent()) {
        role = "stu";
    }
    const QSize screen = m_hostInfo->primaryScreenSize();
    // The common fields are gathered anew for each event, with a fresh uuid every time. A valid
    // screen size of 1920 by 1080 becomes "1920*1080", an invalid one an empty text.
    const UsageEvent::OrderedFields common = {
        {"ap", role},
        {"uid", q->userId()},
        {"ip", hostIpv4Address()},
        {"mac", getHostMacAddress()},
        {"cid", core.createUuid()},
        {"vc", UsageEvent::versionCode(get_jtc_version())},
        {"os", kOperatingSystem},
        {"mem", getMemory()},
        {"hw", screen.isValid() ? QString("%1*%2").arg(screen.width()).arg(screen.height()) : QString()},
    };
    const QByteArray record = UsageEvent::toJson(common, args);
    qDebug() << "事件json" << record.constData();
    // The JSON record travels inside a GET address, so its quotes, braces and non-ASCII bytes have
    // to be escaped first.
    const QString encoded = QString::fromLatin1(UsageEvent::percentEncode(record));
    onReply(manager()->get(core.generatelogClinentRequest(encoded)),
            [](const Reply& reply) { qDebug("callUploadBigData ret: %s", reply.body.constData()); });
}
