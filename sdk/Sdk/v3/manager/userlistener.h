#pragma once

#include <string>

#include "Sdk/v3/entity/num.h"
#include "Sdk/v3/entity/user.h"
#include "Sdk/zvexport.h"

namespace zuva {

// Member events and the outcome of joining and leaving the room.
// Called on the SDK's threads. A callback must not block waiting for another thread: removing a
// listener waits until the deliveries in flight have ended, so a callback that waits for the
// thread removing it never returns, and that thread never does either.
class ZV_EXPORT UserListener {
public:
    virtual ~UserListener() = default;
    virtual void onUserOut(const User& /*user*/) {}
    virtual void onUserDisconnect(const User& /*user*/) {}
    virtual void onUserIn(const User& /*user*/) {}
    virtual void onUserChanged(const User& /*previous*/, const User& /*current*/) {}
    virtual void onUserNumChanged(const Num& /*num*/) {}
    virtual void onSelfDisconnect() {}
    virtual void onSelfConnect() {}
    virtual void onLoginResult(bool /*success*/, const std::string& /*message*/) {}
    virtual void onLoginEnd() {}
    virtual void onLogin() {}
    virtual void onLogout() {}
    virtual void onLeaveRoomResult(bool /*success*/) {}
    virtual void onLoginConnect() {}
};

}  // namespace zuva
