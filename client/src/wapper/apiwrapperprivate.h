#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonValue>
#include <QMap>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "common/serverconfig.h"
#include "login/logininfo.h"
#include "wapper/apisigner.h"
#include "wapper/apiwrapper.h"
#include "wapper/hostinfoprovider.h"
#include "wapper/roominfo.h"

class ApiWrapper;
class RsaPublicKeyEncryptor;
class QNetworkAccessManager;
class QNetworkReply;
class QSslConfiguration;

// The private part of the web API client: the records, the one network access manager, the request
// builders and signing, and the reply handlers that turn replies into the facade's signals.
class ApiWrapperPrivate : public QObject {
    Q_OBJECT
public:
    static constexpr int kTransferTimeoutMs = ApiWrapper::kTransferTimeoutMs;
    // The envelope's "code" that counts as success.
    static constexpr int kSuccessCode = 13001;
    // What a failure without the server's own text reports.
    static constexpr const char* kNetworkErrorText = "necode";
    static constexpr const char* kUnknownErrorText = "error";

    ApiWrapperPrivate(ApiWrapper* facade, const ApiWrapper::Timings& timings);
    ~ApiWrapperPrivate() override;

    LoginInfo& loginInfo() { return m_loginInfo; }
    const LoginInfo& loginInfo() const { return m_loginInfo; }
    RoomInfo& roomInfo() { return m_roomInfo; }
    const RoomInfo& roomInfo() const { return m_roomInfo; }
    QNetworkAccessManager* manager() const { return m_manager; }
    // Peer verification on; the system's CAs, plus those of the CA file when one is set. Every https
    // request of the client carries it.
    static QSslConfiguration tlsConfiguration(const QString& caFile);

    // Signing, variant A: "ver", "timestamp" and (withSession) the session fields added.
    QByteArray getV2Params(const QMap<QString, QString>& params, bool withSession) const;
    QByteArray getV2ByteParams(const QMap<QString, QByteArray>& params, bool withSession) const;
    // Variant B: no "ver", no "timestamp".
    QByteArray getTokenParams(const QMap<QString, QString>& params, bool withSession) const;
    // Variant C: no key added, no trailing "&"; `signature` receives "encode=<digest>".
    QByteArray getTokenParams(QString& signature, const QMap<QString, QString>& params) const;

    QNetworkRequest generateRequest() const;
    QNetworkRequest generateV2Request(const QByteArray& query) const;
    QNetworkRequest generateV2BackRequest(const QByteArray& query) const;
    QNetworkRequest generateSSORequest() const;
    QNetworkRequest generatelogClinentRequest(const QString& events) const;

    // The reply envelope: true for "status" the number 0 (data = "data") or "code" 13001 (data =
    // "data"); otherwise false with data = "error". A body that is not JSON leaves data as it was.
    static bool isSuccess(const QByteArray& body, QJsonValue& data);

    // One finished reply as the handlers of onReply get it.
    struct Reply {
        QByteArray body;
        bool networkError = false;
        QString errorText;
    };
    // Whether a handler writes the critical line for a transfer error or lets the body speak alone.
    enum class TransferErrors { Logged, Unexamined };
    // Calls `handler` with the reply once it has finished (the transfer time-out bounds that), then
    // releases the reply. Nothing waits: the caller goes on in `handler`.
    void onReply(QNetworkReply* reply, std::function<void(const Reply&)> handler,
                 TransferErrors errors = TransferErrors::Logged);

    // The client id of this run: 32 lower-case hex digits, fixed by the first call.
    QString createUuid();
    // MemFree + Active + Inactive + Unevictable of the meminfo file, in MiB, as decimal text.
    static QString getMemory(const QString& meminfoPath = "/proc/meminfo");

    // The sign-on hosts in the order they are tried next.
    QStringList& ssoHosts() { return m_ssoHosts; }
    // 0: the next order list goes to the main API host, 1: to the backup host.
    int orderListHost() const { return m_orderListHost; }

    void queryOrderList();
    void joinRoom(const QString& orderId, const QString& octId);

    // Sign-on and browser links (apiwrappersignon.cpp). A token request and a token log-in each try
    // the first sign-on host and, after a failure, once the other one; the two counters of attempts
    // left are shared by every log-in of the run.
    static constexpr const char* kSignOnRejectedText = "Account or password mistake, please login again";
    // A browser link stops signing in this long after it is made ("valid_until" beside the token and
    // address), so a link that lands in a log or a browser history is worthless soon after; the
    // sign-on service honours each link once and no longer than this.
    static constexpr qint64 kBrowserLinkLifetimeSeconds = 120;
    void callToken(const QString& account, const QString& password);
    // Moves the first sign-on host to the end of the list.
    void changeSso();
    void openUrl(const QString& url, bool cleanSession = false);
    // The sign-on link of a web address for the browser; empty when it cannot be made.
    QString makeOvUrl(const QString& url);
    // Base64 of {"token","url"} encrypted with the sign-on public key; empty on failure.
    QByteArray getRsaData(const QString& url);
    int tokenAttemptsLeft() const { return m_tokenAttemptsLeft; }
    int tokenLoginAttemptsLeft() const { return m_tokenLoginAttemptsLeft; }

    // Support and trial rooms (apiwrappersupport.cpp).
    void callIsSupportRole();
    void callSupportList();
    void testJoin();
    void callJoinSupport(const QString& roomNumber);
    void callJoinTeachMSupport(const QString& roomNumber);
    void leaveRoom();
    // Lesson reports, notes, screenshots, shared files, comments and homework (apilessoncalls.cpp).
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
    // Upload addresses, handed to `done` once the reply is in: {file address, upload address}, or
    // empty on any failure.
    using AddressesDone = std::function<void(const QStringList&)>;
    void getNoteImageUploadUrl(int fileLength, const QString& type, AddressesDone done);
    // The upload address alone (index 1); empty on any failure.
    void getRoomSnapImgUploadUrl(int fileLength, AddressesDone done);

    // File uploads (apiuploadcalls.cpp). Files of kMaxUploadBytes or more are refused: the address
    // call carries the length as a 32-bit number.
    static constexpr qint64 kMaxUploadBytes = qint64(1) << 31;
    // The digest is computed over the file in blocks of this size, never over the whole file at once.
    static constexpr qint64 kDigestBlockBytes = 1 << 20;
    void uploadVideo(const QString& path, const QString& fileType, bool justUpload);
    void uploadDocument(const QString& path, const QString& fileType, bool justUpload);
    void getVideoUploadUrl(int fileLength, const QString& fileType, AddressesDone done);
    void getDocUploadUrl(int fileLength, const QString& fileType, AddressesDone done);
    // The PUT of bytes to an upload address: "Host", "Content-Type" and "Content-Length" only.
    QNetworkRequest objectStoreRequest(const QString& uploadUrl, const QString& contentType, qint64 length) const;

    // Teaching-material lists, changes and the playback list (apicoursewarecalls.cpp).
    void callVideoList(int count, QObject* asker);
    void callShowMoreVideoCourseware(int count, QObject* asker);
    void callSearchVideoCourseware(const QString& name, QObject* asker);
    void callWareVideoByteSort(int order, int count, QObject* asker);
    void callWareVideoAddtimeSort(int order, int count, QObject* asker);
    void callListCourseware(int count, QObject* asker);
    void callShowMoreCourseware(int count, QObject* asker);
    void callSearchCourseware(const QString& name, QObject* asker);
    void callWareByteSort(int order, int count, QObject* asker);
    void callWareAddtimeSort(int order, int count, QObject* asker);
    void callWareStatusAlter(int status, int count, QObject* asker);
    void callWareSubjectAlter(int tagId, int count, QObject* asker);
    void callWarePeroidAlter(int catId, int count, QObject* asker);
    QObject* listAsker() const { return m_listAsker; }
    void callAddVideoCourseware(const QString& name, const QString& url, int size);
    void callAddCourseware(const QString& name, const QString& url, int catId, int tagId, int size);
    void editCourseware(int wareId, int catId, int tagId, const QString& name);
    void callSaveDocUrl(const QString& docUrl, const QString& id, const QStringList& urls);
    void callRemoveVideoCourseware(const QString& ids);
    void callRemoveCourseware(const QString& url, const QString& ids);
    // The playback list of a finished lesson; listAsker() names `asker` while its answer is emitted.
    void callOssVideoList(const QString& octId, QObject* asker);

    // Banners and client updates (apischoolinfocalls.cpp).
    void callBanner(int type);
    void UpdateClient();
    void callClientV2Update(const QString& verNo, const QByteArray& os, const QByteArray& net);

    // Reports (apiwrapperreports.cpp): sent and forgotten; the replies are only logged.
    void callDeviceInfo(const QMap<QString, QString>& deviceFields);
    void callUploadBigData(const QHash<QString, QString>& args);
    void callFeedback(const QString& remark, const QString& phone);
    // The hardware address of the first interface that is up, running and not loop-back; "" if none.
    QString getHostMacAddress() const;
    // The last IPv4 address a lookup of the own host name answers; "" if none.
    QString hostIpv4Address() const;
    void setHostInfoProvider(std::shared_ptr<HostInfoProvider> provider);

private slots:
    void onQueryOrderListFinished();
    void onJoinRoomFinished();
    void onTokenFinished();
    void callTokenLogin(const QString& token);
    void onCallTokenLoginFinished();
    void onCallIsSupportRoleFinished();
    void onCallSupportListFinished();
    void onCallTeachListFinished();
    void onCallJoinSupportFinished();
    void onCallExitSupportFinished();
    void onCallUpdateClientFinished();

private:
    QNetworkRequest request(const QUrl& url) const;
    const ApiSigner::Session* session(bool withSession, ApiSigner::Session& holder) const;
    ApiSigner signer() const;
    // True when the reply failed in transfer: a network error, or no complete HTTP answer.
    static bool failedInTransfer(QNetworkReply* reply, const QByteArray& body);
    // Writes the critical line the log reporter picks out; true when the reply failed in transfer.
    static bool logNetworkError(QNetworkReply* reply, const QByteArray& body);
    // In a handler slot: reads the reply that finished (the sender), logs its transfer error and
    // releases it later. False when the slot was not called by a reply.
    bool takeFinishedReply(Reply& out);
    // A configured base URL without its trailing "/", so paths join with one.
    static QString baseUrl(const QString& url);
    // `path` on a configured base URL with the signed query, sent as it was signed.
    static QUrl urlWithQuery(const QString& base, const char* path, const QByteArray& query);
    // What a failed call reports: the server's "error" text, or kUnknownErrorText when it has none
    // (an empty text would read as success to the pages).
    static QString failureText(const QJsonValue& error);
    // A room join's reply: true with the envelope's data; false with kNetworkErrorText after a
    // transfer error or for a body that is no JSON object, else with failureText.
    static bool readJoinReply(const Reply& reply, QJsonValue& data, QString& error);
    // A signed GET of the call's parameters (variant A), its query logged as `logFormat` ("... %s").
    QNetworkReply* sendSignedGet(const QMap<QString, QString>& params, const char* logFormat, bool withSession = true);
    // The sign-on public key of the configured file, read once per file; false with `error`.
    bool loadSignOnKey(QString& error);
    void sendTestJoin(QMap<QString, QString> params, const QString& roomNumber);

    // Emits on the GUI thread after the caller has returned, so a caller that waits after its call
    // still hears it.
    void emitLater(std::function<void()> emitter);
    void uploadAddresses(const QMap<QString, QString>& params, const char* requestLog, const char* replyLog,
                         AddressesDone done);
    // Emits through `emitter` with listAsker() naming `asker` meanwhile.
    void emitForAsker(const QPointer<QObject>& asker, const std::function<void()>& emitter);
    void uploadFile(const QString& path, const QString& fileType, bool justUpload, bool video);
    enum class ListKind { Videos, Documents };
    void sendListCall(ListKind kind, const QMap<QString, QString>& keys, const char* logFormat, QObject* asker);

    ApiWrapper* const q;
    const ApiWrapper::Timings m_timings;
    LoginInfo m_loginInfo;
    RoomInfo m_roomInfo;
    QNetworkAccessManager* m_manager;
    ServerConfig m_config;
    QStringList m_ssoHosts;
    int m_orderListHost = 0;
    QString m_clientId;
    int m_tokenAttemptsLeft = 0;
    int m_tokenLoginAttemptsLeft = 0;
    std::unique_ptr<RsaPublicKeyEncryptor> m_signOnKey;
    QString m_signOnKeyFile;
    QPointer<QObject> m_listAsker;
    std::shared_ptr<HostInfoProvider> m_hostInfo;
};
