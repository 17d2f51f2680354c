/*
 * Builds, signs and sends the client's web API requests and turns finished replies into results
 * for the call families. A signed GET takes its parameters through the signer to a query, then to
 * a request with time-out, TLS settings and channel header, and finally to the shared network
 * manager. The reply comes back through onReply, which reads the body, judges the transfer and
 * calls the handler, where isSuccess or readJoinReply opens the JSON envelope. The login record
 * supplies the session fields for signing, and the rotating list of sign-on hosts decides where
 * the next sign-on request goes.
 */
#include "wapper/apiwrapperprivate.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>
#include <QUuid>
#include <atomic>

#include "wapper/apicoursewarecalls.h"
#include "wapper/apilessoncalls.h"
#include "wapper/apiordercalls.h"
#include "wapper/apireportcalls.h"
#include "wapper/apischoolinfocalls.h"
#include "wapper/apisignoncalls.h"
#include "wapper/apisupportcalls.h"
#include "wapper/apiuploadcalls.h"
#include "wapper/apiwrapper.h"

namespace {

// Starts with a slash because baseUrl strips those at the end of the configured URL before the two
// are joined.
const char kApiPath[] = "/v2.php";
const char kChannelHeader[] = "Channel-Id";
const char kChannelValue[] = "client";

}  // namespace

// The manager gets no parent: a child would be deleted only in the QObject destructor, after the
// families held as members were already gone.
ApiWrapperPrivate::ApiWrapperPrivate(ApiWrapper* facade, const ApiWrapper::Timings& timings)
    : QObject(facade), m_timings(timings), m_manager(new QNetworkAccessManager()) {
    // A copy of its own, so changeSso can rotate it while the configuration stays as it is.
    m_ssoHosts = m_config.signOnUrls();
    m_orders = std::make_unique<ApiOrderCalls>(*this, facade);
    m_signOn = std::make_unique<ApiSignOnCalls>(*this, facade);
    m_support = std::make_unique<ApiSupportCalls>(*this, facade);
    m_lessons = std::make_unique<ApiLessonCalls>(*this, facade);
    m_uploads = std::make_unique<ApiUploadCalls>(*this, facade);
    m_courseware = std::make_unique<ApiCoursewareCalls>(*this, facade);
    m_schoolInfo = std::make_unique<ApiSchoolInfoCalls>(*this, facade);
    m_reports = std::make_unique<ApiReportCalls>(*this, facade);
}

// The manager first: its replies go with it, and with them the handlers that name a family.
ApiWrapperPrivate::~ApiWrapperPrivate() { delete m_manager; }

void ApiWrapperPrivate::changeSso() {
    if (m_ssoHosts.isEmpty()) return;
    // Rotates rather than removes, so no host is lost: a, b, c becomes b, c, a, and after three
    // calls the list is back where it began. With one host nothing changes.
    m_ssoHosts.append(m_ssoHosts.takeFirst());
}

QString ApiWrapperPrivate::baseUrl(const QString& url) {
    QString out = url;
    while (out.endsWith('/')) out.chop(1);
    return out;
}

QUrl ApiWrapperPrivate::urlWithQuery(const QString& base, const char* path, const QByteArray& query) {
    // The query is sent as signed; Qt only unescapes unreserved characters ("%7E" goes out as "~").
    QUrl url(baseUrl(base) + path);
    // Strict mode does not repair a stray "%" as the tolerant default would, so the query must
    // arrive fully percent-encoded. Any rewriting here could make the text differ from what was
    // signed.
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

// Made afresh for each signature from the configured salt and the injected clock, so no signing
// state lasts between calls.
ApiSigner ApiWrapperPrivate::signer() const { return ApiSigner(m_config.signingSalt(), m_timings.clock); }

// Returns null for a call without a session, otherwise a pointer to the caller's own holder. The
// holder must therefore outlive the signing call, which is why each caller declares it as a local
// first. The fields are read from the login record at that moment, so a new login counts from the
// next signature on.
const ApiSigner::Session* ApiWrapperPrivate::session(bool withSession, ApiSigner::Session& holder) const {
    if (!withSession) return nullptr;
    holder.userSession = m_loginInfo.userSession();
    holder.userType = m_loginInfo.userType();
    return &holder;
}

QByteArray ApiWrapperPrivate::getV2Params(const QMap<QString, QString>& params, bool withSession) const {
    ApiSigner::Session holder;
    return signer().signV2(params, session(withSession, holder));
}

QByteArray ApiWrapperPrivate::getV2ByteParams(const QMap<QString, QByteArray>& params, bool withSession) const {
    ApiSigner::Session holder;
    return signer().signV2Bytes(params, session(withSession, holder));
}

QByteArray ApiWrapperPrivate::getTokenParams(const QMap<QString, QString>& params, bool withSession) const {
    ApiSigner::Session holder;
    return signer().signToken(params, session(withSession, holder));
}

// Takes no session at all, unlike the overload above, and hands the signature back apart from the
// returned query.
QByteArray ApiWrapperPrivate::getTokenParams(QString& signature, const QMap<QString, QString>& params) const {
    return signer().signTokenApart(params, signature);
}

QNetworkRequest ApiWrapperPrivate::request(const QUrl& url) const {
    QNetworkRequest request(url);
    // Bounds a stalled transfer, so that finished is still emitted and the handler given to
    // onReply runs.
    request.setTransferTimeout(m_timings.transferTimeoutMs);
    // The scheme is the configured one; https keeps peer verification, with the optional CA file
    // trusted beside the system's certificates.
    if (request.url().scheme() == "https") request.setSslConfiguration(tlsConfiguration(m_config.caFile()));
    return request;
}

QSslConfiguration ApiWrapperPrivate::tlsConfiguration(const QString& caFile) {
    // Built once per CA file: reading the system's certificates is not free.
    static QString builtFor;
    static QSslConfiguration built;
    static bool ready = false;
    if (ready && builtFor == caFile) return built;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!caFile.isEmpty()) {
        // Extra CAs replace the on-demand system store, so the system's are listed explicitly.
        const QList<QSslCertificate> extra = QSslCertificate::fromPath(caFile);
        // An unreadable file only warns; the list set below then holds just the system's
        // certificates.
        if (extra.isEmpty()) qWarning() << "no certificate could be read from the CA file" << caFile;
        tls.setCaCertificates(QSslConfiguration::systemCaCertificates() + extra);
    }
    builtFor = caFile;
    built = tls;
    ready = true;
    return tls;
}

QNetworkRequest ApiWrapperPrivate::generateRequest() const {
    QNetworkRequest out = request(QUrl(baseUrl(m_config.apiUrl()) + kApiPath));
    out.setRawHeader(kChannelHeader, kChannelValue);
    return out;
}

QNetworkRequest ApiWrapperPrivate::generateV2Request(const QByteArray& query) const {
    QNetworkRequest out = request(urlWithQuery(m_config.apiUrl(), kApiPath, query));
    out.setRawHeader(kChannelHeader, kChannelValue);
    qDebug() << "url" << out.url().toString();
    return out;
}

QNetworkRequest ApiWrapperPrivate::generateV2BackRequest(const QByteArray& query) const {
    // Same path and query as generateV2Request, only on the backup host, so a query signed once
    // fits either.
    QNetworkRequest out = request(urlWithQuery(m_config.backupApiUrl(), kApiPath, query));
    out.setRawHeader(kChannelHeader, kChannelValue);
    return out;
}

QNetworkRequest ApiWrapperPrivate::generateSSORequest() const {
    // Takes the host at the front, so changeSso must run before this for a retry to reach another
    // one. An empty list gives an empty URL instead of an out-of-range access. The entry is used
    // whole, with no path added.
    QNetworkRequest out = request(QUrl(m_ssoHosts.value(0)));
    out.setRawHeader(kChannelHeader, kChannelValue);
    return out;
}

QNetworkRequest ApiWrapperPrivate::generatelogClinentRequest(const QString& events) const {
    // The events are parsed as part of the URL, so they must come percent-encoded: a raw "#" would
    // end the query and a raw "&" would split it. This request carries no channel header.
    QNetworkRequest out = request(QUrl(baseUrl(m_config.eventLogUrl()) + "/?events=" + events));
    qDebug() << "generatelogClinentRequest url" << out.url().toString();
    return out;
}

bool ApiWrapperPrivate::isSuccess(const QByteArray& body, QJsonValue& data) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) return false;
    // A JSON array gives an empty object here, so it falls through to false with data undefined.
    const QJsonObject top = document.object();
    const QJsonValue status = top.value("status");
    if (status.isDouble() && status.toDouble() == 0) {
        data = top.value("data");
        return true;
    }
    // Set before the code is checked, so a failure leaves the server's error in data for
    // failureText. A body with status 1 and code 13001 still succeeds and has data overwritten
    // below; the code as a string, "13001", reads as 0 and fails.
    data = top.value("error");
    if (top.value("code").toInt() == kSuccessCode) {
        data = top.value("data");
        return true;
    }
    return false;
}

QString ApiWrapperPrivate::failureText(const QJsonValue& error) {
    // An error sent as an object or number, or left out, counts as no text.
    const QString text = error.isString() ? error.toString() : QString();
    return text.isEmpty() ? QString(kUnknownErrorText) : text;
}

bool ApiWrapperPrivate::failedInTransfer(QNetworkReply* reply, const QByteArray& body) {
    if (reply->error() != QNetworkReply::NoError) return true;
    // A reply finished without an error can still be none: no status line, or less body than its
    // length announced (a connection closed early). A compressed body's length is the encoded one.
    if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) return true;
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    // With 1000 bytes announced and 600 read, the reply failed; without a length header there is
    // nothing to compare and it passes.
    return length.isValid() && reply->rawHeader("Content-Encoding").isEmpty() && length.toLongLong() > body.size();
}

bool ApiWrapperPrivate::logNetworkError(QNetworkReply* reply, const QByteArray& body) {
    if (!failedInTransfer(reply, body)) return false;
    // A reply cut short carries no error of its own, so errorString would not describe what
    // happened.
    const QString text =
        reply->error() != QNetworkReply::NoError ? reply->errorString() : QStringLiteral("Reply cut short");
    qCritical() << "zv_log"
                << "$$3$$" << text;
    return true;
}

QString ApiWrapperPrivate::createUuid() {
    QString id = QUuid::createUuid().toString();
    qDebug() << "client id" << id;
    // The text form has 38 characters; without its two braces and four hyphens 32 remain.
    id.remove('{').remove('}').remove('-');
    qDebug() << "client id" << id;
    // Later calls also make an id but return the stored one.
    if (m_clientId.isEmpty()) m_clientId = id;
    return m_clientId;
}

bool ApiWrapperPrivate::readJoinReply(const Reply& reply, QJsonValue& data, QString& error) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(reply.body, &parseError);
    // A body that is no envelope reports the transfer failure's text: an empty one would read as a
    // successful join to the pages.
    if (reply.networkError || parseError.error != QJsonParseError::NoError || !document.isObject()) {
        error = kNetworkErrorText;
        return false;
    }
    // On failure isSuccess has left the server's error in data, which the next step turns into
    // text.
    if (isSuccess(reply.body, data)) return true;
    error = failureText(data);
    return false;
}

// The format goes to a printf-style call and must hold exactly one "%s". The returned reply should
// be passed to onReply, which releases it.
QNetworkReply* ApiWrapperPrivate::sendSignedGet(const QMap<QString, QString>& params, const char* logFormat,
                                                bool withSession) {
    const QByteArray query = getV2Params(params, withSession);
    qDebug(logFormat, query.constData());
    return m_manager->get(generateV2Request(query));
}

void ApiWrapperPrivate::onReply(QNetworkReply* reply, std::function<void(const Reply&)> handler,
                                TransferErrors errors) {
    // With this object as context, the connection ends when it is destroyed, so the handler cannot
    // run afterwards.
    connect(reply, &QNetworkReply::finished, this, [reply, handler, errors]() {
        Reply result;
        // Read before the transfer check, which compares the body's size with the announced
        // length.
        result.body = reply->readAll();
        // Unexamined only leaves out the log line; networkError is set either way.
        result.networkError = errors == TransferErrors::Logged ? logNetworkError(reply, result.body)
                                                               : failedInTransfer(reply, result.body);
        result.errorText = reply->errorString();
        // Deletion waits for the event loop, and the handler works on the copied result, so it
        // needs no access to the reply.
        reply->deleteLater();
        handler(result);
    });
}

void ApiWrapperPrivate::emitLater(std::function<void()> emitter) {
    // Queued even when called on this object's own thread; a direct call would emit before the
    // caller returns. If this object is destroyed first, the pending emitter is discarded.
    QMetaObject::invokeMethod(this, std::move(emitter), Qt::QueuedConnection);
}
