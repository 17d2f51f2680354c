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
    // The push already parsed (a null value when the body was no JSON object).
    explicit ChatReceiveBean(const Json::Value& root);
    // Text given as a literal is read as the push text, not as a JSON string value.
    explicit ChatReceiveBean(const char* body) : ChatReceiveBean(std::string(body)) {}

    // A chat without its sender's record (the chat manager adds it).
    Chat toChat() const;
};

}  // namespace zuva
