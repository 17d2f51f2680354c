/*
 * Talks to the conversion service and the document API. Conversion jobs wait in a list and run one
 * at a time: transferNext takes a job, transfer posts it, and onFileTransferFinished either starts
 * the timer for another ask or calls endJob, which reports the outcome and moves on to the next
 * job. The document calls and multipart uploads do not queue; they go out at once and carry the
 * user token with the device id, or the login id when there is no token. Both halves meet in
 * saveResult, which uses fields left by the latest conversion and the latest successful upload.
 */
#include "room/ppt/zvdocnetworkhandle.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>
#include <algorithm>

#include "Sdk/v3/entity/api/conversionstatus.h"
#include "common/serverconfig.h"
#include "room/ppt/documentmanagerprivate.h"
#include "zvlog/logredactor.h"

namespace {

const char kConversionPath[] = "/zuva/common/task/transfer.do";
const char kClientRecordPath[] = "/v1/clientrecord";

// Handed to uploadError and printed with the reply logs, so that a report can be matched to the
// call it came from.
enum ReportType {
    kReportDelete = 25,
    kReportShareSelect = 26,
    kReportSelect = 27,
    kReportCheck = 28,
    kReportSave = 29,
    kReportTransfer = 30
};

QByteArray compactJson(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

// The body as it may be logged: the user token's value masked.
QByteArray loggableCall(QJsonObject object) {
    // The object is a copy, so the mask never reaches the body that is sent. The key is tested
    // first because a call made with a login id has no token and should not appear to have one.
    if (object.contains("user_token")) object.insert("user_token", LogRedactor::kMask);
    return compactJson(object);
}

// The conversion's "code" as a number, whether the service sends it as a number or as text; -1 when
// it is neither (an unreadable answer ends the job rather than polling on).
int conversionCodeOf(const QJsonValue& value) {
    // A number that is not whole also becomes -1.
    if (value.isDouble()) return value.toInt(-1);
    if (value.isString()) {
        // Text is trimmed first: " 2 " gives 2, while "2x" or an empty text gives -1.
        bool ok = false;
        const int code = value.toString().trimmed().toInt(&ok, 10);
        return ok ? code : -1;
    }
    return -1;
}

QString fileIdText(const QJsonValue& value) { return value.isString() ? value.toString() : QString(); }

}  // namespace

ZvDocNetworkHandle::ZvDocNetworkHandle(QObject* parent) : ZvDocNetworkHandle(parent, Timings()) {}

ZvDocNetworkHandle::ZvDocNetworkHandle(QObject* parent, const Timings& timings)
    : CZvNetWorkHandle(parent, timings.transferTimeoutMs),
      m_timings(timings),
      m_userToken(QString::fromUtf8(getUserToken())),
      m_deviceUuid(m_uuid),
      m_timer(this) {
    // One ask per "still working" answer: the timer is started by that answer and fires once.
    m_timer.setSingleShot(true);
    // A coarse timer may fire 5 % early; the service is promised its period.
    m_timer.setTimerType(Qt::PreciseTimer);
    // The period runs from the arrival of an answer, not from the sending of the ask, so a slow
    // answer never makes two asks overlap.
    m_timer.setInterval(m_timings.pollIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &ZvDocNetworkHandle::onTransferTimeout);
}

// Conversion queue -------------------------------------------------------------------------------------

void ZvDocNetworkHandle::fileTransfer(const QString& url, const QString& target, const QString& md5, int type) {
    // Without a "source" entry the job's source type is derived from the address by sourceTypeOf.
    addTransferJob(QVariantMap{{"url", url}, {"target", target}, {"type", type}, {"md5", md5}});
}

// May be called at any time, also from a slot on jobEnded. While another job runs, transferNext
// finds m_busy set and the new job simply waits its turn at the end of the list.
void ZvDocNetworkHandle::addTransferJob(const QVariantMap& job) {
    m_transferList.append(job);
    transferNext();
}

// Decides by what follows the last dot, in any case: "a.DOCX" gives "doc" and "a.jpeg" gives
// "png", which stands for every picture type listed. No dot or an unlisted extension gives "ppt".
QString ZvDocNetworkHandle::sourceTypeOf(const QString& url) {
    const int dot = url.lastIndexOf('.');
    if (dot < 0) return "ppt";
    const QString extension = url.mid(dot + 1).toLower();
    if (extension == "doc" || extension == "docx") return "doc";
    if (extension == "xls" || extension == "xlsx") return "xls";
    if (extension == "pdf") return "pdf";
    if (extension == "jpg" || extension == "png" || extension == "jpeg" || extension == "bmp" || extension == "tiff")
        return "png";
    return "ppt";
}

// Builds the form body with its keys in sorted order, because a QHash has no stable order of its
// own. Fields md5 = "" and target_type = "jpg" give "md5=&target_type=jpg"; an empty value keeps
// its key.
QByteArray ZvDocNetworkHandle::getParams(const QHash<QString, QString>& params) {
    QStringList keys = params.keys();
    std::sort(keys.begin(), keys.end());
    QList<QByteArray> pairs;
    // Encoded, so an address with "&", "=" or "+" in it stays one value.
    for (const QString& key : keys)
        pairs << QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(params.value(key));
    QByteArray body;
    for (int i = 0; i < pairs.size(); ++i) {
        if (i > 0) body += '&';
        body += pairs.at(i);
    }
    return body;
}

// Starts waiting jobs until one needs the service or the list is empty. Pictures asked for as
// "jpg" are answered inside the loop. A slot on their signals may add a job and so re-enter this
// method; m_starting sends that call straight back, and the loop finds the new job in the list.
void ZvDocNetworkHandle::transferNext() {
    // A job that ends while it starts (the picture shortcut) lets the loop take the next one.
    if (m_starting) return;
    m_starting = true;
    while (!m_busy && !m_transferList.isEmpty()) {
        m_job = m_transferList.takeFirst();
        m_url = m_job.value("url").toString();
        m_target = m_job.value("target").toString();
        m_transferType = m_job.value("type").toInt();
        m_md5 = m_job.value("md5").toString();
        // The limit on asks applies to each job, so the count starts again here.
        m_asks = 0;
        // A source given with the job wins over the one the address suggests.
        const QString source = m_job.contains("source") ? m_job.value("source").toString() : sourceTypeOf(m_url);
        if (m_target == "jpg" && source == "png") {
            // A picture is its own page: nothing to ask.
            emit jobEnded(m_job, true, {m_url}, QString());
            emit convertPptRestult(m_url, true, {m_url}, 0);
            continue;
        }
        // Set before the post and cleared only by endJob; it stays set between asks, while the
        // timer waits, so no other job can slip in.
        m_busy = true;
        transfer(m_url, m_target, m_md5, m_transferType);
    }
    m_starting = false;
}

// Sends one ask for the current job. Asking again means posting the same form again, so this
// serves both the first request and each poll; the caller must have filled m_job first, since the
// source type may come from there.
void ZvDocNetworkHandle::transfer(const QString& url, const QString& target, const QString& md5, int type) {
    ++m_asks;
    QHash<QString, QString> fields;
    // -1 means that no transform type was chosen, so the field is left out rather than sent as -1.
    if (type != -1) fields.insert("transform_type", QString::number(type));
    fields.insert("download_url", url);
    fields.insert("source_type", m_job.contains("source") ? m_job.value("source").toString() : sourceTypeOf(url));
    fields.insert("target_type", target);
    fields.insert("md5", md5);
    const QByteArray body = getParams(fields);

    QNetworkRequest request = this->request(QUrl(baseOf(ServerConfig().conversionUrl()) + kConversionPath));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    QNetworkReply* reply = getManager()->post(request, body);
    reply->setProperty("updata", body);
    reply->setProperty("type", "POST");
    // Lets onFileTransferFinished tell whether the answer belongs to the job now running.
    reply->setProperty("docUrl", url);
    connect(reply, &QNetworkReply::finished, this, &ZvDocNetworkHandle::onFileTransferFinished);
}

void ZvDocNetworkHandle::onTransferTimeout() {
    // Without a running job the stored fields describe one that has ended, and it must not be
    // asked for again.
    if (!m_busy) return;
    transfer(m_url, m_target, m_md5, m_transferType);
}

// Tells receivers of convertPptRestult what kind of pages they get: "html" gives 1 for transfer
// type 1 and 2 for any other, -1 included; every other target gives 0.
int ZvDocNetworkHandle::resultType() const {
    if (m_target == "html") return m_transferType == 1 ? 1 : 2;
    return 0;
}

// The single way out for a job that was posted to the service, whether it succeeds or fails. It
// reports on both signals and then starts the next waiting job.
void ZvDocNetworkHandle::endJob(bool result, const QStringList& pages, const QString& error) {
    m_timer.stop();
    // Cleared before the signals, so a slot that adds a job can have it started at once.
    m_busy = false;
    // Such a new job overwrites m_job while the signals are still going out; the copy keeps this
    // job's address for the second one.
    const QVariantMap job = m_job;
    if (!result) qWarning() << "conversion failed:" << m_url << error;
    emit jobEnded(job, result, pages, error);
    emit convertPptRestult(job.value("url").toString(), result, pages, resultType());
    // Does nothing if a slot has already started a job, because m_busy is then set again.
    transferNext();
}

// Reads one answer of the conversion service. "Still working" arms the timer and leaves the job
// running; every other answer, including a network error or an unreadable body, ends the job
// exactly once through endJob.
void ZvDocNetworkHandle::onFileTransferFinished() {
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply) return;
    deleteReply(reply);
    // A reply of a job that has already ended (the handle was reused meanwhile) changes nothing.
    if (!m_busy || reply->property("docUrl").toString() != m_url) return;
    uploadError(QByteArray(), kReportTransfer, reply, true);
    // A network error is final for the job: it is not asked again, and the next one gets its turn.
    if (reply->error() != QNetworkReply::NoError) {
        qDebug() << "conversion ask failed:" << reply->errorString() << reply->error();
        endJob(false, {}, reply->errorString());
        return;
    }
    const QByteArray body = reply->readAll();
    qDebug().noquote() << "data:" << LogRedactor::redact(QString::fromUtf8(body));
    const QJsonDocument document = QJsonDocument::fromJson(body);
    // A JSON array fails here as well, since the fields below are read from an object.
    if (!document.isObject()) {
        endJob(false, {}, notJsonText());
        return;
    }
    const QJsonObject object = document.object();
    const int code = conversionCodeOf(object.value("code"));
    const QString message = object.value("msg").toString();
    qDebug() << "conversion answer" << message << code;
    if (code == zuva::conversion::kWorking) {
        // m_asks already counts the ask just answered. With maxAsks 3, the first two "working"
        // answers start the timer and the third ends the job as failed.
        if (m_asks >= m_timings.maxAsks) {
            endJob(false, {}, QString("the conversion did not finish after %1 asks").arg(m_asks));
            return;
        }
        m_timer.start();
        return;
    }
    if (code == zuva::conversion::kDone) {
        // Missing fields read as empty values, so an answer without "data" ends up in the no-pages
        // branch below.
        const QJsonObject data = object.value("data").toObject();
        const QString root = data.value("file_transfer_root").toString();
        QStringList pages;
        for (const QJsonValue& name : data.value("file_transfer_result").toArray()) {
            // Root and name are joined as they are: root "r/" with "1.jpg" and "2.jpg" gives
            // "r/1.jpg" and "r/2.jpg", in the order of the answer. The root has to bring its own
            // separator, and entries that are not text are skipped.
            if (name.isString()) pages << root + name.toString();
        }
        // "Done" without a single page counts as a failure, so a successful result always has at
        // least one page.
        if (pages.isEmpty()) {
            endJob(false, {}, message.isEmpty() ? QString("the conversion gave no pages") : message);
        } else {
            endJob(true, pages, QString());
        }
        return;
    }
    uploadError(body, kReportTransfer, reply, false);
    // Reached by each code other than working and done, also by the -1 of an unreadable code.
    endJob(false, {}, message.isEmpty() ? noMessageText() : message);
}

// Document API calls -----------------------------------------------------------------------------------

void ZvDocNetworkHandle::identityFields(QJsonObject& fields) const {
    // A token goes with the device id; the login id is sent only when there is no token.
    const QByteArray token = getUserToken();
    if (!token.isEmpty()) {
        fields.insert("user_token", QString::fromUtf8(token));
        fields.insert("user_device", m_uuid);
    } else {
        fields.insert("login_id", QString::fromUtf8(getLoginId()));
    }
}

// Shared path of the JSON calls. The fields come by value, so the identity can be added without
// touching the caller's object. The handler is given by name with SLOT(), which is looked up at
// run time: it must be declared as a slot, and a misspelt name compiles but is never called.
void ZvDocNetworkHandle::postJson(const QString& path, QJsonObject fields, const char* slot, bool logBody) {
    identityFields(fields);
    const QByteArray body = compactJson(fields);
    // The token is masked in this line only; the body above was built from the unmasked fields.
    if (logBody) qDebug().noquote() << "document call" << path << QString::fromUtf8(loggableCall(fields));
    QNetworkReply* reply = getManager()->post(generateApiRequest(path), body);
    reply->setProperty("updata", body);
    reply->setProperty("type", "POST");
    connect(reply, SIGNAL(finished()), this, slot);
}

void ZvDocNetworkHandle::deleteFile(int fileId) {
    // The id is sent as text: 7 becomes "7".
    postJson("/document/delete.do", QJsonObject{{"fileIds", QString::number(fileId)}}, SLOT(onDeleteFinished()), true);
}

void ZvDocNetworkHandle::fileShareSelect(const QString& courseId) {
    postJson("/document/share/select.do", QJsonObject{{"course_id", courseId}}, SLOT(onFileShareSelectFinished()),
             false);
}

void ZvDocNetworkHandle::fileSelect(const QString& courseId) {
    postJson("/document/select.do", QJsonObject{{"course_id", courseId}}, SLOT(onFileSelectFinished()), false);
}

void ZvDocNetworkHandle::checkFile(const QString& md5) {
    postJson("/document/cheakupload.do", QJsonObject{{"md5", md5}}, SLOT(onCheckFileFinished()), false);
}

// Takes target and transfer type from the conversion job started last and the file id from the
// last successful upload. Call it before another job or upload replaces them.
void ZvDocNetworkHandle::saveResult(const QString& transferResult) {
    QJsonObject fields{{"transfer_result", transferResult}, {"target_type", m_target}, {"file_id", m_fileId}};
    if (m_transferType != -1) fields.insert("transfer_type", m_transferType);
    postJson("/document/saveresult.do", fields, SLOT(onSaveResult()), true);
}

// Sends the record as the caller built it, without adding any identity fields. The answer is only
// logged, by onRecordeResult.
void ZvDocNetworkHandle::uploadRecorde(const QVariantMap& record) {
    const QByteArray body = compactJson(QJsonObject::fromVariantMap(record));
    qDebug().noquote() << "class record" << LogRedactor::redact(QString::fromUtf8(body));
    QNetworkRequest request = this->request(QUrl(baseOf(ServerConfig().recordUrl()) + kClientRecordPath));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply* reply = getManager()->post(request, body);
    connect(reply, &QNetworkReply::finished, this, &ZvDocNetworkHandle::onRecordeResult);
}

// Common end of the calls whose answer brings no data to pass on: failures go to uploadError, and
// no signal is emitted here. It finds its reply through sender(), so it must run inside a slot
// that the reply itself triggered.
void ZvDocNetworkHandle::plainFinished(int reportType) {
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply) return;
    // Reading empties the reply, so the body is kept for the report, the log and the success
    // check.
    const QByteArray body = reply->readAll();
    uploadError(body, reportType, reply, true);
    qDebug().noquote() << "document reply" << reportType << LogRedactor::redact(QString::fromUtf8(body));
    OUTPUT_PARAM out;
    if (!isNewSuccess(body, out)) uploadError(body, reportType, reply, false);
    deleteReply(reply);
}

// Common end of the two list calls; share only picks the signal. When the answer is not a success
// neither list signal is emitted, so receivers must not count on one for each request.
void ZvDocNetworkHandle::selectFinished(int reportType, bool share) {
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply) return;
    const QByteArray body = reply->readAll();
    uploadError(body, reportType, reply, true);
    qDebug().noquote() << "document reply" << reportType << LogRedactor::redact(QString::fromUtf8(body));
    OUTPUT_PARAM out;
    if (!isNewSuccess(body, out)) {
        uploadError(body, reportType, reply, false);
    } else {
        // A successful answer without a "data" array still emits an empty list.
        const QVariantList list = out.jsonObject.value("data").toArray().toVariantList();
        if (share) {
            emit fileShareListRestult(list);
        } else {
            emit fileListRestult(list);
        }
    }
    deleteReply(reply);
}

void ZvDocNetworkHandle::onDeleteFinished() { plainFinished(kReportDelete); }
void ZvDocNetworkHandle::onCheckFileFinished() { plainFinished(kReportCheck); }
void ZvDocNetworkHandle::onSaveResult() { plainFinished(kReportSave); }
void ZvDocNetworkHandle::onFileSelectFinished() { selectFinished(kReportSelect, false); }
void ZvDocNetworkHandle::onFileShareSelectFinished() { selectFinished(kReportShareSelect, true); }

void ZvDocNetworkHandle::onRecordeResult() {
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply) return;
    qDebug().noquote() << "class record reply" << LogRedactor::redact(QString::fromUtf8(reply->readAll()))
                       << reply->errorString();
    deleteReply(reply);
}

// Multipart uploads ------------------------------------------------------------------------------------

void ZvDocNetworkHandle::uploadFile(const QString& filePath, const QString& courseId) {
    uploadMultipart("/document/add.do", filePath, courseId, false);
}

void ZvDocNetworkHandle::uploadShareFile(const QString& filePath, const QString& courseId) {
    uploadMultipart("/document/share/add.do", filePath, courseId, true);
}

// Sends one file as a form, streaming it from disk instead of loading it whole. The file therefore
// has to stay open and alive until the reply finishes. A file that cannot be opened is reported
// before this method returns, so callers must connect to the signals first.
void ZvDocNetworkHandle::uploadMultipart(const QString& path, const QString& filePath, const QString& courseId,
                                         bool share) {
    auto* file = new QFile(filePath);
    if (!file->open(QIODevice::ReadOnly)) {
        // Nothing to send: the caller hears the failure like any other.
        const QString error = QString("cannot read %1").arg(filePath);
        qWarning() << "document upload:" << error;
        delete file;
        if (share) {
            emit uploadShareFinished(false, error, QVariantMap());
        } else {
            emit uploadFinished(false, error, QVariantMap());
        }
        return;
    }
    auto* multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    // The request header further down names the same boundary. The two must match, or the server
    // cannot split the body into its parts.
    multipart->setBoundary(kBoundary);
    auto addText = [multipart](const QString& name, const QByteArray& value) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader, QString("form-data; name=\"%1\"").arg(name));
        part.setBody(value);
        multipart->append(part);
    };
    addText("flag", "document");
    // An empty course id leaves the field out altogether.
    if (!courseId.isEmpty()) addText("course_id", courseId.toUtf8());
    if (!m_userToken.isEmpty()) {
        addText("user_token", m_userToken.toUtf8());
        addText("user_device", m_deviceUuid.toUtf8());
    } else {
        addText("login_id", getLoginId());
    }
    QHttpPart filePart;
    filePart.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QString("form-data; name=\"file\"; filename=\"%1\"").arg(QFileInfo(filePath).fileName()));
    filePart.setHeader(QNetworkRequest::ContentTypeHeader, "image/png");
    filePart.setBodyDevice(file);
    // setBodyDevice does not take ownership. The file goes to the multipart and, after the post,
    // the multipart to the reply, so deleting the reply frees all three.
    file->setParent(multipart);
    multipart->append(filePart);

    QNetworkRequest request = generateApiRequest(path);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("multipart/form-data; boundary=") + kBoundary);
    QNetworkReply* reply = getManager()->post(request, multipart);
    multipart->setParent(reply);
    // Lets multipartFinished find the file again and close it.
    reply->setProperty("file", QVariant::fromValue<QObject*>(file));
    connect(reply, &QNetworkReply::uploadProgress, this, &ZvDocNetworkHandle::onUploadProgress);
    if (share) {
        connect(reply, &QNetworkReply::finished, this, &ZvDocNetworkHandle::onShareFinished);
    } else {
        connect(reply, &QNetworkReply::finished, this, &ZvDocNetworkHandle::onFinished);
    }
}

void ZvDocNetworkHandle::onUploadProgress(qint64 bytesSent, qint64 bytesTotal) {
    emit uploadProgress(bytesSent, bytesTotal);
}

void ZvDocNetworkHandle::onFinished() { multipartFinished(false); }
void ZvDocNetworkHandle::onShareFinished() { multipartFinished(true); }

// Common end of both uploads; share only picks the signal. Success is judged by the answer's body,
// and either way exactly one finished signal follows, with the whole answer as info or with the
// error text.
void ZvDocNetworkHandle::multipartFinished(bool share) {
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply) return;
    // The cast gives null if the file is gone, and closing is then skipped.
    if (auto* file = qobject_cast<QFile*>(reply->property("file").value<QObject*>())) file->close();
    const QByteArray body = reply->readAll();
    qDebug().noquote() << "document upload reply" << LogRedactor::redact(QString::fromUtf8(body))
                       << reply->errorString();
    OUTPUT_PARAM out;
    bool result = false;
    QString error;
    QVariantMap info;
    if (isNewSuccess(body, out)) {
        const QJsonValue id = out.jsonObject.value("fileId");
        // The id may come as text or as a number: "57" and 57 both store 57, and a text that is no
        // number stores 0. saveResult sends it later.
        m_fileId = id.isString() ? fileIdText(id).toInt() : id.toInt();
        result = true;
        info = out.jsonObject.toVariantMap();
    } else {
        error = out.errorMsg;
    }
    deleteReply(reply);
    if (share) {
        emit uploadShareFinished(result, error, info);
    } else {
        emit uploadFinished(result, error, info);
    }
}
