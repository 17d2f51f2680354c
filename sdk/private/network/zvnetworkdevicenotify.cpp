/*
 * Turns the observer's bare change signal into a connect or disconnect call on one listener,
 * asking for the status anew at each signal.
 */
#include "private/network/zvnetworkdevicenotify.h"

#include "private/mediasdkparts.h"
#include "private/zvmedialog.h"

namespace zuva {

ZvNetworkDeviceNotify* ZvNetworkDeviceNotify::getInstance() { return &MediaSdkParts::process().networkNotice(); }

ZvNetworkDeviceNotify::ZvNetworkDeviceNotify(std::unique_ptr<ZvNetworkImpl> observer) : impl(std::move(observer)) {
    if (!impl->init()) ZV_MEDIA_LOG("network notices unavailable: the routing socket cannot be watched");
}

ZvNetworkDeviceNotify::~ZvNetworkDeviceNotify() { impl.reset(); }

void ZvNetworkDeviceNotify::stop() {
    listener = nullptr;
    impl->stop();
}

void ZvNetworkDeviceNotify::addListener(ZvNetworkListener* newListener) {
    listener = newListener;
    impl->setCallback(this);
}

void ZvNetworkDeviceNotify::removeListener() { listener = nullptr; }

void ZvNetworkDeviceNotify::netChanged() {
    // Loaded once, so a removal after the check cannot make the pointer null; the listener must
    // outlive a call under way.
    ZvNetworkListener* current = listener.load();
    if (!current) return;
    if (impl->networkStatus() == -1)
        current->networkDisconnect();
    else
        current->networkConnect();
}

}  // namespace zuva
