/*
 * Lets callers send chats, read the resolved ones and register listeners through virtual calls,
 * without depending on the class that does the work.
 */
#pragma once

#include <list>
#include <string>

#include "Sdk/v3/entity/chat.h"
#include "Sdk/v3/manager/chatlistener.h"
#include "Sdk/v3/manager/receiptlistener.h"

namespace zuva {

// The chat manager as the facade and the other managers see it.
class ChatManagerListener {
public:
    virtual ~ChatManagerListener() = default;
    virtual std::list<Chat> getChatArr() = 0;
    virtual void clearChatArr() = 0;
    virtual void sendBroadcastChat(const std::string& message) = 0;
    virtual void sendBroadcastChat(const std::string& message, ReceiptListener* receipt) = 0;
    virtual void sendUnicastChat(const std::string& message, const std::string& receiverSessionId) = 0;
    virtual void sendUnicastChat(const std::string& message, const std::string& receiverSessionId,
                                 ReceiptListener* receipt) = 0;
    // Registration is optional: a class that does not override these three accepts a listener and
    // drops it without any error.
    virtual void addListener(ChatListener* /*listener*/) {}
    virtual void removeListener(ChatListener* /*listener*/) {}
    virtual void clearListener() {}
};

}  // namespace zuva
