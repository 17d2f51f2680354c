#pragma once

#include <string>

#include "Sdk/v3/entity/num.h"
#include "Sdk/v3/entity/user.h"
#include "Sdk/zvexport.h"

namespace zuva {

// Member events and the outcome of joining and leaving the room.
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
