#pragma once

// The platform observer of the network: reachability changes reach its receiver as netChanged.

#include <atomic>
#include <memory>
#include <string>

#include "private/network/zvreachability.h"

class ZvCallback {
public:
    virtual ~ZvCallback() = default;
    virtual void netChanged() {}
    virtual void cameraChanged(bool /*connected*/, const std::string& /*uniqueId*/) {}
};

class ZvNetworkImpl {
public:
    ZvNetworkImpl();
    // Stops the reachability notifier and waits for a notice under way.
    virtual ~ZvNetworkImpl();
    ZvNetworkImpl(const ZvNetworkImpl&) = delete;
    ZvNetworkImpl& operator=(const ZvNetworkImpl&) = delete;

    // Starts watching the internet connection; false when the system refuses.
    bool init();
    // The receiver of netChanged (not owned; null: nobody).
    void setCallback(ZvCallback* receiver);
    // -1 not reachable, 0 reachable.
    virtual int networkStatus();
    void cameraChanged(bool /*connected*/, const std::string& /*uniqueId*/) {}
    // Stops the reachability notifier and waits for a notice under way; no notice after it.
    void stop();

private:
    std::atomic<ZvCallback*> callback{nullptr};
    std::unique_ptr<zuva::ZvReachability> reachability;
};
