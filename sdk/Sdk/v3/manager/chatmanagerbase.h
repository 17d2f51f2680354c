#pragma once

#include <list>

#include "Sdk/v3/entity/chat.h"
#include "Sdk/v3/manager/chatlistener.h"
#include "Sdk/v3/manager/manager.h"

namespace zuva {

// The chat listeners and the chats that were resolved after their sender had to be fetched.
class ChatManagerBase : public Manager<ChatListener*> {
protected:
    ~ChatManagerBase() = default;

    std::list<Chat> chatArr;  // in the order they were resolved
};

}  // namespace zuva
