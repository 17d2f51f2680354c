#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

#include "room/ppt/zvdocnetworkhandle.h"

class DocumentManager;

// Record states ("_DMP_state").
enum DocumentState {
    DocFromServer = 0,
    DocAdded = 1,
    DocUploading = 2,
    DocUploaded = 3,
    DocCreating = 4,
    DocCreated = 5,
    DocShown = 7,
    DocRemoving = 8,
};

// The document list behind DocumentManager: the records (string-keyed maps; the client's own keys
// start with "_DMP_"), the class's shared addresses, and the answers of the web API client and of
// the conversion client. Every signal goes out through the owning DocumentManager.
class DocumentManagerPrivate : public QObject {
    Q_OBJECT
public:
    DocumentManagerPrivate(DocumentManager* owner, const ZvDocNetworkHandle::Timings& timings);

    // Record access by index; an index outside the list reads as no record and writes nothing.
    QVariant value(int index, const QString& key) const;
    void setValue(int index, const QString& key, const QVariant& value);
    void setState(int index, int state);
    int indexOfUrl(const QString& docId) const;
    int indexOfLocalFile(const QString& path) const;
    int listSize() const { return m_records.size(); }
    QVariantMap record(int index) const;

    QString docH5Url(int index) const;
    QString docType(int index) const;
    int shareStatus(int index) const;
    void selectFileList();
    void createDoc(int index);

    // Page images and the converted forms.
    QVariantMap pageInfo(const QString& docId) const;
    QStringList docImgUrl(int index) const;
    QStringList docImgUrl(const QString& docId) const;
    QStringList getConverImgtResult(int index) const;
    QStringList getConvertResult(int index) const;
    void setConvertResult(int index, const QStringList& list);
    void setConvertImgResult(int index, const QStringList& list);
    void setDocH5Url(int index, const QString& url);
    void setDocImgUrl(int index, const QStringList& list);
    void setTitle(int index, const QString& title);
    ZvDocNetworkHandle* conversionClient() { return &m_network; }

    // An open asked for before the document's web address was listed waits for a listing that
    // names it; this forgets it.
    void cancelOpen();
    bool isOpenWaiting() const { return m_waitingOpen.has_value(); }

public slots:
    void add(QString filename, bool animation = false);
    void open(int index, bool animation = false);
    void openVideo(QString text1, QString text2);
    void remove(int index);
    void share(int index);
    void convert(int index);
    void makeThumList(QString docId);
    QVariantMap getPageInfo(QString docId) { return pageInfo(docId); }
    void onGetDocList(QString errorInfo, QVariantList list);
    void onDeleteResult(QString docUrl, QString error);
    void onCreateDoc(QString docUrl, int id, QString error);
    void onConvertPptRestult(QString docUrl, bool result, QStringList urlList, int type);

private:
    void onShareList(const QString& octId, const QVariantList& fileList);
    void onUploadProgress(const QString& path, qlonglong sent, qlonglong total);
    void onUploadFinished(const QString& path, const QString& url, const QString& md5);
    void onFileShared(const QString& fileUrl, bool result);
    int idOf(int index) const;
    void emitOpened(const QString& docId);
    // The waiting open's record in the list as it is now (the one with a web address first), -1 when
    // the list does not hold it; opens it, or gives up when its conversion failed.
    int indexOfWaitingOpen();
    void resolveWaitingOpen();

    // The list is replaced by every fetch, records and their commands with it: the open that waits
    // is kept here. A document still uploading is known by its local file until it has an address.
    struct WaitingOpen {
        QString docId;
        QString localPath;
        bool animation = false;
    };

    ZvDocNetworkHandle m_network;
    DocumentManager* q;
    QVariantList m_records;
    QStringList m_sharedUrls;
    qint32 m_lastSize = 0;
    std::optional<WaitingOpen> m_waitingOpen;
};

// Orders page-image addresses by the page number before ".jpg" (0 without one).
bool urlLessThan(const QString& a, const QString& b);
// Order items by their "priority" (0 when missing).
bool caseInsensitiveLessThan(const QVariantHash& a, const QVariantHash& b);
bool caseMediaLessThan(const QVariant& a, const QVariant& b);

// The process-wide credentials the document services are called with: the user token and the log-in
// id, both empty until set. Copies are handed out; safe from any thread.
QByteArray getUserToken();
QByteArray getLoginId();
// A token set here is also masked in every log line from then on.
void setUserToken(const QByteArray& token);
void setUserLoginId(const QByteArray& loginId);
