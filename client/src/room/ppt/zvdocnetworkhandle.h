#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

#include "room/ppt/czvnetworkhandle.h"

class QNetworkReply;

// The client of the document services: the conversion queue ("transfer.do", asked again while the
// service answers that it is still working) and the document API calls (multipart uploads, delete,
// lists, upload check, conversion result) and the class-record post.
//
// Conversion jobs run one at a time in order of arrival; each ends with exactly one
// convertPptRestult (done, failed, network error, unreadable body, the picture shortcut, or the cap
// on asks) and then the next one starts.
class ZvDocNetworkHandle : public CZvNetWorkHandle {
    Q_OBJECT
public:
    struct Timings {
        static constexpr int kPollIntervalMs = 3000;
        static constexpr int kMaxAsks = 200;
        int pollIntervalMs = kPollIntervalMs;  // from a "still working" answer to the next ask
        int maxAsks = kMaxAsks;                // asks of one job before it counts as failed
        int transferTimeoutMs = kTransferTimeoutMs;
    };
    static_assert(Timings::kPollIntervalMs == 3000, "the conversion is asked again every 3000 ms");
    static_assert(Timings::kMaxAsks == 200, "a conversion is given up after 200 asks (10 minutes)");

    explicit ZvDocNetworkHandle(QObject* parent = nullptr);
    ZvDocNetworkHandle(QObject* parent, const Timings& timings);

    // Conversion: `type` is the transform type, -1 for none.
    void fileTransfer(const QString& url, const QString& target, const QString& md5, int type);
    // A job map: "url", "target", "type", "md5", and optionally "source" (the source type, instead of
    // the one the address's extension gives); other keys travel with it to jobEnded.
    void addTransferJob(const QVariantMap& job);
    // The form body: keys sorted, keys and values percent-encoded, pairs joined by "&".
    static QByteArray getParams(const QHash<QString, QString>& params);
    // The source type the address's extension gives ("doc", "xls", "pdf", "png" or "ppt").
    static QString sourceTypeOf(const QString& url);
    bool isBusy() const { return m_busy; }
    int waitingJobs() const { return m_transferList.size(); }

    // Document API calls.
    void uploadFile(const QString& filePath, const QString& courseId);
    void uploadShareFile(const QString& filePath, const QString& courseId);
    void deleteFile(int fileId);
    void fileShareSelect(const QString& courseId);
    void fileSelect(const QString& courseId);
    void checkFile(const QString& md5);
    void saveResult(const QString& transferResult);
    void uploadRecorde(const QVariantMap& record);
    int fileId() const { return m_fileId; }

    static constexpr const char* kBoundary = "--------XP8Id6jo2QS4JX4hz9yp3zu0ye9mo6";

signals:
    void uploadFinished(bool result, QString error, QVariantMap info);
    void uploadShareFinished(bool result, QString error, QVariantMap info);
    void uploadProgress(qint64 bytesSent, qint64 bytesTotal);
    void convertPptRestult(QString docUrl, bool result, QStringList urlList, int type = 0);
    void fileListRestult(QVariantList list);
    void fileShareListRestult(QVariantList list);
    // Right before each convertPptRestult: the job as it was added, with the failure's text (the
    // service's "msg" or the network error; empty on success).
    void jobEnded(QVariantMap job, bool result, QStringList urlList, QString error);

public slots:
    void onUploadProgress(qint64 bytesSent, qint64 bytesTotal);
    void onFinished();
    void onShareFinished();
    void onDeleteFinished();
    void onFileSelectFinished();
    void onFileShareSelectFinished();
    void onFileTransferFinished();
    void onCheckFileFinished();
    void onTransferTimeout();
    void onSaveResult();
    void onRecordeResult();

private:
    void transferNext();
    void transfer(const QString& url, const QString& target, const QString& md5, int type);
    void endJob(bool result, const QStringList& pages, const QString& error);
    int resultType() const;
    void postJson(const QString& path, QJsonObject fields, const char* slot, bool logBody);
    void identityFields(QJsonObject& fields) const;
    void uploadMultipart(const QString& path, const QString& filePath, const QString& courseId, bool share);
    void multipartFinished(bool share);
    void selectFinished(int reportType, bool share);
    void plainFinished(int reportType);

    Timings m_timings;
    QString m_userToken;
    QString m_deviceUuid;
    QString m_url;
    QString m_target;
    qint32 m_transferType = -1;
    QString m_md5;
    QTimer m_timer;
    qint32 m_fileId = 0;
    QList<QVariantMap> m_transferList;
    QVariantMap m_job;  // the job under way
    bool m_busy = false;
    bool m_starting = false;
    int m_asks = 0;
};
