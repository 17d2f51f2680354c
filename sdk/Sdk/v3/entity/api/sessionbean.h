#pragma once

#include <cstdint>
#include <string>

#include "Sdk/v3/entity/session.h"

namespace Json {
class Value;
}

namespace zuva {

// The session push: the server granted this client a session.
// Read leniently: a member missing or of another JSON type keeps its default.
class SessionBean {
public:
    SessionBean() = default;
    explicit SessionBean(const std::string& body);
    // The push already parsed (a null value when the body was no JSON object).
    explicit SessionBean(const Json::Value& root);
    // Text given as a literal is read as the push text, not as a JSON string value.
    explicit SessionBean(const char* body) : SessionBean(std::string(body)) {}

    // The public session: session id and token.
    Session toSession() const;

    std::string session_token;
    std::string session_id;
    std::string server_ip;
    int32_t server_port = 0;
    std::string client_id;
};

}  // namespace zuva
