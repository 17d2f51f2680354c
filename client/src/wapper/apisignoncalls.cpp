// Sign-on of the web API client: the token request and the token log-in, each tried on the first
// sign-on host and once on the other, and the encrypted sign-on links opened in the browser.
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
#include "wapper/apiwrapperprivate.h"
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

void ApiWrapperPrivate::changeSso() {
    if (m_ssoHosts.isEmpty()) return;
    m_ssoHosts.append(m_ssoHosts.takeFirst());
}

void ApiWrapperPrivate::callToken(const QString& account, const QString& password) {
    m_loginInfo.setLoginName(account);
    m_loginInfo.setPassword(password);
    QString signature;
    const QByteArray body = getTokenParams(
        signature, {{"account", account}, {"password", QString::fromLatin1(password.toLatin1().toBase64())}});
    qDebug("-----------%s", body.constData());  // fixed text of this line, kept as it is
    QNetworkRequest request = generateSSORequest();
    request.setUrl(urlWithQuery(m_ssoHosts.value(0), kSignOnPath, kTokenRequestAct + signature.toLatin1()));
    qDebug() << request.url().toString();
    QNetworkReply* reply = m_manager->post(request, body);
    connect(reply, SIGNAL(finished()), this, SLOT(onTokenFinished()));
}

void ApiWrapperPrivate::onTokenFinished() {
    Reply reply;
    if (!takeFinishedReply(reply)) return;
    const bool networkError = reply.networkError;
    if (networkError) logUnreachableSignOnHost(m_config, m_ssoHosts.value(0), reply.errorText);
    QJsonValue data;
    const bool success = !networkError && isSuccess(reply.body, data);
    // The token is masked before the reply that carries it reaches the log.
    if (success) LogRedactor::addSecret(data.toString());
    qDebug("%s", reply.body.constData());
    if (success) {
        m_tokenAttemptsLeft = m_ssoHosts.size();
        // The token stands for the password from now on; the plain password is kept no longer.
        m_loginInfo.setPassword(QString());
        m_loginInfo.setToken(data.toString());
        callTokenLogin(m_loginInfo.token());
        return;
    }
    if (--m_tokenAttemptsLeft > 0) {
        changeSso();
        callToken(m_loginInfo.loginName(), m_loginInfo.password());
        return;
    }
    m_tokenAttemptsLeft = m_ssoHosts.size();
    // Both hosts have answered or failed: no retry needs the password any more.
    m_loginInfo.setPassword(QString());
    emit q->loginResult(false, networkError ? QString(kNetworkErrorText) : tr(kSignOnRejectedText));
}

void ApiWrapperPrivate::callTokenLogin(const QString& token) {
    const QByteArray query = getTokenParams({{"sso_channel", "client"}, {"sso_cookie", token}}, false);
    qDebug("%s", query.constData());
    QNetworkRequest request = generateSSORequest();
    request.setUrl(urlWithQuery(m_ssoHosts.value(0), kSignOnPath, kTokenLogInAct + query));
    QNetworkReply* reply = m_manager->get(request);
    connect(reply, SIGNAL(finished()), this, SLOT(onCallTokenLoginFinished()));
}

void ApiWrapperPrivate::onCallTokenLoginFinished() {
    Reply reply;
    if (!takeFinishedReply(reply)) return;
    const bool networkError = reply.networkError;
    if (networkError) logUnreachableSignOnHost(m_config, m_ssoHosts.value(0), reply.errorText);
    QJsonValue data;
    const bool success = !networkError && isSuccess(reply.body, data);
    // The session is masked before the reply that carries it reaches the log.
    if (success) LogRedactor::addSecret(data.toObject().value("user_session").toString());
    if (!networkError) qDebug("%s", reply.body.constData());
    if (success) {
        m_tokenLoginAttemptsLeft = m_ssoHosts.size();
        m_loginInfo.setApiInfo(data.toObject());
        emit q->loginResult(true, QString());
        return;
    }
    if (--m_tokenLoginAttemptsLeft > 0) {
        changeSso();
        callTokenLogin(m_loginInfo.token());
        return;
    }
    m_tokenLoginAttemptsLeft = m_ssoHosts.size();
    emit q->loginResult(false, networkError ? QString(kNetworkErrorText) : data.toString());
}

void ApiWrapperPrivate::openUrl(const QString& url, bool cleanSession) {
    QString address = url;
    if (cleanSession && !address.contains(kCleanSessionKey)) {
        address += address.contains('?') ? "&" : "?";
        address += QString(kCleanSessionKey) + "1";
    }
    const QString link = makeOvUrl(address);
    // Without a link the reason has been printed and logged; the bare address is not opened instead.
    if (link.isEmpty()) return;
    BrowserOpener::open(QUrl(link, QUrl::TolerantMode));
}

QString ApiWrapperPrivate::makeOvUrl(const QString& url) {
    const QByteArray data = getRsaData(url);
    if (data.isEmpty()) return QString();
    // Always the configured first host, whichever host the log-in uses now.
    return baseUrl(m_config.signOnUrls().value(0)) + kBrowserLinkPath +
           QString::fromLatin1(ApiSigner::encodeValue(data));
}

bool ApiWrapperPrivate::loadSignOnKey(QString& error) {
    const QString path = m_config.signOnPublicKeyFile();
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

QByteArray ApiWrapperPrivate::getRsaData(const QString& url) {
    QString error;
    if (!loadSignOnKey(error)) {
        std::printf("ERROR: Could not load PUBLIC KEY!  PEM_read_bio_RSA_PUBKEY FAILED: %s\n", qPrintable(error));
        std::fflush(stdout);
        qWarning() << "sign-on link not made: no public key in" << m_config.signOnPublicKeyFile() << ":" << error;
        return QByteArray();
    }
    const QJsonObject payload{{"token", m_loginInfo.token()},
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

void ApiWrapper::clientLogin(const QString& account, const QString& password) {
    LogRedactor::startLogIn();
    d->callToken(account, password);
}

void ApiWrapper::openUrl(const QString& url, bool cleanSession) { d->openUrl(url, cleanSession); }
