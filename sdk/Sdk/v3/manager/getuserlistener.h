#pragma once

#include "Sdk/v3/entity/user.h"

namespace zuva {

// Told by the user manager when a member it fetched on request has arrived.
class GetUserListener {
public:
    virtual void onGetUser(const User& user) = 0;

protected:
    ~GetUserListener() = default;  // not deleted through this interface
};

}  // namespace zuva
