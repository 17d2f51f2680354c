#pragma once

#include <cstdint>
#include <string>

namespace zuva {

// A member left the room.
// Read leniently: a member missing or of another JSON type keeps its default.
class UserOutBean {
public:
    UserOutBean() = default;
    explicit UserOutBean(const std::string& body);

    std::string session_id;
};

}  // namespace zuva
