#pragma once

#include <cstdint>
#include <string>

namespace Json {
class Value;
}

namespace zuva {

// A member left the room.
// Read leniently: a member missing or of another JSON type keeps its default.
class UserOutBean {
public:
    UserOutBean() = default;
    explicit UserOutBean(const std::string& body);
    // The push already parsed (a null value when the body was no JSON object).
    explicit UserOutBean(const Json::Value& root);
    // Text given as a literal is read as the push text, not as a JSON string value.
    explicit UserOutBean(const char* body) : UserOutBean(std::string(body)) {}

    std::string session_id;
};

}  // namespace zuva
