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

#include "common/sysinfolinuximpl.h"
#include "wapper/apiwrapper.h"
#include "wapper/rsapublickeyencryptor.h"

namespace {

const char kApiPath[] = "/v2.php";
const char kChannelHeader[] = "Channel-Id";
const char kChannelValue[] = "client";

}  // namespace

ApiWrapperPrivate::ApiWrapperPrivate(ApiWrapper* facade, const ApiWrapper::Timings& timings)
    : QObject(facade),
      q(facade),
      m_timings(timings),
      m_manager(new QNetworkAccessManager()),
      m_hostInfo(std::make_shared<SystemHostInfo>()) {
    m_ssoHosts = m_config.signOnUrls();
    m_tokenAttemptsLeft = m_ssoHosts.size();
    m_tokenLoginAttemptsLeft = m_ssoHosts.size();
}

ApiWrapperPrivate::~ApiWrapperPrivate() { delete m_manager; }

QString ApiWrapperPrivate::baseUrl(const QString& url) {
    QString out = url;
    while (out.endsWith('/')) out.chop(1);
    return out;
}

QUrl ApiWrapperPrivate::urlWithQuery(const QString& base, const char* path, const QByteArray& query) {
    // The query is sent as signed; Qt only unescapes unreserved characters ("%7E" goes out as "~").
    QUrl url(baseUrl(base) + path);
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

ApiSigner ApiWrapperPrivate::signer() const { return ApiSigner(m_config.signingSalt(), m_timings.clock); }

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

QByteArray ApiWrapperPrivate::getTokenParams(QString& signature, const QMap<QString, QString>& params) const {
    return signer().signTokenApart(params, signature);
}

QNetworkRequest ApiWrapperPrivate::request(const QUrl& url) const {
    QNetworkRequest request(url);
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
    QNetworkRequest out = request(urlWithQuery(m_config.backupApiUrl(), kApiPath, query));
    out.setRawHeader(kChannelHeader, kChannelValue);
    return out;
}

QNetworkRequest ApiWrapperPrivate::generateSSORequest() const {
    QNetworkRequest out = request(QUrl(m_ssoHosts.value(0)));
    out.setRawHeader(kChannelHeader, kChannelValue);
    return out;
}

QNetworkRequest ApiWrapperPrivate::generatelogClinentRequest(const QString& events) const {
    QNetworkRequest out = request(QUrl(baseUrl(m_config.eventLogUrl()) + "/?events=" + events));
    qDebug() << "generatelogClinentRequest url" << out.url().toString();
    return out;
}

bool ApiWrapperPrivate::isSuccess(const QByteArray& body, QJsonValue& data) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) return false;
    const QJsonObject top = document.object();
    const QJsonValue status = top.value("status");
    if (status.isDouble() && status.toDouble() == 0) {
        data = top.value("data");
        return true;
    }
    data = top.value("error");
    if (top.value("code").toInt() == kSuccessCode) {
        data = top.value("data");
        return true;
    }
    return false;
}

QString ApiWrapperPrivate::failureText(const QJsonValue& error) {
    const QString text = error.isString() ? error.toString() : QString();
    return text.isEmpty() ? QString(kUnknownErrorText) : text;
}

bool ApiWrapperPrivate::failedInTransfer(QNetworkReply* reply, const QByteArray& body) {
    if (reply->error() != QNetworkReply::NoError) return true;
    // A reply finished without an error can still be none: no status line, or less body than its
    // length announced (a connection closed early). A compressed body's length is the encoded one.
    if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) return true;
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    return length.isValid() && reply->rawHeader("Content-Encoding").isEmpty() && length.toLongLong() > body.size();
}

bool ApiWrapperPrivate::logNetworkError(QNetworkReply* reply, const QByteArray& body) {
    if (!failedInTransfer(reply, body)) return false;
    const QString text =
        reply->error() != QNetworkReply::NoError ? reply->errorString() : QStringLiteral("Reply cut short");
    qCritical() << "zv_log"
                << "$$3$$" << text;
    return true;
}

bool ApiWrapperPrivate::takeFinishedReply(Reply& out) {
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply) return false;
    reply->deleteLater();
    out.body = reply->readAll();
    out.networkError = logNetworkError(reply, out.body);
    out.errorText = reply->errorString();
    return true;
}

QString ApiWrapperPrivate::createUuid() {
    QString id = QUuid::createUuid().toString();
    qDebug() << "client id" << id;
    id.remove('{').remove('}').remove('-');
    qDebug() << "client id" << id;
    if (m_clientId.isEmpty()) m_clientId = id;
    return m_clientId;
}

QString ApiWrapperPrivate::getMemory(const QString& meminfoPath) {
    // The memory the system could hand out or has in use: free, active, inactive, and unevictable
    // (which Linux keeps in memory as other systems keep "wired" pages).
    const QHash<QString, quint64> kb = SysInfoLinuxImpl::readMeminfo(meminfoPath);
    const quint64 bytes =
        (kb.value("MemFree") + kb.value("Active") + kb.value("Inactive") + kb.value("Unevictable")) * 1024;
    return QString::number(bytes >> 20);
}

void ApiWrapperPrivate::queryOrderList() {
    const QByteArray query = getV2Params({{"act", "client"}, {"method", "order_list"}}, true);
    qDebug("callClientOrderList request : %s", query.constData());
    const QNetworkRequest request = m_orderListHost == 1 ? generateV2BackRequest(query) : generateV2Request(query);
    QNetworkReply* reply = m_manager->get(request);
    connect(reply, SIGNAL(finished()), this, SLOT(onQueryOrderListFinished()));
}

void ApiWrapperPrivate::onQueryOrderListFinished() {
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply) return;
    reply->deleteLater();
    const QByteArray body = reply->readAll();
    qDebug() << "btnRefresh return" << body.constData();
    if (logNetworkError(reply, body)) {
        if (m_orderListHost == 1) {
            m_orderListHost = 0;
            emit q->orderListReady(kNetworkErrorText, QVariant());
        } else {
            // The only call that falls back: once, on the backup host.
            m_orderListHost = 1;
            queryOrderList();
        }
        return;
    }
    m_orderListHost = 0;
    QJsonValue data;
    if (isSuccess(body, data)) {
        emit q->orderListReady(QString(), data.toVariant());
        return;
    }
    qDebug() << "order list failed:" << body.constData();
    const QString error = data.toString();
    emit q->orderListReady(error.isEmpty() ? QString(kUnknownErrorText) : error, QVariant());
}

void ApiWrapperPrivate::joinRoom(const QString& orderId, const QString& octId) {
    const QByteArray query =
        getV2Params({{"act", "room"}, {"method", "join"}, {"order_id", orderId}, {"oct_id", octId}}, true);
    qDebug("RoomJoin request : %s", query.constData());
    QNetworkReply* reply = m_manager->get(generateV2Request(query));
    connect(reply, SIGNAL(finished()), this, SLOT(onJoinRoomFinished()));
}

void ApiWrapperPrivate::onJoinRoomFinished() {
    Reply reply;
    if (!takeFinishedReply(reply)) return;
    if (!reply.networkError) qDebug("onRoomJoinV2 ret: %s", reply.body.constData());
    QJsonValue data;
    QString error;
    if (!readJoinReply(reply, data, error)) {
        emit q->roomJoinResult(error, QJsonObject());
        return;
    }
    const QJsonObject record = data.toObject().value("data").toObject();
    m_roomInfo.setApiData(record, false);
    emit q->roomJoinResult(QString(), record);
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
    if (isSuccess(reply.body, data)) return true;
    error = failureText(data);
    return false;
}

QNetworkReply* ApiWrapperPrivate::sendSignedGet(const QMap<QString, QString>& params, const char* logFormat,
                                                bool withSession) {
    const QByteArray query = getV2Params(params, withSession);
    qDebug(logFormat, query.constData());
    return m_manager->get(generateV2Request(query));
}

void ApiWrapperPrivate::onReply(QNetworkReply* reply, std::function<void(const Reply&)> handler,
                                TransferErrors errors) {
    connect(reply, &QNetworkReply::finished, this, [reply, handler, errors]() {
        Reply result;
        result.body = reply->readAll();
        result.networkError = errors == TransferErrors::Logged ? logNetworkError(reply, result.body)
                                                               : failedInTransfer(reply, result.body);
        result.errorText = reply->errorString();
        reply->deleteLater();
        handler(result);
    });
}

void ApiWrapperPrivate::emitLater(std::function<void()> emitter) {
    QMetaObject::invokeMethod(this, std::move(emitter), Qt::QueuedConnection);
}
