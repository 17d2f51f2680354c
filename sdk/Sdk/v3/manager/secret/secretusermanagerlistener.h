#pragma once

#include "Sdk/v3/entity/api/numbean.h"
#include "Sdk/v3/entity/api/userdisconnectbean.h"
#include "Sdk/v3/entity/api/userinbean.h"
#include "Sdk/v3/entity/api/useroutbean.h"
#include "Sdk/v3/entity/api/userupdatebean.h"

namespace zuva {

// What the signalling core and the connect manager hand the user manager.
class SecretUserManagerListener {
public:
    virtual void onSecretUserIn(const UserInBean& bean) = 0;
    virtual void onSecretUserOut(const UserOutBean& bean) = 0;
    virtual void onSecretUserChanged(const UserUpdateBean& bean) = 0;
    virtual void onSecretUserNumChanged(const NumBean& bean) = 0;
    virtual void onSecretUserDisconnect(const UserDisconnectBean& bean) = 0;
    virtual void onSecretSelfDisconnect() = 0;
    virtual void onSecretSelfConnect() = 0;
    virtual void onReconnect() = 0;

protected:
    ~SecretUserManagerListener() = default;  // not deleted through this interface
};

}  // namespace zuva
