#pragma once

#include <string>

#include "Sdk/v3/entity/api/sessionbean.h"

namespace zuva {

// What the signalling core and the server selection hand the connect manager.
class SecretConnectManagerListener {
public:
    virtual void onConnectStatusChanged(int serverType, int status, const std::string& ip, int port) = 0;
    virtual void onConnectSuccess(int serverType, const SessionBean& session) = 0;
    virtual void onConnectPackageLost() {}
    virtual void onServerArrChanged() {}
    virtual void onSessionOff() {}
    virtual void onSessionFailed() {}
    virtual void onServerArrFinshed(int /*count*/) {}

protected:
    ~SecretConnectManagerListener() = default;  // not deleted through this interface
};

}  // namespace zuva
