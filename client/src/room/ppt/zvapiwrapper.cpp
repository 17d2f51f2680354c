/*
 * Hands documents to the conversion queue of its own ZvDocNetworkHandle and reports each outcome
 * by signal. convertDocument packs address, source type and name into one job map; the handle
 * gives the same map back with jobEnded, and onJobEnded reads address and name from it. The shared
 * instance and its starting timings are guarded by one mutex.
 */
#include "room/ppt/zvapiwrapper.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

// The handle does not read this entry, only carries it, so no separate table of names is needed.
const char kFacadeNameKey[] = "zvApiWrapperName";

struct ZvApiWrapperSingleton {
    QMutex mutex;
    ZvDocNetworkHandle::Timings timings;
    ZvApiWrapper* instance = nullptr;
};

ZvApiWrapperSingleton& zvApiWrapperSingleton() {
    static ZvApiWrapperSingleton held;
    return held;
}

}  // namespace

ZvApiWrapper* ZvApiWrapper::instance() {
    ZvApiWrapperSingleton& s = zvApiWrapperSingleton();
    QMutexLocker lock(&s.mutex);
    // Lives until the process ends, like the other facades.
    if (!s.instance) s.instance = new ZvApiWrapper(nullptr, s.timings);
    return s.instance;
}

bool ZvApiWrapper::configure(const ZvDocNetworkHandle::Timings& timings) {
    ZvApiWrapperSingleton& s = zvApiWrapperSingleton();
    QMutexLocker lock(&s.mutex);
    if (s.instance) return false;
    s.timings = timings;
    return true;
}

ZvApiWrapper::ZvApiWrapper(QObject* parent) : ZvApiWrapper(parent, ZvDocNetworkHandle::Timings()) {}

ZvApiWrapper::ZvApiWrapper(QObject* parent, const ZvDocNetworkHandle::Timings& timings)
    : QObject(parent), m_handle(this, timings) {
    connect(&m_handle, &ZvDocNetworkHandle::jobEnded, this, &ZvApiWrapper::onJobEnded);
}

QString ZvApiWrapper::sourceTypeOfKind(int kind) {
    switch (kind) {
        case 2:
            return "doc";
        case 3:
            return "xls";
        case 4:
            return "pdf";
        default:
            return "ppt";
    }
}

// Type -1 keeps "transform_type" out of the request. The source is named here, so kind 3 is sent
// as "xls" whatever the address ends in, and the handle's picture shortcut does not apply.
void ZvApiWrapper::convertDocument(const QString& url, const QString& name, int kind) {
    m_handle.addTransferJob(QVariantMap{{"url", url},
                                        {"target", "jpg"},
                                        {"type", -1},
                                        {"md5", QString()},
                                        {"source", sourceTypeOfKind(kind)},
                                        {kFacadeNameKey, name}});
}

void ZvApiWrapper::onJobEnded(const QVariantMap& job, bool result, const QStringList& pages, const QString& error) {
    emit documentCovertResult(result, job.value("url").toString(), job.value(kFacadeNameKey).toString(),
                              result ? pages : QStringList(), error);
}
