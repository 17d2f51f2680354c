#pragma once

#include <cstdint>
#include <string>

#include "Sdk/v3/entity/chat.h"

namespace zuva {

// A chat message push.
// Read leniently: a member missing or of another JSON type keeps its default.
class ChatReceiveBean {
public:
    ChatReceiveBean() = default;
    explicit ChatReceiveBean(const std::string& body);

    // A chat without its sender's record (the chat manager adds it).
    Chat toChat() const;

    std::string send_session_id;
    std::string receive_session_id;
    int64_t add_time = 0;
    std::string message;
};

}  // namespace zuva
