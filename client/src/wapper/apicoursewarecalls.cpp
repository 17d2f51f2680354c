// The teaching-material library: the document and video lists with their searches, sorts and
// filters, the changes to the library, and the playback list of a finished lesson.
#include "wapper/apicoursewarecalls.h"

#include <QDebug>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include "wapper/apiwrapper.h"
#include "wapper/signalopbase.h"

namespace {

const char kCoursewareAct[] = "zuva_courseware";
const char kFailureText[] = "error";
// Playback videos asked for per finished lesson.
const char kPlaybackCount[] = "30";
// "type" of a change: the converted pages' addresses.
const char kConvertedPagesType[] = "2";
// A new document is registered as the first version, uploaded by the desktop client.
const char kFirstVersion[] = "1";
const char kDesktopClientType[] = "2";
// Joins the converted pages' addresses into one parameter: the pages a, b and c go out as "a|b|c".
const QChar kUrlSeparator('|');

QString number(int value) { return QString::number(value); }

// An empty text means success in the finish and list signals; a failure passed through here is the
// same fixed word, without the server's reason.
QString resultText(bool ok) { return ok ? QString() : QString(kFailureText); }

}  // namespace

// Common path of the list calls: the caller supplies only its own filter keys, and this adds the
// action and the method, sends, and later emits the signal of that kind. The reply arrives later,
// so kind and asker travel in the lambda and not in members, and several lists can be under way at
// once.
void ApiCoursewareCalls::sendListCall(ListKind kind, const QMap<QString, QString>& keys, const char* logFormat,
                                      QObject* asker) {
    QMap<QString, QString> params = keys;
    params.insert("act", kCoursewareAct);
    params.insert("method", kind == ListKind::Videos ? "video_lists" : "lists");
    QNetworkReply* reply = sendSignedGet(params, logFormat);
    // A QPointer turns null when the asker is destroyed before the reply arrives, so listAsker()
    // then yields null and not a dangling pointer.
    const QPointer<QObject> askedBy(asker);
    onReply(reply, [this, kind, askedBy](const Reply& reply) {
        qDebug("courseware list ret: %s", reply.body.constData());
        QJsonValue data;
        const bool ok = isSuccess(reply.body, data);
        // A failed call still emits its signal, with an empty list and the error text; receivers
        // must read the text to tell a failure from an empty library.
        const QVariantList list = ok ? data.toArray().toVariantList() : QVariantList();
        emitForAsker(askedBy, [this, kind, ok, list]() {
            if (kind == ListKind::Videos) {
                emit q->VideoListReady(resultText(ok), list);
            } else {
                emit q->documentListReady(resultText(ok), list);
            }
        });
    });
}

// Sends the same keys as callShowMoreVideoCourseware; only the log text differs. There is no page
// or offset among them, only the count.
void ApiCoursewareCalls::callVideoList(int count, QObject* asker) {
    sendListCall(ListKind::Videos, {{"count", number(count)}}, "callVideoList request : %s", asker);
}

void ApiCoursewareCalls::callShowMoreVideoCourseware(int count, QObject* asker) {
    sendListCall(ListKind::Videos, {{"count", number(count)}}, "callShowMoreVideoCourseware request : %s", asker);
}

// A search sends the name alone, without a count; an empty name is sent as it is.
void ApiCoursewareCalls::callSearchVideoCourseware(const QString& name, QObject* asker) {
    sendListCall(ListKind::Videos, {{"video_name", name}}, "callSearchVideoCourseware request : %s", asker);
}

// The videos' sort key is size_sort where the documents' is file_size_sort; order is passed on
// unchecked.
void ApiCoursewareCalls::callWareVideoByteSort(int order, int count, QObject* asker) {
    sendListCall(ListKind::Videos, {{"size_sort", number(order)}, {"count", number(count)}},
                 "callWareVideoByteSort request : %s", asker);
}

void ApiCoursewareCalls::callWareVideoAddtimeSort(int order, int count, QObject* asker) {
    sendListCall(ListKind::Videos, {{"addtime_sort", number(order)}, {"count", number(count)}},
                 "callWareVideoAddtimeSort request : %s", asker);
}

// Answers through documentListReady, as the searches, sorts and filters for documents below do; a
// receiver can tell who asked by listAsker(), but not which of the calls was made.
void ApiCoursewareCalls::callListCourseware(int count, QObject* asker) {
    sendListCall(ListKind::Documents, {{"count", number(count)}}, "callListCourseware request : %s", asker);
}

void ApiCoursewareCalls::callShowMoreCourseware(int count, QObject* asker) {
    sendListCall(ListKind::Documents, {{"count", number(count)}}, "callShowMoreCourseware request : %s", asker);
}

void ApiCoursewareCalls::callSearchCourseware(const QString& name, QObject* asker) {
    sendListCall(ListKind::Documents, {{"courseware_name", name}}, "callSearchCourseware request : %s", asker);
}

void ApiCoursewareCalls::callWareByteSort(int order, int count, QObject* asker) {
    sendListCall(ListKind::Documents, {{"file_size_sort", number(order)}, {"count", number(count)}},
                 "callWareByteSort request : %s", asker);
}

void ApiCoursewareCalls::callWareAddtimeSort(int order, int count, QObject* asker) {
    sendListCall(ListKind::Documents, {{"courseware_addtime_sort", number(order)}, {"count", number(count)}},
                 "callWareAddtimeSort request : %s", asker);
}

void ApiCoursewareCalls::callWareStatusAlter(int status, int count, QObject* asker) {
    qDebug() << "change_status............." << status;
    sendListCall(ListKind::Documents, {{"change_status", number(status)}, {"count", number(count)}},
                 "callWareStatusAlter request : %s", asker);
}

void ApiCoursewareCalls::callWareSubjectAlter(int tagId, int count, QObject* asker) {
    sendListCall(ListKind::Documents, {{"tag_id", number(tagId)}, {"count", number(count)}},
                 "callWareSubjectAlter request : %s", asker);
}

// A filter call carries either cat_id or tag_id, so a category and a tag are not combined in one
// request.
void ApiCoursewareCalls::callWarePeroidAlter(int catId, int count, QObject* asker) {
    sendListCall(ListKind::Documents, {{"cat_id", number(catId)}, {"count", number(count)}},
                 "callWarePeroidAlter request : %s", asker);
}

// Registers a video by its address; the file itself is not sent here.
void ApiCoursewareCalls::callAddVideoCourseware(const QString& name, const QString& url, int size) {
    QNetworkReply* reply = sendSignedGet({{"act", kCoursewareAct},
                                          {"method", "video_add"},
                                          {"video_name", name},
                                          {"video_url", url},
                                          {"video_size", number(size)}},
                                         "callAddVideoCourseware request : %s");
    onReply(reply, [this](const Reply& reply) {
        qDebug("callAddVideoCourseware ret: %s", reply.body.constData());
        QJsonValue data;
        emit q->VideoAddFinished(resultText(isSuccess(reply.body, data)));
    });
}

// Registers a document by its address and reports the outcome in two signals, a general one and
// one that names the url, so that a caller with several additions under way can match each answer.
void ApiCoursewareCalls::callAddCourseware(const QString& name, const QString& url, int catId, int tagId, int size) {
    // Filed under the open classroom's lesson; outside a classroom under the id the upload dialog's
    // opener stored, so a library upload after a lesson does not land in that lesson.
    const bool inClassroom = SignalOpBase::IsReceiveLock;
    const QString octId = inClassroom ? roomInfo().octId() : q->tempOctId();
    qDebug() << "set Oct_id is:" << roomInfo().octId() << q->tempOctId() << (inClassroom ? "room" : "temporary");
    const QMap<QString, QString> params{{"act", kCoursewareAct},     {"method", "add"},
                                        {"oct_id", octId},           {"courseware_name", name},
                                        {"courseware_url", url},     {"cat_id", number(catId)},
                                        {"tag_id", number(tagId)},   {"file_size", number(size)},
                                        {"versions", kFirstVersion}, {"client_type", kDesktopClientType}};
    qDebug() << "cat_id--------" << params;
    onReply(sendSignedGet(params, "callAddCourseware request : %s"), [this, url](const Reply& reply) {
        qDebug("callAddCourseware ret: %s", reply.body.constData());
        QJsonValue data;
        const bool ok = isSuccess(reply.body, data);
        emit q->coursewareAddFinished(resultText(ok));
        // The id arrives as a number or as decimal text.
        const QJsonValue id = data.toObject().value("courseware_id");
        // Both "57" and 57 give 57; a failed call, a missing id or a text that is no number gives
        // 0.
        const int wareId = ok ? (id.isString() ? id.toString().toInt() : id.toInt()) : 0;
        emit q->documentAddFinished(url, wareId, resultText(ok));
    });
}

// Changes a document's category and tag, and its name when one is given. The lambda carries the
// requested values, since the signals repeat what was asked for and not what the server answered.
void ApiCoursewareCalls::editCourseware(int wareId, int catId, int tagId, const QString& name) {
    QMap<QString, QString> params{{"act", kCoursewareAct},
                                  {"method", "edit"},
                                  {"courseware_id", number(wareId)},
                                  {"cat_id", number(catId)},
                                  {"tag_id", number(tagId)}};
    // Without a name the server keeps the one it has.
    if (!name.isEmpty()) params.insert("courseware_name", name);
    onReply(sendSignedGet(params, "editCourseware request : %s"),
            [this, wareId, catId, tagId, name](const Reply& reply) {
                qDebug("editCourseware ret: %s", reply.body.constData());
                QJsonValue data;
                // The transfer error is tested first, so isSuccess() does not run on such a reply
                // and data stays unset; the failure signal below reads data only when there was no
                // transfer error.
                if (!reply.networkError && isSuccess(reply.body, data)) {
                    if (!name.isEmpty()) emit q->coursewareRenamed(wareId, name);
                    emit q->coursewareEditFinished(wareId, catId, tagId, QString());
                    return;
                }
                // A failure names its reason, so the row that asked can say so and stay as it was.
                emit q->coursewareEditFinished(wareId, catId, tagId,
                                               reply.networkError ? QString(kNetworkErrorText) : failureText(data));
            });
}

// Stores the addresses of the converted pages for the document id, in list order. The result is
// only logged, so a caller gets no signal about it.
void ApiCoursewareCalls::callSaveDocUrl(const QString& docUrl, const QString& id, const QStringList& urls) {
    Q_UNUSED(docUrl)
    QNetworkReply* reply = sendSignedGet({{"act", kCoursewareAct},
                                          {"method", "change"},
                                          {"courseware_id", id},
                                          {"type", kConvertedPagesType},
                                          {"url", urls.join(kUrlSeparator)}},
                                         "callSaveDocUrl request : %s");
    onReply(reply, [](const Reply& reply) {
        QJsonValue data;
        qDebug("callSaveDocUrl ret: %s (%s)", reply.body.constData(),
               isSuccess(reply.body, data) ? "stored" : "not stored");
    });
}

// Success is announced through VideoAddFinished, the signal an added video uses too, so receivers
// cannot tell the two apart by it; a refusal is only logged.
void ApiCoursewareCalls::callRemoveVideoCourseware(const QString& ids) {
    QNetworkReply* reply = sendSignedGet({{"act", kCoursewareAct}, {"method", "video_del"}, {"v_id", ids}},
                                         "callRemoveVideoCourseware request : %s");
    onReply(reply, [this](const Reply& reply) {
        qDebug("callRemoveVideoCourseware ret: %s", reply.body.constData());
        QJsonValue data;
        if (isSuccess(reply.body, data)) emit q->VideoAddFinished(QString());
    });
}

// Removes the documents in ids; url is not sent, it only labels documentRemoveFinished so that a
// receiver can tell which removal ended.
void ApiCoursewareCalls::callRemoveCourseware(const QString& url, const QString& ids) {
    QNetworkReply* reply = sendSignedGet({{"act", kCoursewareAct}, {"method", "del"}, {"courseware_id", ids}},
                                         "callRemoveCourseware request : %s");
    onReply(reply, [this, url](const Reply& reply) {
        qDebug("callRemoveCourseware ret: %s", reply.body.constData());
        QJsonValue data;
        if (!isSuccess(reply.body, data)) {
            emit q->documentRemoveFinished(url, kFailureText);
            return;
        }
        emit q->documentRemoveFinished(url, QString());
        // A removal changes the library as an addition does, so it also emits the signal of a
        // successful addition.
        emit q->coursewareAddFinished(QString());
    });
}

// Goes past sendSignedGet: the parameters are built by getV2Params and sent with a request from
// generateV2Request. The reply then takes the same route as a list, through emitForAsker.
void ApiCoursewareCalls::callOssVideoList(const QString& octId, QObject* asker) {
    const QByteArray query = core.getV2Params(
        {{"act", "zuva_client_playback"}, {"method", "lists"}, {"oct_id", octId}, {"count", kPlaybackCount}}, true);
    qDebug("callOssVideoList request : %s", query.constData());
    const QPointer<QObject> askedBy(asker);
    onReply(manager()->get(core.generateV2Request(query)), [this, askedBy](const Reply& reply) {
        qDebug("callOssVideoList ret: %s", reply.body.constData());
        QJsonValue data;
        const bool ok = isSuccess(reply.body, data);
        emitForAsker(askedBy, [this, ok, data]() {
            emit q->OssVideoListReady(resultText(ok), ok ? data.toArray() : QJsonArray());
        });
    });
}

// Emitting runs directly connected slots before emitter() returns, so they can read listAsker(); a
// queued slot runs later and finds the earlier value.
void ApiCoursewareCalls::emitForAsker(const QPointer<QObject>& asker, const std::function<void()>& emitter) {
    // The asker is named only while its own reply is being delivered.
    const QPointer<QObject> outer = m_listAsker;
    m_listAsker = asker;
    emitter();
    // Put back rather than cleared: if a slot for asker A runs an event loop and B's reply is
    // delivered inside it, listAsker() goes A, B, A, and is null again once A's delivery ends.
    m_listAsker = outer;
}
