/*
 * Stores a chat message as a User base for the sender plus a ChatPrivate block for the message
 * fields. The accessors go through data(), which covers the state after a move, when d is null:
 * reads then see shared defaults, and the first write makes a new block.
 */
#include "Sdk/v3/entity/chat.h"

namespace zuva {

class ChatPrivate {
public:
    std::string sendSessionId;
    std::string receiveSessionId;
    std::string message;
    long long addTime = 0;
};

Chat::Chat() : d(new ChatPrivate) {}
Chat::Chat(const User& sender) : User(sender), d(new ChatPrivate) {}
Chat::Chat(User&& sender) : User(std::move(sender)), d(new ChatPrivate) {}
Chat::Chat(const Chat& other) : User(other), d(new ChatPrivate(other.data())) {}
// The cast to const User& makes this a copy, so the source keeps its sender but loses its message
// fields.
Chat::Chat(Chat&& other) : User(static_cast<const User&>(other)), d(std::move(other.d)) {}
// Defined here because unique_ptr needs the complete ChatPrivate to delete it.
Chat::~Chat() = default;

Chat& Chat::operator=(const Chat& other) {
    if (this != &other) {
        User::operator=(static_cast<const User&>(other));
        // The copy is made before the old block is freed; if it throws, the old message stays but
        // the sender is already replaced.
        d.reset(new ChatPrivate(other.data()));
    }
    return *this;
}

Chat& Chat::operator=(Chat&& other) {
    if (this != &other) {
        User::operator=(static_cast<const User&>(other));
        d = std::move(other.d);
    }
    return *this;
}

Chat& Chat::operator=(const User& sender) {
    User::operator=(sender);
    return *this;
}

Chat& Chat::operator=(User&& sender) {
    User::operator=(std::move(sender));
    return *this;
}

const ChatPrivate& Chat::data() const {
    static const ChatPrivate defaults;
    return d ? *d : defaults;
}

ChatPrivate& Chat::data() {
    if (!d) d.reset(new ChatPrivate);
    return *d;
}

std::string Chat::getSend_session_id() const { return data().sendSessionId; }
void Chat::setSend_session_id(const std::string& value) { data().sendSessionId = value; }
std::string Chat::getReceive_session_id() const { return data().receiveSessionId; }
void Chat::setReceive_session_id(const std::string& value) { data().receiveSessionId = value; }
std::string Chat::getMessage() const { return data().message; }
void Chat::setMessage(const std::string& value) { data().message = value; }
long long Chat::getAdd_time() const { return data().addTime; }
void Chat::setAdd_time(long long value) { data().addTime = value; }

}  // namespace zuva
