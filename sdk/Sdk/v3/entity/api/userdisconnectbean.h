#pragma once

#include <cstdint>
#include <string>

namespace zuva {

// A member's connection dropped.
// Read leniently: a member missing or of another JSON type keeps its default.
class UserDisconnectBean {
public:
    UserDisconnectBean() = default;
    explicit UserDisconnectBean(const std::string& body);

    std::string session_id;
};

}  // namespace zuva
