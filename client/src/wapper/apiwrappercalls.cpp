// The facade's calls: each forwards to the family of calls it belongs to.
#include <QDebug>

#include "wapper/apicoursewarecalls.h"
#include "wapper/apilessoncalls.h"
#include "wapper/apiordercalls.h"
#include "wapper/apireportcalls.h"
#include "wapper/apischoolinfocalls.h"
#include "wapper/apisignoncalls.h"
#include "wapper/apisupportcalls.h"
#include "wapper/apiuploadcalls.h"
#include "wapper/apiwrapper.h"
#include "wapper/apiwrapperprivate.h"
#include "zvlog/logredactor.h"

void ApiWrapper::callReportClientLog(int op) { d->lessons().callReportClientLog(op); }

// QByteArray is implicitly shared, so taking it by value does not duplicate the image bytes.
void ApiWrapper::callNoteImageUpload(QByteArray fileData, QString type) {
    d->lessons().callNoteImageUpload(fileData, type);
}

void ApiWrapper::callRoomSnapImgUpload(QByteArray imgData) { d->lessons().callRoomSnapImgUpload(imgData); }

void ApiWrapper::callNoteSave(QString content) { d->lessons().callNoteSave(content); }

void ApiWrapper::callNoteSelect(QString octId) { d->lessons().callNoteSelect(octId); }

// An empty id is logged as blank and passed on as it is; no default is put in its place here.
void ApiWrapper::callClientFileShareList(const QString& oct_id) {
    qDebug("oct_id is : %s", qPrintable(oct_id));
    d->lessons().callClientFileShareList(oct_id);
}

// Three strings in a row: swapped arguments would still compile, so keep the order name, address,
// extension.
void ApiWrapper::callClientFileShare(const QString& fileName, const QString& fileUrl, const QString& fileExt) {
    d->lessons().callClientFileShare(fileName, fileUrl, fileExt);
}

void ApiWrapper::callCommentTag() { d->lessons().callCommentTag(); }

void ApiWrapper::callComment(const QString& commentType, const QString& commentContent, const QString& commentTag) {
    d->lessons().callComment(commentType, commentContent, commentTag);
}

void ApiWrapper::callTestComment(int stars, const QString& label, const QString& str) {
    d->lessons().callTestComment(stars, label, str);
}

void ApiWrapper::callHomeworkList(int limit) { d->lessons().callHomeworkList(limit); }

void ApiWrapper::setHomeWorkStatus(const QString& taskId, int status) {
    d->lessons().setHomeWorkStatus(taskId, status);
}

// The flag chooses the end signal: true gives justUploadFinished, false gives uploadFinished. Both
// carry the path as it was passed in, which lets a receiver pick out its own upload. An empty
// fileType is replaced by the file's suffix.
void ApiWrapper::uploadVideo(const QString& path, const QString& fileType, bool justUpload) {
    d->uploads().uploadVideo(path, fileType, justUpload);
}

// Takes the same path as uploadVideo(), with the same size limit and signals; only the "method"
// parameter and the log texts differ.
void ApiWrapper::uploadDocument(const QString& path, const QString& fileType, bool justUpload) {
    d->uploads().uploadDocument(path, fileType, justUpload);
}

void ApiWrapper::callVideoList(int count, QObject* asker) { d->courseware().callVideoList(count, asker); }

void ApiWrapper::callShowMoreVideoCourseware(int count, QObject* asker) {
    d->courseware().callShowMoreVideoCourseware(count, asker);
}

void ApiWrapper::callSearchVideoCourseware(const QString& name, QObject* asker) {
    d->courseware().callSearchVideoCourseware(name, asker);
}

void ApiWrapper::callWareVideoByteSort(int order, int count, QObject* asker) {
    d->courseware().callWareVideoByteSort(order, count, asker);
}

// The courseware family spells this method with a small t, "AddtimeSort", so a search for the
// facade's name does not find it.
void ApiWrapper::callWareVideoAddTimeSort(int order, int count, QObject* asker) {
    d->courseware().callWareVideoAddtimeSort(order, count, asker);
}

// The one list call whose name differs entirely from its target, callListCourseware().
void ApiWrapper::callDocumentList(int count, QObject* asker) { d->courseware().callListCourseware(count, asker); }

void ApiWrapper::callShowMoreCourseware(int count, QObject* asker) {
    d->courseware().callShowMoreCourseware(count, asker);
}

void ApiWrapper::callSearchCourseware(const QString& name, QObject* asker) {
    d->courseware().callSearchCourseware(name, asker);
}

// Order and count are both int, so the compiler does not notice when they are swapped; the order
// comes first in the sort calls.
void ApiWrapper::callWareByteSort(int order, int count, QObject* asker) {
    d->courseware().callWareByteSort(order, count, asker);
}

void ApiWrapper::callWareAddTimeSort(int order, int count, QObject* asker) {
    d->courseware().callWareAddtimeSort(order, count, asker);
}

void ApiWrapper::callWareStatusAlter(int status, int count, QObject* asker) {
    d->courseware().callWareStatusAlter(status, count, asker);
}

void ApiWrapper::callWareSubjectAlter(int tagId, int count, QObject* asker) {
    d->courseware().callWareSubjectAlter(tagId, count, asker);
}

void ApiWrapper::callWarePeroidAlter(int catId, int count, QObject* asker) {
    d->courseware().callWarePeroidAlter(catId, count, asker);
}

// Read it directly in the slot. A slot on a queued connection runs after the emission is over,
// when the asker is no longer named.
QObject* ApiWrapper::listAsker() const { return d->courseware().listAsker(); }

void ApiWrapper::callAddVideoCourseware(const QString& name, const QString& url, int size) {
    d->courseware().callAddVideoCourseware(name, url, size);
}

// Three int arguments follow each other: grade, subject, then size. editCourseware() also puts
// catId before tagId, but has wareId in front of them.
void ApiWrapper::callAddCourseware(const QString& name, const QString& url, int catId, int tagId, int size) {
    d->courseware().callAddCourseware(name, url, catId, tagId, size);
}

void ApiWrapper::editCourseware(int wareId, int catId, int tagId, const QString& name) {
    d->courseware().editCourseware(wareId, catId, tagId, name);
}

void ApiWrapper::callSaveDocUrl(const QString& docUrl, const QString& id, const QStringList& urls) {
    d->courseware().callSaveDocUrl(docUrl, id, urls);
}

void ApiWrapper::callRemoveVideoCourseware(const QString& ids) { d->courseware().callRemoveVideoCourseware(ids); }

void ApiWrapper::callRemoveCourseware(const QString& url, const QString& ids) {
    d->courseware().callRemoveCourseware(url, ids);
}

void ApiWrapper::callOssVideoList(const QString& octId, QObject* asker) {
    d->courseware().callOssVideoList(octId, asker);
}

// Banner requests from start-up land here too: the requester installed by instance() passes its
// position as this type.
void ApiWrapper::callBanner(int type) { d->schoolInfo().callBanner(type); }

void ApiWrapper::UpdateClient() { d->schoolInfo().UpdateClient(); }

void ApiWrapper::callClientV2Update(const QString& verNo, const QByteArray& os, const QByteArray& net) {
    d->schoolInfo().callClientV2Update(verNo, os, net);
}

void ApiWrapper::callClientFinishOrder(QDateTime dt) { d->lessons().callClientFinishOrder(dt); }

void ApiWrapper::queryOrderList() { d->orders().queryOrderList(); }

void ApiWrapper::joinRoom(const QString& orderId, const QString& octId) { d->orders().joinRoom(orderId, octId); }

void ApiWrapper::clientLogin(const QString& account, const QString& password) {
    // Comes before callToken(), so the redactor knows of the new attempt before sign-on starts and
    // can log anything.
    LogRedactor::startLogIn();
    d->signOn().callToken(account, password);
}

void ApiWrapper::openUrl(const QString& url, bool cleanSession) { d->signOn().openUrl(url, cleanSession); }

// No signal reports the result. The reply sets the flag behind isSupportRole(), and a failed query
// sets it to false. Until then the getter gives the earlier value, which also decides
// isLoginAsTeacher() and isLoginAsStudent() in a support room.
void ApiWrapper::callIsSupportRole() { d->support().callIsSupportRole(); }

void ApiWrapper::callSupportList() { d->support().callSupportList(); }

// Asks for the study planner and joins no room; the answer comes as getTeachSupportList. Failure
// arrives as supportListFailed, the signal callSupportList() uses as well, so a receiver cannot
// tell from it which of the two failed.
void ApiWrapper::testJoin() { d->support().testJoin(); }

// On success the room record is filled before supportJoinResult is emitted, so slots can already
// use roomId() and the other room getters. On failure the signal carries the error text and an
// empty object, and this call leaves the record as it was.
void ApiWrapper::callJoinSupport(const QString& roomNumber) { d->support().callJoinSupport(roomNumber); }

// The same request as callJoinSupport() with a "type" of "2" added; both answer through
// supportJoinResult.
void ApiWrapper::callJoinTeachMSupport(const QString& roomNumber) { d->support().callJoinTeachMSupport(roomNumber); }

// Call it while the room record still describes the support room: the check and the room number
// both come from that record. The reply is only logged, so there is no signal to wait for.
void ApiWrapper::leaveRoom() { d->support().leaveRoom(); }

void ApiWrapper::callDeviceInfo(QString ver, QString os, QString cpu, QString memory, QString vCard, QString vmem,
                                QString drvTime, QString audio) {
    // The keys are the names sent to the server, and several differ from the parameters: vCard
    // goes out as "video_card", vmem as "video_memory" and drvTime as "drive_time". Renaming a
    // parameter is harmless, renaming a key changes the report.
    d->reports().callDeviceInfo({{"client_ver", ver},
                                 {"os", os},
                                 {"cpu", cpu},
                                 {"memory", memory},
                                 {"video_card", vCard},
                                 {"video_memory", vmem},
                                 {"drive_time", drvTime},
                                 {"audio", audio}});
}

void ApiWrapper::callFeedback(QString remark, QString phone) { d->reports().callFeedback(remark, phone); }

void ApiWrapper::callUploadBigData(const QHash<QString, QString>& args) { d->reports().callUploadBigData(args); }

void ApiWrapper::setHostInfoProvider(std::shared_ptr<HostInfoProvider> provider) {
    // Moving hands over this parameter's share of the provider without another reference count
    // change; a caller that kept its own pointer still shares the object.
    d->reports().setHostInfoProvider(std::move(provider));
}
