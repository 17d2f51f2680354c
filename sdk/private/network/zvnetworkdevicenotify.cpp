#include "private/network/zvnetworkdevicenotify.h"

#include "private/zvmedialog.h"

namespace zuva {

namespace {
std::atomic<ZvNetworkDeviceNotify*> processNotify{nullptr};
}  // namespace

ZvNetworkDeviceNotify* ZvNetworkDeviceNotify::getInstance() {
    // Known to the exit hook only while it exists: one made after the hook's last registration is
    // destroyed, and so stopped, before the hook runs.
    static struct Holder {
        ZvNetworkDeviceNotify notify{std::make_unique<ZvNetworkImpl>()};
        Holder() { processNotify = &notify; }
        ~Holder() { processNotify = nullptr; }
    } holder;
    return &holder.notify;
}

ZvNetworkDeviceNotify* ZvNetworkDeviceNotify::existing() { return processNotify.load(); }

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
    ZvNetworkListener* current = listener.load();
    if (!current) return;
    if (impl->networkStatus() == -1)
        current->networkDisconnect();
    else
        current->networkConnect();
}

}  // namespace zuva
