/*
 * Gets the lists in three hops: a repeated timer until the engine is up, the device thread for the
 * listing, and the GUI thread for the result.
 */
#include "settings/devicelistreader.h"

#include <QPointer>
#include <QTimer>

#include "settings/devicesettings.h"
#include "wapper/zvmediawrapper.h"
#include "wapper/zvmediawrapperprivate.h"
#include "zvmediasdk.h"

void readDeviceListsWhenEngineIsUp(QObject* context, int engineCheckIntervalMs,
                                   std::function<void(std::unique_ptr<DeviceSettings>)> done) {
    ZvMediaWrapperPrivate* d = ZvMediaWrapper::instance()->privatePart();
    if (!zuva::ZvMediaSdk::getInstance()->isInitFinished()) {
        // The timer is tied to context, so destroying context ends the retries.
        QTimer::singleShot(engineCheckIntervalMs, context, [context, engineCheckIntervalMs, done] {
            readDeviceListsWhenEngineIsUp(context, engineCheckIntervalMs, done);
        });
        return;
    }
    // context may be destroyed while the device thread is listing; the guard then turns null,
    // which is tested on the GUI thread right before done is called.
    QPointer<QObject> guard(context);
    d->onDeviceThread([guard, d, done] {
        auto cameras = zuva::ZvMediaSdk::getCameraList();
        auto mics = zuva::ZvMediaSdk::getMicList();
        auto speakers = zuva::ZvMediaSdk::getSoundList();
        d->toGuiThread([guard, done, cameras, mics, speakers] {
            if (!guard) return;
            done(std::make_unique<DeviceSettings>(DeviceSettings::defaultPath(), cameras, mics, speakers));
        });
    });
}
