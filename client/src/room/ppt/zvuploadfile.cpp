/*
 * Uploads either a local file, through start() and sendSigned(), or bytes in memory, through
 * uploadTo() and sendRaw(). Both paths end in onFinished(), where m_isData selects which one to
 * retry or report and m_attemptsLeft limits the tries. These fields describe a single upload, so
 * one must end before the next begins. The conversion slots form a separate poll that posts
 * m_data, reads the JSON answer and emits the page addresses in page order.
 */
#include "room/ppt/zvuploadfile.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QUuid>
#include <algorithm>

#include "Sdk/v3/entity/api/conversionstatus.h"
#include "common/misc.h"
#include "common/serverconfig.h"
#include "room/ppt/czvnetworkhandle.h"
#include "room/ppt/zvdocnetworkhandle.h"
#include "wapper/apiwrapperprivate.h"

namespace {

const char kUploaderConvertPath[] = "/zuva/api/v2/task/transfer.do";
const char kObjectSignedType[] = "image/png";

// Takes the text before the first dot as a decimal number: "12.png" gives 12, "cover.png" gives 0.
int pageNumberOf(const QString& name) {
    bool ok = false;
    const int number = name.section('.', 0, 0).toInt(&ok, 10);
    return ok ? number : 0;
}

// port() is -1 when the address names no port; an explicit one has to appear in the header, as in
// "host:8080".
QString objectHostHeader(const QUrl& url) {
    return url.port() == -1 ? url.host() : QString("%1:%2").arg(url.host()).arg(url.port());
}

}  // namespace

bool caseDocInsensitiveLessThan(const QString& a, const QString& b) { return pageNumberOf(a) < pageNumberOf(b); }

ZvUploadFile::ZvUploadFile(QObject* parent) : ZvUploadFile(parent, Timings()) {}

ZvUploadFile::ZvUploadFile(QObject* parent, const Timings& timings)
    : QObject(parent), m_convertTimer(this), m_timings(timings) {
    const QStringList urls = ServerConfig().objectStoreUrls();
    // At most two addresses are kept. The template below stays with the first configured one, even
    // after changeUrl() swaps the list, so reported addresses do not depend on which host took the
    // bytes.
    m_hostList = urls.mid(0, 2);
    m_bucketTemplate = m_hostList.value(0);
    m_convertTimer.setInterval(m_timings.convertPollMs);
    connect(&m_convertTimer, &QTimer::timeout, this, &ZvUploadFile::onConvertTimeout);
}

ZvUploadFile::~ZvUploadFile() {
    // The manager, a member, goes before the object does: its replies must not reach our slots then.
    for (QNetworkReply* reply : m_manager.findChildren<QNetworkReply*>()) disconnect(reply, nullptr, this, nullptr);
}

void ZvUploadFile::setLocalFile(const QString& path) {
    m_localFile = path;
    m_isPPT = false;
}

void ZvUploadFile::setLocalPPT(const QString& path) {
    m_localFile = path;
    m_isPPT = true;
}

QString ZvUploadFile::getUrl() const { return m_hostList.value(0); }

void ZvUploadFile::changeUrl() {
    if (m_hostList.size() >= 2) m_hostList.swapItemsAt(0, 1);
}

QByteArray ZvUploadFile::getParams(const QHash<QString, QString>& params) {
    return ZvDocNetworkHandle::getParams(params);
}

// With the name "a.png", a template "base/%1" and a plain "base//" both give "base/a.png":
// trailing slashes are cut before a single one is added.
QString ZvUploadFile::objectAddress(const QString& hostTemplate, const QString& objectName) {
    if (hostTemplate.contains("%1")) return hostTemplate.arg(objectName);
    QString base = hostTemplate;
    while (base.endsWith('/')) base.chop(1);
    return base + '/' + objectName;
}

QString ZvUploadFile::authorization(const QString& date, const QString& bucket, const QString& objectName,
                                    const QString& keyId, const QString& keySecret) {
    // The type and date signed here must equal the Content-Type and Date headers that sendSigned()
    // sets, or the signature does not match the request. The four values are filled in by one
    // arg() call, so a percent sign inside one of them is not taken for a place marker.
    const QString message = QString("PUT\n\n%1\n%2\n/%3/%4").arg(kObjectSignedType, date, bucket, objectName);
    return "OSS " + keyId + ':' + hmacSha1(keySecret.toUtf8(), message.toUtf8());
}

// The queued call is tied to this object and is dropped if the uploader is destroyed first.
void ZvUploadFile::failLater(const QString& error) {
    qWarning() << "object store upload failed:" << error;
    // After the caller has returned, so it hears the failure like any other.
    QMetaObject::invokeMethod(
        this, [this, error] { emit uploadFailed(error); }, Qt::QueuedConnection);
}

void ZvUploadFile::start() {
    m_isData = false;
    // One attempt for each configured address, so one or two.
    m_attemptsLeft = m_hostList.size();
    const ServerConfig config;
    if (m_hostList.isEmpty() || config.objectStoreBucket().isEmpty() || config.objectStoreKeyId().isEmpty() ||
        config.objectStoreKeySecret().isEmpty()) {
        failLater("no object store is configured");
        return;
    }
    sendSigned();
}

// Runs once per attempt: the file is opened again from its start and gets a new object name, and
// the date and signature are made anew. A file that cannot be opened ends the upload at once,
// whatever attempts are left.
void ZvUploadFile::sendSigned() {
    auto* file = new QFile(m_localFile);
    if (!file->open(QIODevice::ReadOnly)) {
        delete file;
        failLater(QString("cannot read %1").arg(m_localFile));
        return;
    }
    const ServerConfig config;
    const QString fileName = QFileInfo(m_localFile).fileName();
    // The last dot counts: "talk.v2.pptx" gives the suffix "pptx".
    const int dot = fileName.lastIndexOf('.');
    const QString suffix = dot < 0 ? QString() : fileName.mid(dot + 1);
    const QString objectName = QUuid::createUuid().toString(QUuid::Id128) + '.' + suffix;
    m_remoteUrl = objectAddress(m_bucketTemplate, objectName);
    // The bytes go to the address now first in the list, while m_remoteUrl above is built from the
    // bucket template; both carry the same object name.
    const QUrl address(objectAddress(m_hostList.value(0), objectName));
    const QString date = Misc::getGMT();

    QNetworkRequest request(address);
    request.setTransferTimeout(m_timings.transferTimeoutMs);
    if (address.scheme() == "https") request.setSslConfiguration(ApiWrapperPrivate::tlsConfiguration(config.caFile()));
    // The bucket's host and resource, whichever address carries the bytes.
    request.setRawHeader("Host", objectHostHeader(QUrl(m_remoteUrl)).toUtf8());
    request.setRawHeader("Date", date.toUtf8());
    request.setHeader(QNetworkRequest::ContentLengthHeader, file->size());
    request.setHeader(QNetworkRequest::ContentTypeHeader, kObjectSignedType);
    request.setRawHeader("Authorization", authorization(date, config.objectStoreBucket(), objectName,
                                                        config.objectStoreKeyId(), config.objectStoreKeySecret())
                                              .toUtf8());
    qDebug() << "object store upload" << m_localFile << "to" << address.toString();
    QNetworkReply* reply = m_manager.put(request, file);
    // put() reads the file while the upload runs, so it must live as long as the reply; as its
    // child it is deleted together with it.
    file->setParent(reply);
    connect(reply, &QNetworkReply::uploadProgress, this, &ZvUploadFile::onUploadProgress);
    connect(reply, &QNetworkReply::finished, this, &ZvUploadFile::onFinished);
}

// The bytes are kept in m_data so that a retry can send them again; both attempts go to the same
// address.
void ZvUploadFile::uploadTo(const QUrl& url, const QByteArray& data) {
    m_url = url;
    m_data = data;
    m_isData = true;
    m_attemptsLeft = 2;
    sendRaw();
}

void ZvUploadFile::sendRaw() {
    QNetworkRequest request(m_url);
    request.setTransferTimeout(m_timings.transferTimeoutMs);
    if (m_url.scheme() == "https")
        request.setSslConfiguration(ApiWrapperPrivate::tlsConfiguration(ServerConfig().caFile()));
    request.setRawHeader("Host", objectHostHeader(m_url).toUtf8());
    request.setRawHeader("Content-Type", "jpg");
    request.setRawHeader("Content-Length", QByteArray::number(m_data.size()));
    QNetworkReply* reply = m_manager.put(request, m_data);
    connect(reply, &QNetworkReply::uploadProgress, this, &ZvUploadFile::onUploadProgress);
    connect(reply, &QNetworkReply::finished, this, &ZvUploadFile::onFinished);
}

void ZvUploadFile::onUploadProgress(qint64 bytesSent, qint64 bytesTotal) { emit uploadProgress(bytesSent, bytesTotal); }

// Shared by signed and raw uploads, so the reply is found through sender(); a direct call has none
// and returns. The reply is deleted later because it is still emitting the signal handled here.
void ZvUploadFile::onFinished() {
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply) return;
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    qDebug() << "object store reply" << reply->error() << reply->errorString() << status << reply->readAll();
    if (reply->error() != QNetworkReply::NoError) {
        qWarning() << "object store upload attempt failed:" << reply->request().url().toString() << "status" << status;
        // With two attempts the first failure leaves 1 and sends again, and the second leaves 0
        // and reports the error of that last reply. With one address the first failure is final.
        if (--m_attemptsLeft > 0) {
            if (m_isData) {
                sendRaw();
            } else {
                // Swapped before resending, since sendSigned() uses the first address. The new
                // order stays, so a later start() begins with the address used last.
                changeUrl();
                sendSigned();
            }
            return;
        }
        emit uploadFailed(reply->errorString());
        return;
    }
    if (m_isData) {
        emit uploadFileFinished(true, QFileInfo(m_url.path()).fileName(), m_url.toString());
    } else {
        // m_remoteUrl was set by the latest attempt, so it names the object that was really
        // stored.
        emit uploadFileFinished(true, QFileInfo(m_localFile).fileName(), m_remoteUrl);
    }
}

// The conversion poll: kept for the service's contract; nothing starts it.

void ZvUploadFile::onConvertTimeout() {
    const QString base = CZvNetWorkHandle::baseOf(ServerConfig().docApiUrl());
    QNetworkRequest request(QUrl(base + kUploaderConvertPath));
    request.setTransferTimeout(m_timings.transferTimeoutMs);
    if (request.url().scheme() == "https")
        request.setSslConfiguration(ApiWrapperPrivate::tlsConfiguration(ServerConfig().caFile()));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    // Kept in a member because the handler reads the reply from there and not from sender().
    m_convertReply = m_manager.post(request, m_data);
    connect(m_convertReply.data(), &QNetworkReply::finished, this, &ZvUploadFile::onConvertPPTFinished);
}

void ZvUploadFile::onConvertPPTFinished() {
    qDebug() << "onConvertPPTFinished";
    onConvertPPTFinishedWrapper();
}

// Each answer either keeps the poll going or ends it: a network error or the working code leaves
// the timer running, while an answer that is no JSON object stops it and reports failure.
void ZvUploadFile::onConvertPPTFinishedWrapper() {
    QNetworkReply* reply = m_convertReply.data();
    if (!reply) return;
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        m_convertTimer.start();
        return;
    }
    const QByteArray body = reply->readAll();
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject()) {
        m_convertTimer.stop();
        emit convertFileRestult(false, QCoreApplication::translate("ZvUploadFile", "convert file return error"));
        return;
    }
    const QJsonObject object = document.object();
    const QJsonValue codeValue = object.value("code");
    // The code may come as a number or as text, so 3 and "3" both give 3.
    const int code = codeValue.isDouble() ? codeValue.toInt() : codeValue.toString().toInt();
    if (code == zuva::conversion::kWorking) {
        if (!m_convertTimer.isActive()) m_convertTimer.start();
        return;
    }
    qDebug() << "data:" << body;
    m_convertTimer.stop();
    const QJsonObject data = object.value("data").toObject();
    QStringList names;
    for (const QJsonValue& name : data.value("file_transfer_result").toArray()) names << name.toString();
    // Sorted by number, "10.png", "2.png", "1.png" become 1, 2, 10, where a text sort would put 10
    // before 2. The stable sort keeps names with equal numbers in the order received.
    std::stable_sort(names.begin(), names.end(), caseDocInsensitiveLessThan);
    const QString root = data.value("file_transfer_root").toString();
    QStringList pages;
    // No separator is added, so the root has to end with its own slash.
    for (const QString& name : names) pages << root + name;
    emit convertFileRestult(true, QString(), pages);
    emit convertFinished();
}

// Passes on a result obtained elsewhere as a list of one address, with the same two signals in the
// same order as the poll.
void ZvUploadFile::convertNewResult(bool result, const QString& url) {
    emit convertFileRestult(result, QString(), {url});
    emit convertFinished();
}
