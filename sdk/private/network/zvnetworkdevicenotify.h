#pragma once

// Network notices for the media SDK: the machine lost or regained its way to the internet.

#include <atomic>
#include <memory>

#include "private/network/zvnetworkimpl.h"

namespace zuva {

class ZvNetworkListener {
public:
    virtual ~ZvNetworkListener() = default;
    virtual void networkDisconnect() = 0;
    virtual void networkConnect() = 0;
};

class ZvNetworkDeviceNotify : public ZvCallback {
public:
    // The notice object of the process, one of the media SDK's parts, watching from its creation on.
    static ZvNetworkDeviceNotify* getInstance();

    // Starts `observer` (init); the observer calls netChanged once a listener is added.
    explicit ZvNetworkDeviceNotify(std::unique_ptr<ZvNetworkImpl> observer);
    // Stops the observer first, so no notice arrives while the rest goes.
    ~ZvNetworkDeviceNotify() override;
    // Ends the network notices for good (the media SDK's shut-down): the notifier thread is joined.
    void stop();
    ZvNetworkDeviceNotify(const ZvNetworkDeviceNotify&) = delete;
    ZvNetworkDeviceNotify& operator=(const ZvNetworkDeviceNotify&) = delete;

    // One listener, not owned.
    void addListener(ZvNetworkListener* listener);
    void removeListener();
    // Always true: the state is told only through the listener.
    bool isConnected() const { return true; }

    // Asks the observer for the status: -1 is networkDisconnect, anything else networkConnect.
    void netChanged() override;

private:
    std::unique_ptr<ZvNetworkImpl> impl;
    std::atomic<ZvNetworkListener*> listener{nullptr};
};

}  // namespace zuva
