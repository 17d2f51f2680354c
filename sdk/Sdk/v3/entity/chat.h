#pragma once

#include <memory>
#include <string>

#include "Sdk/v3/entity/user.h"
#include "Sdk/zvexport.h"

namespace zuva {

class ChatPrivate;

// A chat message; the User part is the sender.
class ZV_EXPORT Chat : public User {
public:
    Chat();
    Chat(const User& sender);
    Chat(User&& sender);
    Chat(const Chat& other);
    Chat(Chat&& other);  // the sender part is copied, the message fields taken over
    Chat& operator=(const Chat& other);
    Chat& operator=(Chat&& other);
    Chat& operator=(const User& sender);  // replaces the sender part only
    Chat& operator=(User&& sender);
    ~Chat();

    std::string getSend_session_id() const;
    void setSend_session_id(const std::string& value);
    std::string getReceive_session_id() const;
    void setReceive_session_id(const std::string& value);
    std::string getMessage() const;
    void setMessage(const std::string& value);
    long long getAdd_time() const;
    void setAdd_time(long long value);

private:
    const ChatPrivate& data() const;
    ChatPrivate& data();

    std::unique_ptr<ChatPrivate> d;
};

}  // namespace zuva
