/*
 * Builds the HTTP requests of the document calls and judges what comes back. A caller sends a
 * request through a manager made here, has the body read by isNewSuccess(), reports a failure with
 * uploadError() and ends with deleteReply(). The manager's parent links the first step to the
 * last: it tells deleteReply() which managers go with their reply. The request builders are
 * layered, from time-out and TLS through JSON content to logging.
 */
#include "room/ppt/czvnetworkhandle.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUuid>

#include "common/serverconfig.h"
#include "wapper/apiwrapperprivate.h"

namespace {

const char kDocApiBasePath[] = "/zuva/api";

}  // namespace

const QString CZvNetWorkHandle::m_uuid = QUuid::createUuid().toString();

// Strips all trailing slashes, not just one: "host//" becomes "host", so joining "/zuva/api" and
// "/x" gives "host/zuva/api/x". The paths handed to the request builders therefore start with
// their own "/".
QString CZvNetWorkHandle::baseOf(QString url) {
    while (url.endsWith('/')) url.chop(1);
    return url;
}

CZvNetWorkHandle::CZvNetWorkHandle(QObject* parent, int transferTimeoutMs)
    : QObject(parent), m_transferTimeoutMs(transferTimeoutMs) {}

// The parent is more than ownership: deleteReply() knows a manager from here by it.
QNetworkAccessManager* CZvNetWorkHandle::getManager() { return new QNetworkAccessManager(this); }

void CZvNetWorkHandle::deleteReply(QNetworkReply* reply) {
    if (!reply) return;
    QObject* manager = reply->manager();
    reply->deleteLater();
    // A manager with another parent is shared or owned elsewhere and stays. Deferred deletion lets
    // this run inside a slot of the reply itself.
    if (manager && manager->parent() == this) manager->deleteLater();
}

QNetworkRequest CZvNetWorkHandle::request(const QUrl& url) const {
    QNetworkRequest out(url);
    out.setTransferTimeout(m_transferTimeoutMs);
    if (url.scheme() == "https") out.setSslConfiguration(ApiWrapperPrivate::tlsConfiguration(ServerConfig().caFile()));
    return out;
}

QNetworkRequest CZvNetWorkHandle::generateRequest(const QString& path) const {
    QNetworkRequest out = request(QUrl(baseOf(ServerConfig().docApiUrl()) + kDocApiBasePath + path));
    out.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    return out;
}

QNetworkRequest CZvNetWorkHandle::generateApiRequest(const QString& path) const {
    QNetworkRequest out = generateRequest(path);
    qDebug() << "document request" << out.url().toString();
    return out;
}

QString CZvNetWorkHandle::notJsonText() {
    return QCoreApplication::translate("CZvNetWorkHandle", "Connect server fail");
}

QString CZvNetWorkHandle::noMessageText() {
    return QCoreApplication::translate("CZvNetWorkHandle", "Connect to the server failed");
}

// Pass a fresh OUTPUT_PARAM: fields a path does not write keep their old values, errorCode
// included. {"errorcode":"5"} gives errorCode 5 and, without an "errormsg", the text of
// noMessageText(), so false; {"errorcode":"0"} gives true with the object.
bool CZvNetWorkHandle::isNewSuccess(const QByteArray& body, OUTPUT_PARAM& out) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || document.isNull()) {
        out.errorMsg = notJsonText();
        qDebug() << "document reply is not JSON:" << parseError.error << out.errorMsg;
        return false;
    }
    // An array has no place for an "errorcode", so it counts as success by itself.
    if (document.isArray()) {
        out.jsonArray = document.array();
        return true;
    }
    const QJsonObject object = document.object();
    if (!object.contains("errorcode")) {
        out.jsonObject = object;
        return true;
    }
    // A code given as text is read as its number: "5" is a refusal, not a success.
    const QJsonValue code = object.value("errorcode");
    bool readable = true;
    if (code.isDouble()) {
        const double number = code.toDouble();
        out.errorCode = number == double(qint32(number)) ? qint32(number) : 0;
    } else if (code.isString()) {
        out.errorCode = code.toString().trimmed().toInt(&readable);
        if (!readable) out.errorCode = 0;
    }
    if (out.errorCode == 0) {
        // The object is handed on: the calls read their "data" and "fileId" from it.
        out.jsonObject = object;
        return true;
    }
    out.errorMsg = object.value("errormsg").toString();
    if (out.errorMsg.isEmpty()) out.errorMsg = noMessageText();
    return false;
}

void CZvNetWorkHandle::uploadError(const QByteArray& body, int reportType, QNetworkReply* reply,
                                   bool checkNetworkError) {
    Q_UNUSED(body);
    if (!reply) return;
    // With the check off, a refusal inside a reply that arrived intact is logged too.
    if (checkNetworkError && reply->error() == QNetworkReply::NoError) return;
    qWarning() << "document call failed:" << reply->request().url().toString() << "report" << reportType << "status"
               << reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() << reply->errorString();
}
