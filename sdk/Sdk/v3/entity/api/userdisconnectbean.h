#pragma once

#include <cstdint>
#include <string>

namespace Json {
class Value;
}

namespace zuva {

// A member's connection dropped.
// Read leniently: a member missing or of another JSON type keeps its default.
class UserDisconnectBean {
public:
    UserDisconnectBean() = default;
    explicit UserDisconnectBean(const std::string& body);
    // The push already parsed (a null value when the body was no JSON object).
    explicit UserDisconnectBean(const Json::Value& root);
    // Text given as a literal is read as the push text, not as a JSON string value.
    explicit UserDisconnectBean(const char* body) : UserDisconnectBean(std::string(body)) {}

    std::string session_id;
};

}  // namespace zuva
