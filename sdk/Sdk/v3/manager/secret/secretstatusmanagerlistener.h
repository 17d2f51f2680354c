#pragma once

#include "Sdk/v3/entity/api/statusaddbean.h"
#include "Sdk/v3/entity/api/statusdeletebean.h"
#include "Sdk/v3/entity/api/statusupdatebean.h"

namespace zuva {

// What the signalling core and the user manager hand the room-state manager.
class SecretStatusManagerListener {
public:
    virtual void onSecretStatusAdd(const StatusAddBean& bean) = 0;
    virtual void onSecretStatusDelete(const StatusDeleteBean& bean) = 0;
    virtual void onSecretStatusChanged(const StatusUpdateBean& bean) = 0;
    // Forgets every stored status: called at the start of a join reply and when the room is left,
    // so the states of an earlier room or session do not linger.
    virtual void onClearStatus() {}

protected:
    ~SecretStatusManagerListener() = default;  // not deleted through this interface
};

}  // namespace zuva
