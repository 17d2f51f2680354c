// The facade's lesson, upload, library, banner and update calls: each forwards to its builder.
#include <QDebug>

#include "wapper/apiwrapper.h"
#include "wapper/apiwrapperprivate.h"

void ApiWrapper::callReportClientLog(int op) { d->callReportClientLog(op); }

void ApiWrapper::callNoteImageUpload(QByteArray fileData, QString type) { d->callNoteImageUpload(fileData, type); }

void ApiWrapper::callRoomSnapImgUpload(QByteArray imgData) { d->callRoomSnapImgUpload(imgData); }

void ApiWrapper::callNoteSave(QString content) { d->callNoteSave(content); }

void ApiWrapper::callNoteSelect(QString octId) { d->callNoteSelect(octId); }

void ApiWrapper::callClientFileShareList(const QString& oct_id) {
    qDebug("oct_id is : %s", qPrintable(oct_id));
    d->callClientFileShareList(oct_id);
}

void ApiWrapper::callClientFileShare(const QString& fileName, const QString& fileUrl, const QString& fileExt) {
    d->callClientFileShare(fileName, fileUrl, fileExt);
}

void ApiWrapper::callCommentTag() { d->callCommentTag(); }

void ApiWrapper::callComment(const QString& commentType, const QString& commentContent, const QString& commentTag) {
    d->callComment(commentType, commentContent, commentTag);
}

void ApiWrapper::callTestComment(int stars, const QString& label, const QString& str) {
    d->callTestComment(stars, label, str);
}

void ApiWrapper::callHomeworkList(int limit) { d->callHomeworkList(limit); }

void ApiWrapper::setHomeWorkStatus(const QString& taskId, int status) { d->setHomeWorkStatus(taskId, status); }

void ApiWrapper::uploadVideo(const QString& path, const QString& fileType, bool justUpload) {
    d->uploadVideo(path, fileType, justUpload);
}

void ApiWrapper::uploadDocument(const QString& path, const QString& fileType, bool justUpload) {
    d->uploadDocument(path, fileType, justUpload);
}

void ApiWrapper::callVideoList(int count, QObject* asker) { d->callVideoList(count, asker); }

void ApiWrapper::callShowMoreVideoCourseware(int count, QObject* asker) {
    d->callShowMoreVideoCourseware(count, asker);
}

void ApiWrapper::callSearchVideoCourseware(const QString& name, QObject* asker) {
    d->callSearchVideoCourseware(name, asker);
}

void ApiWrapper::callWareVideoByteSort(int order, int count, QObject* asker) {
    d->callWareVideoByteSort(order, count, asker);
}

void ApiWrapper::callWareVideoAddTimeSort(int order, int count, QObject* asker) {
    d->callWareVideoAddtimeSort(order, count, asker);
}

void ApiWrapper::callDocumentList(int count, QObject* asker) { d->callListCourseware(count, asker); }

void ApiWrapper::callShowMoreCourseware(int count, QObject* asker) { d->callShowMoreCourseware(count, asker); }

void ApiWrapper::callSearchCourseware(const QString& name, QObject* asker) { d->callSearchCourseware(name, asker); }

void ApiWrapper::callWareByteSort(int order, int count, QObject* asker) { d->callWareByteSort(order, count, asker); }

void ApiWrapper::callWareAddTimeSort(int order, int count, QObject* asker) {
    d->callWareAddtimeSort(order, count, asker);
}

void ApiWrapper::callWareStatusAlter(int status, int count, QObject* asker) {
    d->callWareStatusAlter(status, count, asker);
}

void ApiWrapper::callWareSubjectAlter(int tagId, int count, QObject* asker) {
    d->callWareSubjectAlter(tagId, count, asker);
}

void ApiWrapper::callWarePeroidAlter(int catId, int count, QObject* asker) {
    d->callWarePeroidAlter(catId, count, asker);
}

QObject* ApiWrapper::listAsker() const { return d->listAsker(); }

void ApiWrapper::callAddVideoCourseware(const QString& name, const QString& url, int size) {
    d->callAddVideoCourseware(name, url, size);
}

void ApiWrapper::callAddCourseware(const QString& name, const QString& url, int catId, int tagId, int size) {
    d->callAddCourseware(name, url, catId, tagId, size);
}

void ApiWrapper::editCourseware(int wareId, int catId, int tagId, const QString& name) {
    d->editCourseware(wareId, catId, tagId, name);
}

void ApiWrapper::callSaveDocUrl(const QString& docUrl, const QString& id, const QStringList& urls) {
    d->callSaveDocUrl(docUrl, id, urls);
}

void ApiWrapper::callRemoveVideoCourseware(const QString& ids) { d->callRemoveVideoCourseware(ids); }

void ApiWrapper::callRemoveCourseware(const QString& url, const QString& ids) { d->callRemoveCourseware(url, ids); }

void ApiWrapper::callOssVideoList(const QString& octId, QObject* asker) { d->callOssVideoList(octId, asker); }

void ApiWrapper::callBanner(int type) { d->callBanner(type); }

void ApiWrapper::UpdateClient() { d->UpdateClient(); }

void ApiWrapper::callClientV2Update(const QString& verNo, const QByteArray& os, const QByteArray& net) {
    d->callClientV2Update(verNo, os, net);
}
