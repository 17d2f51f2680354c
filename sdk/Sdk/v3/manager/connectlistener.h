#pragma once

#include "Sdk/zvexport.h"

namespace zuva {

// Signalling-session events. onSessionDisconnected is never raised.
// Called on the SDK's threads. A callback must not block waiting for another thread: removing a
// listener waits until the deliveries in flight have ended, so a callback that waits for the
// thread removing it never returns, and that thread never does either.
class ZV_EXPORT ConnectListener {
public:
    virtual ~ConnectListener() = default;
    virtual void onSessionDisconnected() {}
    virtual void onSessionConnected() {}
    virtual void onSessionFailed() {}
    virtual void onSessionOff() {}
    virtual void onSessionPackageLost() {}
    virtual void onServerArrChanged() {}
    virtual void onServerArrFinshed(int /*count*/) {}
};

}  // namespace zuva
