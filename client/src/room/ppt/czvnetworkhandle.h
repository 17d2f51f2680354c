#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QUrl;

// What the document API's reply check found.
struct OUTPUT_PARAM {
    QJsonObject jsonObject;
    QJsonArray jsonArray;
    QString errorMsg;
    qint32 errorCode = 0;
};

// The HTTP base of the document web calls: a network access manager per request, the document API's
// requests and reply check, the failure report and the device id of this process.
class CZvNetWorkHandle : public QObject {
    Q_OBJECT
public:
    // Ends a request that stays silent this long after its last byte.
    static constexpr int kTransferTimeoutMs = 30000;
    static_assert(kTransferTimeoutMs == 30000, "a document request ends 30 s after its last byte");

    // The device id of every call: a random UUID in braces, made once per process.
    static const QString m_uuid;

    explicit CZvNetWorkHandle(QObject* parent = nullptr, int transferTimeoutMs = kTransferTimeoutMs);

    // A new manager per request, a child of the handle; deleteReply() frees it with its reply.
    QNetworkAccessManager* getManager();
    void deleteReply(QNetworkReply* reply);

    // A request to the document API (its host + "/zuva/api" + path), JSON content; the address is logged.
    QNetworkRequest generateApiRequest(const QString& path) const;
    QNetworkRequest generateRequest(const QString& path) const;
    // Any address through the client's one HTTP path: the configured CA file on https, the time-out.
    QNetworkRequest request(const QUrl& url) const;

    // The document API's envelope: false with `out.errorMsg` for a body that is not JSON or an
    // "errorcode" other than 0 (a number, or a number as text); true with the object or array.
    static bool isNewSuccess(const QByteArray& body, OUTPUT_PARAM& out);

    // Writes one warning line (address, report type, HTTP status) for a failed call; with
    // `checkNetworkError` only when the reply failed in transfer. Bodies are not logged: they may
    // carry the user token.
    void uploadError(const QByteArray& body, int reportType, QNetworkReply* reply, bool checkNetworkError);

    // A configured host address without its trailing "/", so paths join with one.
    static QString baseOf(QString url);

    // "Connect server fail" and "Connect to the server failed".
    static QString notJsonText();
    static QString noMessageText();

private:
    int m_transferTimeoutMs;
};
