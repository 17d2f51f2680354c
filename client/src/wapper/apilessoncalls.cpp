// What the web API files under a lesson: the class log, notes and their pictures, classroom
// screenshots, shared files, evaluations and ratings; and the homework calls.
#include "wapper/apilessoncalls.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

#include "common/moption.h"
#include "wapper/apiuploadcalls.h"
#include "wapper/apiwrapper.h"

namespace {

// The class log names the loop-back address, never the machine's own.
const char kLoopbackAddress[] = "127.0.0.1";
// Screenshots go up as JPEG; the store takes this short type text.
const char kScreenshotType[] = "jpg";
const char kEvaluationEventType[] = "2";

// Whole seconds since the epoch as text, truncated: 1999 ms gives "1".
QString nowSeconds() { return QString::number(QDateTime::currentMSecsSinceEpoch() / 1000); }

QVariantList arrayOf(const QJsonValue& value) { return value.toArray().toVariantList(); }

}  // namespace

// Posts event op of the class log, filed under the current room's lesson. Unlike the signed GET
// calls, the parameters travel in the body of a POST, built by getTokenParams. The result signal
// is emitted for a refusal too.
void ApiLessonCalls::callReportClientLog(int op) {
    QMap<QString, QString> params{{"act", "zuva_client"},      {"method", "client_log"},
                                  {"op", QString::number(op)}, {"oct_id", roomInfo().octId()},
                                  {"ver", get_jtc_version()},  {"ip", kLoopbackAddress}};
    params.insert("op_time", nowSeconds());
    params.insert("timestamp", nowSeconds());
    const QByteArray body = core.getTokenParams(params, true);
    qDebug("callReportClientLog request : %s", body.constData());
    onReply(manager()->post(core.generateRequest(), body), [this](const Reply& reply) {
        qDebug("onReportClientLog ret: %s", reply.body.constData());
        QJsonValue data;
        const bool accepted = isSuccess(reply.body, data);
        qDebug() << (accepted ? "report client log success" : "report client log failed.");
        emit q->reportClientLogResult(accepted);
    });
}

// First half of a picture upload: asks for the addresses and hands them to done. As
// callNoteImageUpload uses them, the first is the file's own address and the second is the one to
// put it to.
void ApiLessonCalls::getNoteImageUploadUrl(int fileLength, const QString& type, ApiUploadCalls::AddressesDone done) {
    core.uploads().uploadAddresses({{"act", "client"},
                                    {"method", "note_upload"},
                                    {"file_length", QString::number(fileLength)},
                                    {"file_type", type},
                                    {"oct_id", roomInfo().octId()}},
                                   "getNoteImageUploadUrl : %s", "onGetNoteImageUploadUrl ret: %s", std::move(done));
}

void ApiLessonCalls::getRoomSnapImgUploadUrl(int fileLength, ApiUploadCalls::AddressesDone done) {
    core.uploads().uploadAddresses({{"act", "room"},
                                    {"method", "screenshot"},
                                    {"file_length", QString::number(fileLength)},
                                    {"oct_id", roomInfo().octId()}},
                                   "ScreenShot request : %s", "getRoomSnapImgUploadUrl ret: %s", std::move(done));
}

// Two round trips: the addresses are asked for with the size and type, then the bytes are put to
// the second address. Both lambdas hold fileData, since the signal hands the same bytes back to
// show which picture it is about. QByteArray is implicitly shared, so the captures copy no bytes.
void ApiLessonCalls::callNoteImageUpload(const QByteArray& fileData, const QString& type) {
    getNoteImageUploadUrl(fileData.size(), type, [this, fileData, type](const QStringList& addresses) {
        // Fewer or more than two addresses count as a failure; the signal is still emitted, with
        // an empty url, so the waiting side gets an answer.
        if (addresses.size() != 2) {
            emit q->uploadNoteImageFinished(fileData, QString());
            return;
        }
        const QString fileUrl = addresses.at(0);
        QNetworkReply* put =
            manager()->put(ApiUploadCalls::objectStoreRequest(core, addresses.at(1), type, fileData.size()), fileData);
        onReply(put, [this, fileData, fileUrl](const Reply& reply) {
            // The store's answer is judged by the transfer alone, its body is not parsed. The
            // address passed on is the file's own, not the one used for the put.
            const QString url = reply.networkError ? QString() : fileUrl;
            qDebug() << "note picture uploaded as" << url << "file address" << fileUrl << "error"
                     << (reply.networkError ? reply.errorText : QString());
            emit q->uploadNoteImageFinished(fileData, url);
        });
    });
}

// Same two steps as for a note picture, but no signal tells the outcome: it ends in the log.
void ApiLessonCalls::callRoomSnapImgUpload(const QByteArray& imgData) {
    getRoomSnapImgUploadUrl(imgData.size(), [this, imgData](const QStringList& addresses) {
        // value(1) gives an empty text when the list is shorter than two, where at(1) would break
        // its range precondition.
        const QString uploadUrl = addresses.value(1);
        if (uploadUrl.isEmpty()) return;
        onReply(manager()->put(ApiUploadCalls::objectStoreRequest(core, uploadUrl, kScreenshotType, imgData.size()),
                               imgData),
                [](const Reply& reply) { qDebug("screenshot upload ret: %s", reply.body.constData()); });
    });
}

// The content is handed back with the result, so a receiver can show the saved note, or keep the
// text after a failure, without storing it in between.
void ApiLessonCalls::callNoteSave(const QString& content) {
    QNetworkReply* reply = sendSignedGet(
        {{"act", "client"}, {"method", "note_add"}, {"oct_id", roomInfo().octId()}, {"note_content", content}}, "%s");
    onReply(reply, [this, content](const Reply& reply) {
        qDebug("ret: %s", reply.body.constData());
        QJsonValue data;
        const bool saved = isSuccess(reply.body, data);
        qDebug() << (saved ? "success" : "failed.");
        emit q->noteAdded(saved, content);
    });
}

void ApiLessonCalls::callNoteSelect(const QString& octId) {
    // Settled once, before sending: the signal names the lesson asked about even if the room
    // changes before the reply.
    const QString sent = octId.isEmpty() ? roomInfo().octId() : octId;
    QNetworkReply* reply = sendSignedGet({{"act", "client"}, {"method", "note_detail"}, {"oct_id", sent}}, "%s");
    onReply(reply, [this, sent](const Reply& reply) {
        qDebug("ret: %s", reply.body.constData());
        QJsonValue data;
        // On failure there is no signal, so a receiver must not count on noteDetails as the end of
        // the call.
        if (!isSuccess(reply.body, data)) {
            qDebug() << "failed.";
            return;
        }
        const QJsonObject lesson = data.toObject();
        // Going through toVariant() reads the times whether they arrive as numbers or as decimal
        // text; a missing one becomes 0.
        const QVariantMap info{{"course_name", lesson.value("course_name").toString()},
                               {"start_time_id", lesson.value("start_time_id").toVariant().toLongLong()},
                               {"end_time_id", lesson.value("end_time_id").toVariant().toLongLong()},
                               {"teacher_name", lesson.value("teacher_name").toString()}};
        emit q->noteDetails(sent, info, arrayOf(lesson.value("notes")));
        qDebug() << "success";
    });
}

// Lists a lesson's shared files, with the same rule for an empty octId as callNoteSelect and
// likewise no signal on failure.
void ApiLessonCalls::callClientFileShareList(const QString& octId) {
    const QString sent = octId.isEmpty() ? roomInfo().octId() : octId;
    QNetworkReply* reply = sendSignedGet({{"act", "client"}, {"method", "file_lists"}, {"oct_id", sent}},
                                         "callClientFileShareList request : %s");
    onReply(
        reply,
        [this, sent](const Reply& reply) {
            QJsonValue data;
            if (!isSuccess(reply.body, data)) {
                qDebug() << "failed.";
                return;
            }
            emit q->getFileShareList(sent, arrayOf(data));
            qDebug() << "success";
        },
        TransferErrors::Unexamined);
}

// Files an address under the current lesson; the file's bytes are not sent. fileUrl returns in the
// signal to tell which share ended.
void ApiLessonCalls::callClientFileShare(const QString& fileName, const QString& fileUrl, const QString& fileExt) {
    QNetworkReply* reply = sendSignedGet({{"act", "client"},
                                          {"method", "file_share"},
                                          {"oct_id", roomInfo().octId()},
                                          {"file_name", fileName},
                                          {"file_url", fileUrl},
                                          {"file_ext", fileExt}},
                                         "callClientFileShare request : %s");
    onReply(
        reply,
        [this, fileUrl](const Reply& reply) {
            QJsonValue data;
            // This handler does not look at networkError; isSuccess() on the body alone decides.
            const bool shared = isSuccess(reply.body, data);
            qDebug() << (shared ? "success" : "failed.");
            emit q->fileShared(fileUrl, shared);
        },
        TransferErrors::Unexamined);
}

void ApiLessonCalls::callCommentTag() {
    // Asked for before anyone logs in, so it carries no session.
    QNetworkReply* reply =
        sendSignedGet({{"act", "comment_tag"}, {"method", "lists"}}, "callCommentTag request : %s", false);
    onReply(reply, [this](const Reply& reply) {
        QJsonValue data;
        if (!isSuccess(reply.body, data)) return;
        emit q->getCommentTag(arrayOf(data.toObject().value("data")));
    });
}

// Sends an evaluation of the current lesson as a POST, with only the texts that were filled in. A
// comment handed in as "50%25%20done" goes into the parameters as "50% done".
void ApiLessonCalls::callComment(const QString& commentType, const QString& commentContent, const QString& commentTag) {
    QMap<QString, QString> params{{"act", "comment"}, {"method", "comment_add"}, {"oct_id", roomInfo().octId()}};
    // Empty texts are left out, so they add nothing to the signature either.
    if (!commentType.isEmpty()) params.insert("comment_type", commentType);
    // The evaluation dialog hands its comment percent-escaped; the form encoding below escapes it
    // again, so it is unescaped here once and the school stores the text as typed.
    if (!commentContent.isEmpty()) params.insert("comment_content", QUrl::fromPercentEncoding(commentContent.toUtf8()));
    if (!commentTag.isEmpty()) params.insert("comment_tag", commentTag);
    params.insert("event_type", kEvaluationEventType);
    const QByteArray body = core.getV2Params(params, true);
    qDebug("callComment request : %s", body.constData());
    // Sent and forgotten: nobody waits for the answer.
    QNetworkReply* reply = manager()->post(core.generateRequest(), body);
    // Whoever gets a reply has to delete it; without this connection it would stay until the
    // manager is destroyed. The reply is its own receiver, so the clean-up does not depend on this
    // object.
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

// Rates with stars, a label and a description; no lesson id is sent, so unlike callComment this
// request does not name the room's lesson.
void ApiLessonCalls::callTestComment(int stars, const QString& label, const QString& str) {
    QNetworkReply* reply = sendSignedGet({{"act", "client"},
                                          {"method", "comment_add"},
                                          {"comment_star", QString::number(stars)},
                                          {"comment_label", label},
                                          {"comment_desc", str}},
                                         "callTestComment request : %s");
    onReply(reply, [this](const Reply& reply) {
        qDebug("callTestComment ret: %s", reply.body.constData());
        // Accepted only when the server says so: a refusal is no accepted rating.
        QJsonValue data;
        emit q->testCommentFinished(isSuccess(reply.body, data));
    });
}

void ApiLessonCalls::callHomeworkList(int limit) {
    const QMap<QString, QString> params{
        {"act", "vudad_paper_task"}, {"method", "lists"}, {"limit", QString::number(limit)}};
    QNetworkReply* reply = sendSignedGet(params, "callHomeworkList request : %s");
    qDebug() << "homework list parameters" << params;
    onReply(
        reply,
        [this](const Reply& reply) {
            QJsonValue data;
            const bool ok = isSuccess(reply.body, data);
            qDebug() << (ok ? "success" : "failed.");
            // ok tells a failed call from an account without homework, as both give an empty list.
            emit q->getHomeworkList(ok, ok ? arrayOf(data) : QVariantList());
        },
        TransferErrors::Unexamined);
}

// taskId comes back in the signal to name the task; the new status does not, so a receiver has to
// remember what it asked for.
void ApiLessonCalls::setHomeWorkStatus(const QString& taskId, int status) {
    const QMap<QString, QString> params{
        {"act", "vudad_paper_task"}, {"method", "edit"}, {"task_id", taskId}, {"task_status", QString::number(status)}};
    QNetworkReply* reply = sendSignedGet(params, "setHomeWorkStatus request : %s");
    qDebug() << "homework status parameters" << params;
    onReply(
        reply,
        [this, taskId](const Reply& reply) {
            QJsonValue data;
            emit q->homeworkStatusChanged(isSuccess(reply.body, data), taskId);
        },
        TransferErrors::Unexamined);
}

// Fetches the history of finished lessons. A null dt leaves max_time out, so the request sets no
// limit in time; otherwise 5999 ms, for example, is sent as "5".
void ApiLessonCalls::callClientFinishOrder(const QDateTime& dt) {
    QMap<QString, QString> params{{"act", "client"}, {"method", "history"}};
    // Whole seconds, truncated: the server pages by the end time it handed out.
    if (!dt.isNull()) params.insert("max_time", QString::number(dt.toMSecsSinceEpoch() / 1000));
    qDebug() << "callClientFinishOrder request" << params;
    onReply(sendSignedGet(params, "%s"), [this](const Reply& reply) {
        qDebug("ret: %s", reply.body.constData());
        QJsonValue data;
        if (!isSuccess(reply.body, data)) {
            qDebug() << "failed.";
            // A failure is reported too, with false and an empty list, so that a receiver's wait
            // can end.
            emit q->getFinishOrderList(false, QVariantList());
            return;
        }
        qDebug() << "success";
        emit q->getFinishOrderList(true, arrayOf(data));
    });
}
