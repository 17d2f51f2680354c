/*
 * Keeps the course documents as a list of key-value maps and takes a file through upload, library
 * entry, opening, sharing and removal. Requests leave through ApiWrapper and the network handle,
 * and their results return as signals. Indexes can shift in between, so a result finds its record
 * again by the file's address or, before there is one, by its local path. An open pressed before
 * the page address is known is held in m_waitingOpen and tried again after an upload ends or a
 * listing arrives. The owner's signals carry the changes to the views.
 */
#include "room/ppt/documentmanagerprivate.h"

#include <QDebug>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <algorithm>

#include "Sdk/v3/entity/api/conversionstatus.h"
#include "room/ppt/documentmanager.h"
#include "wapper/apiwrapper.h"
#include "zvlog/logredactor.h"

namespace {

// The "_DMP_" fields are written by this class. DocumentManager's getters spell several of these
// keys out as text, so a renamed key must change there too.
const char kRecordLocalPath[] = "_DMP_localPath";
const char kRecordCmd[] = "_DMP_cmd";
const char kRecordState[] = "_DMP_state";
const char kRecordSize[] = "_DMP_size";
const char kRecordSended[] = "_DMP_sended";
const char kRecordAnimation[] = "_DMP_animation";
const char kRecordShared[] = "_DMP_shared";
const char kRecordName[] = "courseware_name";
const char kRecordUrl[] = "courseware_url";
const char kRecordId[] = "courseware_id";
const char kRecordMd5[] = "file_md5";
const char kRecordChangeUrl[] = "change_url";
const char kRecordUrls[] = "urls";
const char kRecordChangeStatus[] = "change_status";
const int kDocumentListCount = 30;
// The values of "_DMP_shared", also returned by shareStatus(). A record without the field reads as
// 0, not shared.
const int kShareNone = 0;
const int kShareRunning = 1;
const int kShareDone = 2;

// "My plan+v1" becomes "My_plan_v1".
QString plainTitle(QString title) { return title.replace('+', '_').replace(' ', '_'); }

// A record's page number: the digits right before ".jpg" at the end, 0 without them.
int pageNumber(const QString& url) {
    // Only a lower-case ".jpg" at the very end counts: "p/12.jpg" gives 12, "p/12.jpg?x" gives 0.
    // Digits too large for an int give 0 as well.
    static const QRegularExpression number("(\\d+)\\.jpg$");
    const QRegularExpressionMatch match = number.match(url);
    if (!match.hasMatch()) return 0;
    bool ok = false;
    const int page = match.captured(1).toInt(&ok);
    return ok ? page : 0;
}

}  // namespace

// Orders pages by number, as plain text order would put "10.jpg" before "2.jpg". Addresses without
// a page number count as 0 and come first.
bool urlLessThan(const QString& a, const QString& b) { return pageNumber(a) < pageNumber(b); }

// Compares the "priority" numbers, not text; a missing one counts as 0.
bool caseInsensitiveLessThan(const QVariantHash& a, const QVariantHash& b) {
    return a.value("priority").toInt() < b.value("priority").toInt();
}

bool caseMediaLessThan(const QVariant& a, const QVariant& b) {
    return a.toMap().value("priority").toInt() < b.toMap().value("priority").toInt();
}

// The network handle is a member and so gets no parent: a parent would try to delete it a second
// time. The connections must stand before the first request, or its answer would be missed.
DocumentManagerPrivate::DocumentManagerPrivate(DocumentManager* owner, const ZvDocNetworkHandle::Timings& timings)
    : QObject(owner), m_network(nullptr, timings), q(owner) {
    ApiWrapper* api = ApiWrapper::instance();
    connect(api, &ApiWrapper::documentListReady, this, &DocumentManagerPrivate::onGetDocList);
    connect(api, &ApiWrapper::getFileShareList, this, &DocumentManagerPrivate::onShareList);
    connect(api, &ApiWrapper::uploadProgress, this, &DocumentManagerPrivate::onUploadProgress);
    connect(api, &ApiWrapper::uploadFinished, this, &DocumentManagerPrivate::onUploadFinished);
    connect(api, &ApiWrapper::fileShared, this, &DocumentManagerPrivate::onFileShared);
    connect(api, &ApiWrapper::documentAddFinished, this, &DocumentManagerPrivate::onCreateDoc);
    connect(&m_network, &ZvDocNetworkHandle::convertPptRestult, this, &DocumentManagerPrivate::onConvertPptRestult);
    connect(api, &ApiWrapper::documentRemoveFinished, this, &DocumentManagerPrivate::onDeleteResult);
}

// An index outside the list gives an empty map. Callers rely on this to pass on the -1 of a failed
// search without a check of their own.
QVariantMap DocumentManagerPrivate::record(int index) const {
    return index >= 0 && index < m_records.size() ? m_records.at(index).toMap() : QVariantMap();
}

QVariant DocumentManagerPrivate::value(int index, const QString& key) const { return record(index).value(key); }

// toMap() returns a copy, so the changed map has to be put back into the list. An index outside
// the list is ignored.
void DocumentManagerPrivate::setValue(int index, const QString& key, const QVariant& value) {
    if (index < 0 || index >= m_records.size()) return;
    QVariantMap map = m_records.at(index).toMap();
    map.insert(key, value);
    m_records[index] = map;
}

// The signal goes out even when no record has this index, so listeners must expect -1.
void DocumentManagerPrivate::setState(int index, int state) {
    setValue(index, kRecordState, state);
    emit q->stateChanged(index, state);
}

int DocumentManagerPrivate::indexOfUrl(const QString& docId) const {
    for (int i = 0; i < m_records.size(); ++i)
        if (m_records.at(i).toMap().value(kRecordUrl).toString() == docId) return i;
    return -1;
}

// The first match wins. add() puts new records at the front, so for a file added twice this is the
// newer one.
int DocumentManagerPrivate::indexOfLocalFile(const QString& path) const {
    for (int i = 0; i < m_records.size(); ++i)
        if (m_records.at(i).toMap().value(kRecordLocalPath).toString() == path) return i;
    return -1;
}

int DocumentManagerPrivate::idOf(int index) const {
    // The library's id arrives as a number or as decimal text.
    return value(index, kRecordId).toInt();
}

// The first entry of "change_url" is the web page; page images may follow it. An empty result is
// what open() and resolveWaitingOpen() take as not converted yet.
QString DocumentManagerPrivate::docH5Url(int index) const {
    const QStringList urls = getConvertResult(index);
    return urls.isEmpty() ? QString() : urls.first();
}

// Judges by the suffix of the address, or of the local path while there is no address: "Plan.DOCX"
// gives "doc". A name without a dot gives an empty type, and a suffix not listed here falls to
// "ppt".
QString DocumentManagerPrivate::docType(int index) const {
    QString source = value(index, kRecordUrl).toString();
    if (source.isEmpty()) source = value(index, kRecordLocalPath).toString();
    const int dot = source.lastIndexOf('.');
    if (dot < 0) return QString();
    const QString suffix = source.mid(dot + 1).toLower();
    if (suffix == "doc" || suffix == "docx") return "doc";
    if (suffix == "xls" || suffix == "xlsx") return "xls";
    if (suffix == "pdf") return "pdf";
    static const QStringList pictures{"jpg", "png", "jpeg", "bmp", "tiff"};
    if (pictures.contains(suffix)) return "img";
    return "ppt";
}

int DocumentManagerPrivate::shareStatus(int index) const {
    if (index < 0 || index >= m_records.size()) return kShareNone;
    const QString url = value(index, kRecordUrl).toString();
    // The class's share list outranks the record's own field, which a fresh listing replaces
    // together with the record.
    if (!url.isEmpty() && m_sharedUrls.contains(url)) return kShareDone;
    return value(index, kRecordShared).toInt();
}

// Two separate requests whose answers may come in either order. Passing this object as the asker
// lets onGetDocList() recognise its own reply.
void DocumentManagerPrivate::selectFileList() {
    ApiWrapper::instance()->callDocumentList(kDocumentListCount, this);
    ApiWrapper::instance()->callClientFileShareList(QString());
}

void DocumentManagerPrivate::onGetDocList(QString errorInfo, QVariantList list) {
    // Replies asked for by another page (the library) are theirs.
    QObject* asker = ApiWrapper::instance()->listAsker();
    if (asker && asker != this) return;
    if (!errorInfo.isEmpty()) {
        qWarning() << "document list not fetched:" << errorInfo << "- the list stays as it is";
        return;
    }
    // Uploads still under way are not yet in the library: they stay at the front, so their
    // remaining reports still find them.
    QVariantList records;
    for (const QVariant& held : qAsConst(m_records)) {
        const QVariantMap map = held.toMap();
        const int state = map.value(kRecordState).toInt();
        // A range test, so it depends on the order of the state values: a state added between
        // DocAdded and DocCreating would be kept here as well. The local path keeps the library's
        // own records from being carried over twice.
        if (state >= DocAdded && state <= DocCreating && !map.value(kRecordLocalPath).toString().isEmpty())
            records << held;
    }
    m_records = records + list;
    emit q->listChanged();
    // After the replacement, since the new records may now name the page an open waits for.
    resolveWaitingOpen();
}

void DocumentManagerPrivate::onShareList(const QString& octId, const QVariantList& fileList) {
    // A list for another class, or one arriving while no class is set, must not mark files as
    // shared here.
    if (octId.isEmpty() || octId != ApiWrapper::instance()->octId()) return;
    m_sharedUrls.clear();
    for (const QVariant& item : fileList) m_sharedUrls << item.toMap().value("file_url").toString();
    // The addresses are kept even so: shareStatus() reads them once records arrive. Only the
    // redraw is skipped.
    if (m_records.isEmpty()) return;
    qDebug() << "shared files:" << m_sharedUrls;
    emit q->listChanged();
}

// The new record takes index 0 and moves the others down by one. It is in the list before the
// upload starts, because the upload reports find it by its path. For "My plan.v2.pptx" the title
// becomes "My_plan.v2": only the last suffix is dropped.
void DocumentManagerPrivate::add(QString filename, bool animation) {
    const QFileInfo file(filename);
    QVariantMap map;
    map.insert(kRecordLocalPath, filename);
    map.insert(kRecordCmd, "add");
    map.insert(kRecordName, plainTitle(file.completeBaseName()));
    map.insert(kRecordSize, file.size());
    map.insert(kRecordAnimation, animation);
    m_records.prepend(map);
    emit q->listChanged();
    emit q->stopTimerReady();
    setState(0, DocAdded);
    ApiWrapper::instance()->uploadDocument(filename, QString(), false);
}

// The total is not needed: add() has stored the file's size already.
void DocumentManagerPrivate::onUploadProgress(const QString& path, qlonglong sent, qlonglong total) {
    Q_UNUSED(total)
    const int index = indexOfLocalFile(path);
    setValue(index, kRecordSended, sent);
    setState(index, DocUploading);
}

void DocumentManagerPrivate::onUploadFinished(const QString& path, const QString& url, const QString& md5) {
    const int index = indexOfLocalFile(path);
    if (index < 0) {
        // A file uploaded from elsewhere has no record here; listeners still hear of it, with
        // index -1.
        emit q->stateChanged(index, DocUploaded);
        return;
    }
    if (url.isEmpty() || md5.isEmpty()) {
        // The store refused the file: the item shows the failure and nothing is added to the library.
        qWarning() << "document upload failed:" << path;
        // Marking the record as a failed conversion lets resolveWaitingOpen(), called below, end
        // an open that waits for this file.
        setValue(index, kRecordChangeStatus, zuva::conversion::kConversionFailed);
        setState(index, DocFromServer);
        emit q->listChanged();
        resolveWaitingOpen();
        return;
    }
    setState(index, DocUploaded);
    // The address, checksum and size must be stored before createDoc(): it sends the address and
    // size, and onCreateDoc() later finds the record by that address.
    setValue(index, kRecordMd5, md5);
    setValue(index, kRecordUrl, url);
    m_lastSize = qint32(QFileInfo(path).size());
    createDoc(index);
    // An open that waits for this file knows it by its address from now on: the library's record
    // that replaces this one has no local file.
    resolveWaitingOpen();
}

void DocumentManagerPrivate::createDoc(int index) {
    ApiWrapper::instance()->callAddCourseware(value(index, kRecordName).toString(), value(index, kRecordUrl).toString(),
                                              0, 0, m_lastSize);
    setState(index, DocCreating);
}

// The answer to createDoc(). The id is kept because remove() and the saving of converted addresses
// send it. convert() then opens the document only if its page address is already known and an open
// was asked for.
void DocumentManagerPrivate::onCreateDoc(QString docUrl, int id, QString error) {
    const int index = indexOfUrl(docUrl);
    if (index < 0) {
        // Another page's library addition.
        emit q->stateChanged(index, DocCreated);
        return;
    }
    setState(index, DocCreated);
    setValue(index, kRecordId, QString::number(id));
    emit q->listChanged();
    if (error.isEmpty()) convert(index);
}

// Either opens at once or leaves a wait behind. A new open replaces an older wait, so at most one
// document is waiting.
void DocumentManagerPrivate::open(int index, bool animation) {
    setValue(index, kRecordCmd, "open");
    setValue(index, kRecordAnimation, animation);
    m_waitingOpen.reset();
    if (index >= 0 && index < m_records.size() && docH5Url(index).isEmpty()) {
        // Not converted yet (or not listed as converted): pressed now, it opens once a listing
        // names the page, instead of being lost with the record when the list is fetched again.
        m_waitingOpen =
            WaitingOpen{value(index, kRecordUrl).toString(), value(index, kRecordLocalPath).toString(), animation};
        qInfo() << "document open waits for its conversion:" << value(index, kRecordName).toString();
        emit q->openWaiting(m_waitingOpen->docId);
        // Tried at once, because the record may already carry a failed conversion, and then no
        // wait makes sense.
        resolveWaitingOpen();
        return;
    }
    convert(index);
}

void DocumentManagerPrivate::cancelOpen() {
    if (m_waitingOpen) qInfo() << "waiting document open given up:" << m_waitingOpen->docId;
    m_waitingOpen.reset();
}

// Call only while an open waits. For a file still uploading it searches by local path; once the
// record has an address, that becomes the key and is remembered. Returns -1 when the list holds no
// such record.
int DocumentManagerPrivate::indexOfWaitingOpen() {
    WaitingOpen& waiting = *m_waitingOpen;
    if (waiting.docId.isEmpty()) {
        const int local = waiting.localPath.isEmpty() ? -1 : indexOfLocalFile(waiting.localPath);
        waiting.docId = value(local, kRecordUrl).toString();
        if (waiting.docId.isEmpty()) return local;
    }
    // The library's record comes beside the uploaded one until the library has answered.
    int found = -1;
    for (int i = 0; i < m_records.size(); ++i) {
        if (value(i, kRecordUrl).toString() != waiting.docId) continue;
        // Two records can share the address. If the uploaded one at 0 has no page and the
        // library's at 3 has one, 3 is returned; with no page on either, the first match, 0.
        if (!docH5Url(i).isEmpty()) return i;
        if (found < 0) found = i;
    }
    return found;
}

// Opens the waiting document, gives it up, or leaves it waiting. Called after each change that can
// decide this: a new listing, the end of an upload, and open() itself.
void DocumentManagerPrivate::resolveWaitingOpen() {
    if (!m_waitingOpen) return;
    const int index = indexOfWaitingOpen();
    // Not in this list (a search, a list from before the library add): the wait goes on.
    if (index < 0) return;
    // The record may come fresh from a listing without these fields, and convert() opens only a
    // record marked "open".
    setValue(index, kRecordCmd, "open");
    setValue(index, kRecordAnimation, m_waitingOpen->animation);
    if (!docH5Url(index).isEmpty()) {
        convert(index);
        return;
    }
    // Neither a page nor a failure: the conversion is still running, so the wait stays.
    if (value(index, kRecordChangeStatus).toInt() != zuva::conversion::kConversionFailed) return;
    const QString docId = m_waitingOpen->docId;
    // Cleared before the signal, so a slot that opens another document does not lose its new wait.
    m_waitingOpen.reset();
    qWarning() << "document open given up: its conversion failed" << docId;
    emit q->openFailed(docId);
}

void DocumentManagerPrivate::emitOpened(const QString& docId) {
    // Cleared first for the same reason as in resolveWaitingOpen(): slots of the signals below may
    // start a new open.
    m_waitingOpen.reset();
    emit q->docAdded(docId);
    qDebug() << "open http:url1";
    emit q->docOpened();
}

// Starts no conversion itself: it acts on the page address already in the record. Without one
// nothing happens; with one the state becomes DocShown, and only a record last marked "open" is
// announced as opened.
void DocumentManagerPrivate::convert(int index) {
    const QString h5Url = docH5Url(index);
    qDebug() << "document page address:" << h5Url;
    if (h5Url.isEmpty()) return;
    setState(index, DocShown);
    if (value(index, kRecordCmd).toString() != "open") return;
    const QString docId = value(index, kRecordUrl).toString();
    qDebug() << "open" << docImgUrl(index);
    emitOpened(docId);
    qDebug() << "open http:url";
}

void DocumentManagerPrivate::openVideo(QString text1, QString text2) { emit q->VideoAdded(text1, text2); }

// The record stays in the list until onDeleteResult() reports success. The state is signalled
// before the index check, so listeners hear of a bad index too, while no request is sent for it.
void DocumentManagerPrivate::remove(int index) {
    const QString url = value(index, kRecordUrl).toString();
    setValue(index, kRecordCmd, "remove");
    setState(index, DocRemoving);
    if (index < 0 || index >= m_records.size()) return;
    ApiWrapper::instance()->callRemoveCourseware(url, QString::number(idOf(index)));
}

void DocumentManagerPrivate::onDeleteResult(QString docUrl, QString error) {
    if (!error.isEmpty()) return;
    // Searched by address, as the list may have changed since the request. The views are told even
    // if the record is already gone.
    const int index = indexOfUrl(docUrl);
    if (index >= 0) m_records.removeAt(index);
    emit q->listChanged();
}

void DocumentManagerPrivate::share(int index) {
    const QString url = value(index, kRecordUrl).toString();
    // Before its upload ends a file has no address, so there is nothing to share.
    if (url.isEmpty()) return;
    const int dot = url.lastIndexOf('.');
    setValue(index, kRecordShared, kShareRunning);
    emit q->listChanged();
    ApiWrapper::instance()->callClientFileShare(value(index, kRecordName).toString(), url,
                                                dot < 0 ? QString() : url.mid(dot + 1));
}

void DocumentManagerPrivate::onFileShared(const QString& fileUrl, bool result) {
    const int index = indexOfUrl(fileUrl);
    if (index < 0) return;
    // A refused share falls back to not shared, so it can be tried again.
    setValue(index, kRecordShared, result ? kShareDone : kShareNone);
    emit q->listChanged();
}

// Page images and converted forms.

QVariantMap DocumentManagerPrivate::pageInfo(const QString& docId) const {
    const int index = indexOfUrl(docId);
    if (index < 0) return QVariantMap();
    return {{"pageType", "document"},
            {"DocURL", value(index, kRecordUrl).toString()},
            {"H5URL", docH5Url(index)},
            {"DocName", value(index, kRecordName).toString()}};
}

QStringList DocumentManagerPrivate::docImgUrl(int index) const { return value(index, kRecordUrls).toStringList(); }

QStringList DocumentManagerPrivate::docImgUrl(const QString& docId) const { return docImgUrl(indexOfUrl(docId)); }

QStringList DocumentManagerPrivate::getConverImgtResult(int index) const { return docImgUrl(index); }

QStringList DocumentManagerPrivate::getConvertResult(int index) const {
    return value(index, kRecordChangeUrl).toStringList();
}

void DocumentManagerPrivate::setConvertResult(int index, const QStringList& list) {
    setValue(index, kRecordChangeUrl, list);
}

void DocumentManagerPrivate::setConvertImgResult(int index, const QStringList& list) {
    setValue(index, kRecordUrls, list);
}

// Replaces only the first entry: {"old", "1.jpg"} becomes {"new", "1.jpg"}, and the images behind
// it survive.
void DocumentManagerPrivate::setDocH5Url(int index, const QString& url) {
    QStringList urls = getConvertResult(index);
    if (urls.isEmpty()) {
        urls << url;
    } else {
        urls[0] = url;
    }
    qDebug() << "document page address" << index << url << urls;
    setValue(index, kRecordChangeUrl, urls);
}

void DocumentManagerPrivate::setDocImgUrl(int index, const QStringList& list) {
    qDebug() << "document page images" << index << list;
    // The save sends "change_url": the web address first, then the images, as the services read it;
    // the views read the images from "urls".
    setValue(index, kRecordChangeUrl, QStringList{docH5Url(index)} + list);
    setValue(index, kRecordUrls, list);
}

void DocumentManagerPrivate::setTitle(int index, const QString& title) {
    setValue(index, kRecordName, plainTitle(title));
}

// Answers at once from the stored images. Otherwise it asks for them, and thumbReady follows when
// onConvertPptRestult() receives a type 0 result.
void DocumentManagerPrivate::makeThumList(QString docId) {
    const int index = indexOfUrl(docId);
    QStringList images = docImgUrl(index);
    if (images.isEmpty()) {
        m_network.fileTransfer(docId, "jpg", value(index, kRecordMd5).toString(), -1);
        return;
    }
    // Sorts a copy; the record keeps its own order.
    std::sort(images.begin(), images.end(), urlLessThan);
    emit q->thumbReady(docId, images);
}

void DocumentManagerPrivate::onConvertPptRestult(QString docUrl, bool result, QStringList urlList, int type) {
    const int index = indexOfUrl(docUrl);
    qDebug() << "conversion result" << docUrl << result << urlList << type;
    if (index < 0) {
        // Nothing to store it in, and nothing to save it under.
        qWarning() << "conversion result for a document not in the list:" << docUrl;
        return;
    }
    const QString id = QString::number(idOf(index));
    // Type 0 brings page images, other types the web page. Failed images leave the record and its
    // state untouched.
    if (type == 0) {
        if (!result) return;
        std::sort(urlList.begin(), urlList.end(), urlLessThan);
        setDocImgUrl(index, urlList);
        // Must follow setDocImgUrl(): what is saved is read back from the record, with the web
        // address in front of the images.
        ApiWrapper::instance()->callSaveDocUrl(docUrl, id, getConvertResult(index));
        emit q->thumbReady(docUrl, urlList);
        return;
    }
    if (result) {
        setDocH5Url(index, urlList.value(0));
        ApiWrapper::instance()->callSaveDocUrl(docUrl, id, getConvertResult(index));
        // Announced only after the address is stored, so a slot that asks for the page address
        // gets the new one.
        if (value(index, kRecordCmd).toString() == "open") emitOpened(docUrl);
    }
    setState(index, DocShown);
}

// The credentials.

namespace {

// Shared by the whole process and apart from the document list. The getters return copies made
// under the lock, so a caller's value does not change when a new one is set.
struct DocumentCredentials {
    QMutex mutex;
    QByteArray userToken;
    QByteArray loginId;
};

DocumentCredentials& documentCredentials() {
    static DocumentCredentials held;
    return held;
}

}  // namespace

QByteArray getUserToken() {
    QMutexLocker lock(&documentCredentials().mutex);
    return documentCredentials().userToken;
}

QByteArray getLoginId() {
    QMutexLocker lock(&documentCredentials().mutex);
    return documentCredentials().loginId;
}

void setUserToken(const QByteArray& token) {
    // Registered before it is stored, so no getter can hand out a token the log redactor has not
    // been told of.
    LogRedactor::addSecret(QString::fromUtf8(token));
    QMutexLocker lock(&documentCredentials().mutex);
    documentCredentials().userToken = token;
}

void setUserLoginId(const QByteArray& loginId) {
    QMutexLocker lock(&documentCredentials().mutex);
    documentCredentials().loginId = loginId;
}
