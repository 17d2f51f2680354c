/*
 * Gives the classroom one shared document list and forwards its operations to
 * DocumentManagerPrivate, which holds the records and does the work. The conversion timings must
 * be set through configure() before instance() first builds the list, because they are handed over
 * at construction. Both take the same mutex, so the two cannot overlap. Getters read single fields
 * of a record and turn a missing one into an empty or zero value.
 */
#include "room/ppt/documentmanager.h"

#include <QMutex>
#include <QMutexLocker>

#include "room/ppt/documentmanagerprivate.h"

namespace {

// What configure() and instance() share, guarded by the mutex. Without a configure() call the
// timings keep their defaults.
struct DocumentManagerSingleton {
    QMutex mutex;
    ZvDocNetworkHandle::Timings timings;
    DocumentManager* instance = nullptr;
};

// A function-local static is built on the first call, and C++ makes that safe between threads, so
// the mutex exists before anyone locks it.
DocumentManagerSingleton& documentManagerSingleton() {
    static DocumentManagerSingleton held;
    return held;
}

}  // namespace

// The lock is held while the list is constructed, and the mutex is not recursive: nothing run by
// that constructor may call instance() or configure().
DocumentManager* DocumentManager::instance() {
    DocumentManagerSingleton& s = documentManagerSingleton();
    QMutexLocker lock(&s.mutex);
    // Lives until the process ends: the classroom, its dialogs and the view model share it.
    if (!s.instance) s.instance = new DocumentManager(nullptr, s.timings);
    return s.instance;
}

bool DocumentManager::configure(const ZvDocNetworkHandle::Timings& timings) {
    DocumentManagerSingleton& s = documentManagerSingleton();
    QMutexLocker lock(&s.mutex);
    // The existing list already took its timings, so new ones would reach nobody.
    if (s.instance) return false;
    s.timings = timings;
    return true;
}

DocumentManager::DocumentManager(QObject* parent, const ZvDocNetworkHandle::Timings& timings)
    : QObject(parent), d(new DocumentManagerPrivate(this, timings)) {}

// Nothing to delete by hand: the private part is a QObject child of this object and goes with it.
DocumentManager::~DocumentManager() = default;

int DocumentManager::listSize() const { return d->listSize(); }
void DocumentManager::select() { d->selectFileList(); }
void DocumentManager::add(const QString& path, bool animation) { d->add(path, animation); }
void DocumentManager::open(int index, bool animation) { d->open(index, animation); }
void DocumentManager::cancelOpen() { d->cancelOpen(); }
void DocumentManager::remove(int index) { d->remove(index); }
void DocumentManager::share(int index) { d->share(index); }
int DocumentManager::shareStatus(int index) const { return d->shareStatus(index); }
// The keys written out here must match the kRecord constants in documentmanagerprivate.cpp. An
// index outside the list yields an invalid QVariant, hence "", 0 or false.
QString DocumentManager::docTitle(int index) const { return d->value(index, "courseware_name").toString(); }
QString DocumentManager::docH5Url(int index) const { return d->docH5Url(index); }
QString DocumentManager::docType(int index) const { return d->docType(index); }
QString DocumentManager::docUrl(int index) const { return d->value(index, "courseware_url").toString(); }
int DocumentManager::getState(int index) const { return d->value(index, "_DMP_state").toInt(); }
int DocumentManager::getStatusId(int index) const { return d->value(index, "change_status").toInt(); }
int DocumentManager::getUploaded(int index) const { return d->value(index, "_DMP_sended").toInt(); }
int DocumentManager::getUploadTotal(int index) const { return d->value(index, "_DMP_size").toInt(); }
QString DocumentManager::localPath(int index) const { return d->value(index, "_DMP_localPath").toString(); }
void DocumentManager::setAnimation(int index, bool animation) { d->setValue(index, "_DMP_animation", animation); }
bool DocumentManager::animation(int index) const { return d->value(index, "_DMP_animation").toBool(); }

// An unknown id gives index -1, which docTitle() answers with an empty string.
QString DocumentManager::getDocTitle(const QString& docId) const { return docTitle(d->indexOfUrl(docId)); }

QString DocumentManager::getPageUrl(const QString& docId, int unused) const {
    Q_UNUSED(unused)
    return docH5Url(d->indexOfUrl(docId));
}

QStringList DocumentManager::getThumbUrls(const QString& docId) const { return d->docImgUrl(docId); }
void DocumentManager::openVideo(const QString& text1, const QString& text2) { d->openVideo(text1, text2); }
QVariantMap DocumentManager::getPageInfo(const QString& docId) const { return d->pageInfo(docId); }
void DocumentManager::makeThumList(const QString& docId) { d->makeThumList(docId); }
