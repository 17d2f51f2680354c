#pragma once

#include <string>

#include "Sdk/v3/entity/api/messagereceivebean.h"
#include "Sdk/v3/entity/chat.h"

namespace zuva {

// A chat message push.
// Read leniently: a member missing or of another JSON type keeps its default.
class ChatReceiveBean : public MessageReceiveBean {
public:
    ChatReceiveBean() = default;
    explicit ChatReceiveBean(const std::string& body);

    // A chat without its sender's record (the chat manager adds it).
    Chat toChat() const;
};

}  // namespace zuva
