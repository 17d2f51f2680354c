// Sign-on of the web API client: the token request and the token log-in, each tried on the first
// sign-on host and once on the other, and the encrypted sign-on links opened in the browser.
#include "wapper/apisignoncalls.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <cstdio>

#include "common/browseropener.h"
#include "wapper/apisigner.h"
#include "wapper/apiwrapper.h"
#include "wapper/rsapublickeyencryptor.h"
#include "zvlog/logredactor.h"

// The compiled-in key lives in this static library's resources.
static void initSignOnKeyResource() { Q_INIT_RESOURCE(pubkey); }

namespace {

const char kSignOnPath[] = "/";
const char kTokenRequestAct[] = "act=client_sign&";
const char kTokenLogInAct[] = "act=token&";
const char kBrowserLinkPath[] = "/auth.php?auth=";
const char kCleanSessionKey[] = "session_clean=";

// The setting that names `host`: a host that does not answer is most often a missing or wrong
// "setting.ini" (without one, the built-in addresses are used).
QString signOnSettingOf(const ServerConfig& config, const QString& host) {
    const char* key = config.signOnUrls().value(0) == host ? ServerConfig::kSignOnUrl : ServerConfig::kSecondSignOnUrl;
    return QString("%1/%2").arg(ServerConfig::kGroup, key);
}

void logUnreachableSignOnHost(const ServerConfig& config, const QString& host, const QString& error) {
    qWarning().noquote() << "sign-on host" << host << "did not answer (setting" << signOnSettingOf(config, host)
                         << "of setting.ini):" << error;
}

}  // namespace

ApiSignOnCalls::ApiSignOnCalls(ApiWrapperPrivate& core, ApiWrapper* facade)
    : ApiCallFamily(core, facade),
      m_tokenAttemptsLeft(core.ssoHosts().size()),
      m_tokenLoginAttemptsLeft(core.ssoHosts().size()) {}

ApiSignOnCalls::~ApiSignOnCalls() = default;

void ApiSignOnCalls::callToken(const QString& account, const QString& password) {
    loginInfo().setLoginName(account);
    loginInfo().setPassword(password);
    QString signature;
    const QByteArray body = core.getTokenParams(
        signature, {{"account", account}, {"password", QString::fromLatin1(password.toLatin1().toBase64())}});
    qDebug("-----------%s", body.constData());  // fixed text of this line, kept as it is
    QNetworkRequest request = core.generateSSORequest();
    request.setUrl(ApiWrapperPrivate::urlWithQuery(core.ssoHosts().value(0), kSignOnPath,
                                                   kTokenRequestAct + signature.toLatin1()));
    qDebug() << request.url().toString();
    onReply(manager()->post(request, body), [this](const Reply& reply) { onToken(reply); });
}

void ApiSignOnCalls::onToken(const Reply& reply) {
    const bool networkError = reply.networkError;
    if (networkError) logUnreachableSignOnHost(core.config(), core.ssoHosts().value(0), reply.errorText);
    QJsonValue data;
    const bool success = !networkError && isSuccess(reply.body, data);
    // The token is masked before the reply that carries it reaches the log.
    if (success) LogRedactor::addSecret(data.toString());
    qDebug("%s", reply.body.constData());
    if (success) {
        m_tokenAttemptsLeft = core.ssoHosts().size();
        // The token stands for the password from now on; the plain password is kept no longer.
        loginInfo().setPassword(QString());
        loginInfo().setToken(data.toString());
        callTokenLogin(loginInfo().token());
        return;
    }
    if (--m_tokenAttemptsLeft > 0) {
        core.changeSso();
        callToken(loginInfo().loginName(), loginInfo().password());
        return;
    }
    m_tokenAttemptsLeft = core.ssoHosts().size();
    // Both hosts have answered or failed: no retry needs the password any more.
    loginInfo().setPassword(QString());
    emit q->loginResult(false, networkError ? QString(kNetworkErrorText) : tr(kSignOnRejectedText));
}

void ApiSignOnCalls::callTokenLogin(const QString& token) {
    const QByteArray query = core.getTokenParams({{"sso_channel", "client"}, {"sso_cookie", token}}, false);
    qDebug("%s", query.constData());
    QNetworkRequest request = core.generateSSORequest();
    request.setUrl(ApiWrapperPrivate::urlWithQuery(core.ssoHosts().value(0), kSignOnPath, kTokenLogInAct + query));
    onReply(manager()->get(request), [this](const Reply& reply) { onTokenLogin(reply); });
}

void ApiSignOnCalls::onTokenLogin(const Reply& reply) {
    const bool networkError = reply.networkError;
    if (networkError) logUnreachableSignOnHost(core.config(), core.ssoHosts().value(0), reply.errorText);
    QJsonValue data;
    const bool success = !networkError && isSuccess(reply.body, data);
    // The session is masked before the reply that carries it reaches the log.
    if (success) LogRedactor::addSecret(data.toObject().value("user_session").toString());
    if (!networkError) qDebug("%s", reply.body.constData());
    if (success) {
        m_tokenLoginAttemptsLeft = core.ssoHosts().size();
        loginInfo().setApiInfo(data.toObject());
        emit q->loginResult(true, QString());
        return;
    }
    if (--m_tokenLoginAttemptsLeft > 0) {
        core.changeSso();
        callTokenLogin(loginInfo().token());
        return;
    }
    m_tokenLoginAttemptsLeft = core.ssoHosts().size();
    emit q->loginResult(false, networkError ? QString(kNetworkErrorText) : data.toString());
}

void ApiSignOnCalls::openUrl(const QString& url, bool cleanSession) {
    QString address = url;
    if (cleanSession && !address.contains(kCleanSessionKey)) {
        address += address.contains('?') ? "&" : "?";
        address += QString(kCleanSessionKey) + "1";
    }
    const QString link = makeOvUrl(address);
    // Without a link the reason has been printed and logged; the bare address is not opened instead,
    // but the user is told, with that address to copy.
    if (link.isEmpty()) {
        BrowserOpener::linkNotMade(QUrl(address, QUrl::TolerantMode));
        return;
    }
    BrowserOpener::open(QUrl(link, QUrl::TolerantMode));
}

QString ApiSignOnCalls::makeOvUrl(const QString& url) {
    const QByteArray data = getRsaData(url);
    if (data.isEmpty()) return QString();
    // Always the configured first host, whichever host the log-in uses now.
    return ApiWrapperPrivate::baseUrl(core.config().signOnUrls().value(0)) + kBrowserLinkPath +
           QString::fromLatin1(ApiSigner::encodeValue(data));
}

bool ApiSignOnCalls::loadSignOnKey(QString& error) {
    const QString path = core.config().signOnPublicKeyFile();
    if (m_signOnKey && m_signOnKey->hasKey() && m_signOnKeyFile == path) return true;
    initSignOnKeyResource();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return false;
    }
    if (!m_signOnKey) m_signOnKey = std::make_unique<RsaPublicKeyEncryptor>();
    m_signOnKeyFile = path;
    return m_signOnKey->loadPem(file.readAll(), error);
}

QByteArray ApiSignOnCalls::getRsaData(const QString& url) {
    QString error;
    if (!loadSignOnKey(error)) {
        std::printf("ERROR: Could not load PUBLIC KEY!  PEM_read_bio_RSA_PUBKEY FAILED: %s\n", qPrintable(error));
        std::fflush(stdout);
        qWarning() << "sign-on link not made: no public key in" << core.config().signOnPublicKeyFile() << ":" << error;
        return QByteArray();
    }
    const QJsonObject payload{{"token", loginInfo().token()},
                              {"url", url},
                              {"valid_until", QDateTime::currentSecsSinceEpoch() + kBrowserLinkLifetimeSeconds}};
    const QByteArray plain = QJsonDocument(payload).toJson(QJsonDocument::Indented);
    QByteArray cipher;
    if (!m_signOnKey->encrypt(plain, cipher, error)) {
        std::printf("ERROR: RSA_public_encrypt: %s\n", qPrintable(error));
        std::fflush(stdout);
        // Neither the token nor the address: only why and how long.
        qWarning() << "sign-on link not made: the link data of" << plain.size() << "bytes (at most"
                   << m_signOnKey->maxMessageBytes() << ") could not be encrypted:" << error;
        return QByteArray();
    }
    return cipher.toBase64();
}
