#pragma once

#include <cstdint>
#include <string>

#include "Sdk/v3/entity/user.h"

namespace Json {
class Value;
}

namespace zuva {

// A member joined (also each entry of a member list).
// Read leniently: a member missing or of another JSON type keeps its default.
class UserInBean {
public:
    UserInBean() = default;
    explicit UserInBean(const std::string& body);
    // The push already parsed (a null value when the body was no JSON object).
    explicit UserInBean(const Json::Value& root);
    // Text given as a literal is read as the push text, not as a JSON string value.
    explicit UserInBean(const char* body) : UserInBean(std::string(body)) {}

    User toUser() const;

    std::string room_sdk_id;
    std::string session_id;
    std::string session_extend;
    std::string user_extend;
};

}  // namespace zuva
