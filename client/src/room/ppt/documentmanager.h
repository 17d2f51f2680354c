#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "room/ppt/zvdocnetworkhandle.h"

class DocumentManagerPrivate;

// The classroom's list of course documents with the states a file passes through while it is
// uploaded, added to the library, shared, opened and removed. Operations take a list index unless
// they take a document id (the file's address).
class DocumentManager : public QObject {
    Q_OBJECT
public:
    // The process-wide list, made on first use with the conversion timings configure() gave.
    static DocumentManager* instance();
    // Before the first instance(): false once it exists.
    static bool configure(const ZvDocNetworkHandle::Timings& timings);

    explicit DocumentManager(QObject* parent = nullptr,
                             const ZvDocNetworkHandle::Timings& timings = ZvDocNetworkHandle::Timings());
    ~DocumentManager() override;

    int listSize() const;
    void select();
    void add(const QString& path, bool animation = false);
    // A document without a web address yet waits for a listing that names one (openWaiting), then
    // opens (docAdded, docOpened), or gives up when its conversion failed (openFailed).
    void open(int index, bool animation = false);
    // Forgets an open that waits.
    void cancelOpen();
    void remove(int index);
    void share(int index);
    int shareStatus(int index) const;
    QString docTitle(int index) const;
    QString docH5Url(int index) const;
    QString docType(int index) const;
    QString docUrl(int index) const;
    int getState(int index) const;
    int getStatusId(int index) const;
    int getUploaded(int index) const;
    int getUploadTotal(int index) const;
    // The local file of a record added since the client started; empty for the library's records.
    QString localPath(int index) const;
    // Whether the document opens with its animations (asked once its upload has finished).
    void setAnimation(int index, bool animation);
    bool animation(int index) const;
    QString getDocTitle(const QString& docId) const;
    QString getPageUrl(const QString& docId, int unused = 0) const;
    QStringList getThumbUrls(const QString& docId) const;
    void openVideo(const QString& text1, const QString& text2);
    QVariantMap getPageInfo(const QString& docId) const;
    void makeThumList(const QString& docId);

    DocumentManagerPrivate* privatePart() const { return d; }

signals:
    void listChanged();
    void stopTimerReady();
    void stateChanged(int index, int state);
    void docAdded(QString docId);
    void VideoAdded(QString, QString);
    void docOpened();
    void openWaiting(QString docId);
    void openFailed(QString docId);
    void thumbReady(QString docId, QStringList thumbList);

private:
    DocumentManagerPrivate* d;
};
