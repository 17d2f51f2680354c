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
class QNetworkAccessManager;
class QNetworkReply;
class QSslConfiguration;

class ApiCoursewareCalls;
class ApiLessonCalls;
class ApiOrderCalls;
class ApiReportCalls;
class ApiSchoolInfoCalls;
class ApiSignOnCalls;
class ApiSupportCalls;
class ApiUploadCalls;

// The private part of the web API client: the records, the one network access manager, the request
// builders and signing, and the reading of replies. Each family of calls is a class of its own
// (ApiCallFamily) that sends through this part and emits the facade's signals; this part owns them.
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

    // The call families.
    ApiOrderCalls& orders() { return *m_orders; }
    ApiSignOnCalls& signOn() { return *m_signOn; }
    ApiSupportCalls& support() { return *m_support; }
    ApiLessonCalls& lessons() { return *m_lessons; }
    ApiUploadCalls& uploads() { return *m_uploads; }
    ApiCoursewareCalls& courseware() { return *m_courseware; }
    ApiSchoolInfoCalls& schoolInfo() { return *m_schoolInfo; }
    ApiReportCalls& reports() { return *m_reports; }

    LoginInfo& loginInfo() { return m_loginInfo; }
    const LoginInfo& loginInfo() const { return m_loginInfo; }
    RoomInfo& roomInfo() { return m_roomInfo; }
    const RoomInfo& roomInfo() const { return m_roomInfo; }
    const ServerConfig& config() const { return m_config; }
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

    // A request with the transfer time-out and, for https, the TLS configuration.
    QNetworkRequest request(const QUrl& url) const;
    QNetworkRequest generateRequest() const;
    QNetworkRequest generateV2Request(const QByteArray& query) const;
    QNetworkRequest generateV2BackRequest(const QByteArray& query) const;
    QNetworkRequest generateSSORequest() const;
    QNetworkRequest generatelogClinentRequest(const QString& events) const;
    // A configured base URL without its trailing "/", so paths join with one.
    static QString baseUrl(const QString& url);
    // `path` on a configured base URL with the signed query, sent as it was signed.
    static QUrl urlWithQuery(const QString& base, const char* path, const QByteArray& query);

    // The reply envelope: true for "status" the number 0 (data = "data") or "code" 13001 (data =
    // "data"); otherwise false with data = "error". A body that is not JSON leaves data as it was.
    static bool isSuccess(const QByteArray& body, QJsonValue& data);
    // What a failed call reports: the server's "error" text, or kUnknownErrorText when it has none
    // (an empty text would read as success to the pages).
    static QString failureText(const QJsonValue& error);

    // One finished reply as the handlers of onReply get it.
    struct Reply {
        QByteArray body;
        bool networkError = false;
        QString errorText;
    };
    // A room join's reply: true with the envelope's data; false with kNetworkErrorText after a
    // transfer error or for a body that is no JSON object, else with failureText.
    static bool readJoinReply(const Reply& reply, QJsonValue& data, QString& error);
    // Whether a handler writes the critical line for a transfer error or lets the body speak alone.
    enum class TransferErrors { Logged, Unexamined };
    // Calls `handler` with the reply once it has finished (the transfer time-out bounds that), then
    // releases the reply. Nothing waits: the caller goes on in `handler`.
    void onReply(QNetworkReply* reply, std::function<void(const Reply&)> handler,
                 TransferErrors errors = TransferErrors::Logged);
    // A signed GET of the call's parameters (variant A), its query logged as `logFormat` ("... %s").
    QNetworkReply* sendSignedGet(const QMap<QString, QString>& params, const char* logFormat, bool withSession = true);
    // Emits on the GUI thread after the caller has returned, so a caller that waits after its call
    // still hears it.
    void emitLater(std::function<void()> emitter);

    // The client id of this run: 32 lower-case hex digits, fixed by the first call.
    QString createUuid();

    // The sign-on hosts in the order they are tried next.
    QStringList& ssoHosts() { return m_ssoHosts; }
    // Moves the first sign-on host to the end of the list.
    void changeSso();

private:
    const ApiSigner::Session* session(bool withSession, ApiSigner::Session& holder) const;
    ApiSigner signer() const;
    // True when the reply failed in transfer: a network error, or no complete HTTP answer.
    static bool failedInTransfer(QNetworkReply* reply, const QByteArray& body);
    // Writes the critical line the log reporter picks out; true when the reply failed in transfer.
    static bool logNetworkError(QNetworkReply* reply, const QByteArray& body);

    const ApiWrapper::Timings m_timings;
    LoginInfo m_loginInfo;
    RoomInfo m_roomInfo;
    QNetworkAccessManager* m_manager;
    ServerConfig m_config;
    QStringList m_ssoHosts;
    QString m_clientId;
    std::unique_ptr<ApiOrderCalls> m_orders;
    std::unique_ptr<ApiSignOnCalls> m_signOn;
    std::unique_ptr<ApiSupportCalls> m_support;
    std::unique_ptr<ApiLessonCalls> m_lessons;
    std::unique_ptr<ApiUploadCalls> m_uploads;
    std::unique_ptr<ApiCoursewareCalls> m_courseware;
    std::unique_ptr<ApiSchoolInfoCalls> m_schoolInfo;
    std::unique_ptr<ApiReportCalls> m_reports;
};

// What every family of calls shares: the private part it sends through and the facade whose signals
// it emits. A family lives as long as the private part that made it.
class ApiCallFamily : public QObject {
    Q_OBJECT
public:
    using Reply = ApiWrapperPrivate::Reply;
    using TransferErrors = ApiWrapperPrivate::TransferErrors;
    static constexpr const char* kNetworkErrorText = ApiWrapperPrivate::kNetworkErrorText;
    static constexpr const char* kUnknownErrorText = ApiWrapperPrivate::kUnknownErrorText;

protected:
    ApiCallFamily(ApiWrapperPrivate& core, ApiWrapper* facade) : core(core), q(facade) {}

    static bool isSuccess(const QByteArray& body, QJsonValue& data) { return ApiWrapperPrivate::isSuccess(body, data); }
    static QString failureText(const QJsonValue& error) { return ApiWrapperPrivate::failureText(error); }
    LoginInfo& loginInfo() { return core.loginInfo(); }
    RoomInfo& roomInfo() { return core.roomInfo(); }
    QNetworkAccessManager* manager() const { return core.manager(); }
    QNetworkReply* sendSignedGet(const QMap<QString, QString>& params, const char* logFormat, bool withSession = true) {
        return core.sendSignedGet(params, logFormat, withSession);
    }
    void onReply(QNetworkReply* reply, std::function<void(const Reply&)> handler,
                 TransferErrors errors = TransferErrors::Logged) {
        core.onReply(reply, std::move(handler), errors);
    }

    ApiWrapperPrivate& core;
    ApiWrapper* const q;
};
