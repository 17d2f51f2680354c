#pragma once

#include <QByteArray>
#include <QHash>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

class QNetworkReply;

// Page names in page order: by the number before the first "." (a name that is no number counts 0).
bool caseDocInsensitiveLessThan(const QString& a, const QString& b);

// Uploads one local document to the object store by a signed PUT under a fresh object name and
// reports the object's bucket address; a failed attempt is tried once more through the store's second
// address with a new name. Also PUTs raw bytes to a given address.
class ZvUploadFile : public QObject {
    Q_OBJECT
public:
    struct Timings {
        static constexpr int kConvertPollMs = 3000;
        int convertPollMs = kConvertPollMs;
        int transferTimeoutMs = 30000;  // a PUT silent this long after its last byte fails
    };
    static_assert(Timings::kConvertPollMs == 3000, "the page conversion is asked every 3000 ms");

    explicit ZvUploadFile(QObject* parent = nullptr);
    ZvUploadFile(QObject* parent, const Timings& timings);
    ~ZvUploadFile() override;

    void setUrl(const QUrl& url) { m_url = url; }
    void setLocalFile(const QString& path);
    void setLocalPPT(const QString& path);
    bool isPPT() const { return m_isPPT; }
    bool isFile() const { return !m_isPPT; }
    // The first address template, and the swap of the two.
    QString getUrl() const;
    void changeUrl();

    // The signed upload of the local file; without a configured store it fails at once.
    void start();
    // The raw upload of `data` to `url`.
    void uploadTo(const QUrl& url, const QByteArray& data);
    void convertDoc(const QString&) {}
    void convert_new_file(const QString&) {}
    static QByteArray getParams(const QHash<QString, QString>& params);

    // "PUT\n\nimage/png\n<date>\n/<bucket>/<object name>" signed with the key secret, as
    // "OSS <key id>:<Base64 of the HMAC-SHA1>".
    static QString authorization(const QString& date, const QString& bucket, const QString& objectName,
                                 const QString& keyId, const QString& keySecret);
    // A template with the object name: "%1" replaced, or the name appended after a "/".
    static QString objectAddress(const QString& hostTemplate, const QString& objectName);

signals:
    void uploadProgress(qint64 bytesSent, qint64 bytesTotal);
    void uploadFailed(QString error);
    void convertFileRestult(bool result, QString errStr, QStringList fileList = QStringList());
    void uploadFileFinished(bool result, QString fileName, QString url);
    void convertFinished();

public slots:
    void onUploadProgress(qint64 bytesSent, qint64 bytesTotal);
    void onFinished();
    void onConvertPPTFinishedWrapper();
    void onConvertPPTFinished();
    void onConvertTimeout();
    void convertNewResult(bool result, const QString& url);

private:
    void sendSigned();
    void sendRaw();
    void failLater(const QString& error);

    QNetworkAccessManager m_manager;
    QUrl m_url;
    QString m_localFile;
    bool m_isPPT = false;
    QString m_remoteUrl;
    QStringList m_hostList;
    QTimer m_convertTimer;
    QByteArray m_data;
    bool m_isData = false;

    Timings m_timings;
    QString m_bucketTemplate;
    // Attempts left of the upload under way; start() and uploadTo() give it one per address.
    int m_attemptsLeft = 0;
    QPointer<QNetworkReply> m_convertReply;
};
