#pragma once

#include <list>

#include "Sdk/v3/entity/api/streambean.h"
#include "Sdk/v3/entity/stream.h"

namespace zuva {

// What the signalling core, the user manager and the room-state manager hand the stream manager.
class SecretStreamManagerListener {
public:
    virtual void onSecretStreamCreate(const StreamBean& bean) = 0;
    virtual void onSecretStreamDestory(const StreamBean& bean) = 0;
    virtual void onSecretStreamChanged(const Stream& stream) = 0;
    virtual void onSecretStreamList(const std::list<StreamBean>& beans) = 0;
    virtual void onClearStream() = 0;
    virtual void onReconnect() = 0;

protected:
    ~SecretStreamManagerListener() = default;  // not deleted through this interface
};

}  // namespace zuva
