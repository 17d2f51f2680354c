#pragma once

#include <cstdint>
#include <string>

#include "Sdk/v3/entity/user.h"

namespace Json {
class Value;
}

namespace zuva {

// A member changed its profile.
// Read leniently: a member missing or of another JSON type keeps its default.
class UserUpdateBean {
public:
    UserUpdateBean() = default;
    explicit UserUpdateBean(const std::string& body);
    // The push already parsed (a null value when the body was no JSON object).
    explicit UserUpdateBean(const Json::Value& root);
    // Text given as a literal is read as the push text, not as a JSON string value.
    explicit UserUpdateBean(const char* body) : UserUpdateBean(std::string(body)) {}

    // A user with only the session id and the profile text.
    User toUser() const;

    std::string session_id;
    std::string user_extend;
};

}  // namespace zuva
