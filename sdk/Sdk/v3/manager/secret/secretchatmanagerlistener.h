#pragma once

#include "Sdk/v3/entity/api/chatreceivebean.h"

namespace zuva {

// What the signalling core hands the chat manager.
class SecretChatManagerListener {
public:
    virtual void onSecretChatReceive(const ChatReceiveBean& bean) = 0;

protected:
    ~SecretChatManagerListener() = default;  // not deleted through this interface
};

}  // namespace zuva
