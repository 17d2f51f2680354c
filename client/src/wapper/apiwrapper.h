#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <memory>

#include "login/zvsdklogininfo.h"
#include "wapper/updateinfov2.h"

class ApiWrapperPrivate;
class HostInfoProvider;

// The client's one gateway to the school's web services: one method per web call, getters over the
// current log-in and room records, and result signals. Result signals are broadcast: every receiver
// hears every result, whoever asked. Everything runs on the GUI thread.
class ApiWrapper : public QObject, public ZvSdkLoginInfo {
    Q_OBJECT
public:
    // Every request ends at the latest this long after its last transferred byte, as a network error,
    // so no handler and no synchronous wait hangs on a silent server.
    static constexpr int kTransferTimeoutMs = 30000;
    static_assert(kTransferTimeoutMs == 30000, "a web request ends 30 s after its last byte");
    struct Timings {
        int transferTimeoutMs = kTransferTimeoutMs;
        // Seconds since 1970 for the signatures' "timestamp"; empty: the system clock.
        std::function<qint64()> clock;
    };

    // The process's client, made on first use with the timings configure() was given before.
    static ApiWrapper* instance();
    // False (and nothing changes) once instance() has made the client.
    static bool configure(const Timings& timings);
    explicit ApiWrapper(QObject* parent = nullptr);
    ApiWrapper(QObject* parent, const Timings& timings);
    ~ApiWrapper() override;

    // An empty id is stored as "1".
    void setTempOctId(const QString& id);
    QString tempOctId() const;

    QString loginAccount() const;
    QString loginName() const;
    QString loginAvatar() const;
    QString UserSession() const;
    QJsonValue UpdateInfo() const;
    bool isSupportRole() const;

    QString roomId() const;
    QString octId() const;
    bool needComment() const;
    bool needReport() const;
    bool isSupportRoom() const;

    // ZvSdkLoginInfo
    QString clientVersion() const override;
    QString clientVersionNum() const override;
    bool isLoginAsTeacher() const override;
    bool isLoginAsStudent() const override;
    QString userId() const override;
    int loginRole() const override;

    // Reports nobody waits for: their replies are only logged.
    void callDeviceInfo(QString ver, QString os, QString cpu, QString memory, QString vCard, QString vmem,
                        QString drvTime, QString audio);
    void callFeedback(QString remark, QString phone);
    // Where usage events and the device report read the machine's facts (the system by default).
    void setHostInfoProvider(std::shared_ptr<HostInfoProvider> provider);

    // The private part: the records, the network access and the request builders.
    ApiWrapperPrivate* privatePart() const { return d; }

    // Lesson reports and homework. The class log's result comes once per call.
    void callReportClientLog(int op);
    void callCommentTag();
    void callComment(const QString& commentType, const QString& commentContent, const QString& commentTag);
    void callHomeworkList(int limit);
    void setHomeWorkStatus(const QString& taskId, int status);

    // File uploads to the object store: exactly one end signal per call (empty texts on failure).
    void uploadVideo(const QString& path, const QString& fileType, bool justUpload);
    void uploadDocument(const QString& path, const QString& fileType, bool justUpload);

    // Teaching-material lists. `asker` is whoever wants the reply: listAsker() names it while the
    // reply's signal is emitted (null otherwise, and for replies nobody named an asker for).
    void callVideoList(int count, QObject* asker = nullptr);
    void callShowMoreVideoCourseware(int count, QObject* asker = nullptr);
    void callSearchVideoCourseware(const QString& name, QObject* asker = nullptr);
    void callWareVideoByteSort(int order, int count, QObject* asker = nullptr);
    void callWareVideoAddTimeSort(int order, int count, QObject* asker = nullptr);
    void callDocumentList(int count, QObject* asker = nullptr);
    void callShowMoreCourseware(int count, QObject* asker = nullptr);
    void callSearchCourseware(const QString& name, QObject* asker = nullptr);
    void callWareByteSort(int order, int count, QObject* asker = nullptr);
    void callWareAddTimeSort(int order, int count, QObject* asker = nullptr);
    void callWareStatusAlter(int status, int count, QObject* asker = nullptr);
    void callWareSubjectAlter(int tagId, int count, QObject* asker = nullptr);
    void callWarePeroidAlter(int catId, int count, QObject* asker = nullptr);
    QObject* listAsker() const;

    // Teaching-material changes and the playback list (its signal comes after the call returns, with
    // listAsker() naming `asker`).
    void callAddVideoCourseware(const QString& name, const QString& url, int size);
    void callAddCourseware(const QString& name, const QString& url, int catId, int tagId, int size);
    // Grade, subject and, when `name` is not empty, the name. The result comes as
    // coursewareEditFinished (with an error text on failure) and, for a new name, coursewareRenamed.
    void editCourseware(int wareId, int catId, int tagId, const QString& name = QString());
    void callSaveDocUrl(const QString& docUrl, const QString& id, const QStringList& urls);
    void callRemoveVideoCourseware(const QString& ids);
    void callRemoveCourseware(const QString& url, const QString& ids);
    void callOssVideoList(const QString& octId, QObject* asker = nullptr);

    // The upgrade query.
    void callClientV2Update(const QString& verNo, const QByteArray& os, const QByteArray& net);

public slots:
    void queryOrderList();
    void joinRoom(const QString& orderId, const QString& octId);
    // One usage event with the caller's fields as its "et" member.
    void callUploadBigData(const QHash<QString, QString>& args);

    // Sign-on: the result is one loginResult per attempt. Browser links carry the user's sign-on
    // token encrypted; `cleanSession` asks the site to drop the browser's earlier session.
    void clientLogin(const QString& account, const QString& password);
    void openUrl(const QString& url, bool cleanSession = false);

    // Support and trial rooms. An empty room number lets the server choose the room.
    void callIsSupportRole();
    void callSupportList();
    void testJoin();
    void callJoinSupport(const QString& roomNumber = QString());
    void callJoinTeachMSupport(const QString& roomNumber = QString());
    // Announces that a support room was left; nothing after an ordinary lesson.
    void leaveRoom();

    // Notes, screenshots, shared files, the trial rating, banners and the latest-version check.
    void callNoteImageUpload(QByteArray fileData, QString type);
    void callRoomSnapImgUpload(QByteArray imgData);
    void callNoteSave(QString content);
    void callNoteSelect(QString octId = QString());
    void callClientFileShareList(const QString& oct_id = QString());
    void callClientFileShare(const QString& fileName, const QString& fileUrl, const QString& fileExt);
    void callTestComment(int stars, const QString& label, const QString& str);
    void callBanner(int type);
    void UpdateClient();
    // One page of finished lessons: those that ended before `dt` (the newest page for a null time).
    void callClientFinishOrder(QDateTime dt = QDateTime());

signals:
    void loginResult(bool result, QString error = QString());
    void orderListReady(QString errorInfo, QVariant data);
    void roomJoinResult(QString errorInfo, QJsonObject roomInfo = QJsonObject());
    void supportJoinResult(QString errorInfo, QJsonObject roomInfo = QJsonObject());
    void getSupportList(QVariantList supportList);
    void getTeachSupportList(QJsonValue supportList);
    // The support list or the study planner could not be had (network or server): the trial page
    // keeps what it shows and says so.
    void supportListFailed();
    void getUpdateClientList(QJsonValue supportList);
    void VideoListReady(QString errorInfo, QVariantList list);
    void documentListReady(QString errorInfo, QVariantList list);
    void OssVideoListReady(QString errorInfo, QJsonArray list);
    void coursewareAddFinished(QString errrInfo = QString());
    void VideoAddFinished(QString errrInfo = QString());
    void coursewareEditFinished(int wareId, int catId, int tagId, QString errorInfo = QString());
    void coursewareRenamed(int wareId, QString name);
    void documentRemoveFinished(QString url, QString errorInfo = QString());
    // After coursewareAddFinished of callAddCourseware: the address sent, the library's id (0 on
    // failure) and "" or "error".
    void documentAddFinished(QString url, int id, QString errorInfo);
    void uploadProgress(QString filename, qlonglong sended, qlonglong total);
    void uploadFinished(QString filename, QString url, QString md5);
    void justUploadFinished(QString filename, QString url, QString md5);
    void uploadNoteImageFinished(QByteArray data, QString url);
    void noteAdded(bool ok, QString content);
    void noteDetails(QString octId, QVariantMap info, QVariantList notes);
    void getFinishOrderList(bool result, QVariantList orderList);
    void getFileShareList(QString octId, QVariantList fileList);
    void fileShared(QString fileUrl, bool result);
    void getHomeworkList(bool result, QVariantList list);
    void homeworkStatusChanged(bool result, QString id);
    void clientUpdateV2(bool needUpdate, UpdateInfoV2 data);
    void reportClientLogResult(bool result);
    void testCommentFinished(bool result);
    void getCommentTag(QVariantList tagList);

private:
    QString m_tempOctId;
    ApiWrapperPrivate* d;
};
