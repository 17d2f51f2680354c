#pragma once

#include "Sdk/zvexport.h"

namespace zuva {

// Signalling-session events. onSessionDisconnected is never raised.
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
