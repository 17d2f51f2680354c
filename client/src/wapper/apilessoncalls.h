#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include "wapper/apiuploadcalls.h"
#include "wapper/apiwrapperprivate.h"

// What the web API files under a lesson: the class log, notes and their pictures, classroom
// screenshots, shared files, evaluations and ratings; the homework calls and the finished lessons.
class ApiLessonCalls : public ApiCallFamily {
    Q_OBJECT
public:
    ApiLessonCalls(ApiWrapperPrivate& core, ApiWrapper* facade) : ApiCallFamily(core, facade) {}

    void callReportClientLog(int op);
    void callNoteImageUpload(const QByteArray& fileData, const QString& type);
    void callRoomSnapImgUpload(const QByteArray& imgData);
    void callNoteSave(const QString& content);
    void callNoteSelect(const QString& octId);
    void callClientFileShareList(const QString& octId);
    void callClientFileShare(const QString& fileName, const QString& fileUrl, const QString& fileExt);
    void callCommentTag();
    void callComment(const QString& commentType, const QString& commentContent, const QString& commentTag);
    void callTestComment(int stars, const QString& label, const QString& str);
    void callHomeworkList(int limit);
    void setHomeWorkStatus(const QString& taskId, int status);
    void callClientFinishOrder(const QDateTime& dt);
    // Upload addresses of a note picture, handed to `done`: {file address, upload address}, or
    // empty on any failure.
    void getNoteImageUploadUrl(int fileLength, const QString& type, ApiUploadCalls::AddressesDone done);
    // The upload address alone (index 1); empty on any failure.
    void getRoomSnapImgUploadUrl(int fileLength, ApiUploadCalls::AddressesDone done);
};
