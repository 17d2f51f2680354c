#pragma once

#include <cstdint>
#include <string>

namespace zuva {

// A room state changed its payload.
// Read leniently: a member missing or of another JSON type keeps its default.
class StatusUpdateBean {
public:
    StatusUpdateBean() = default;
    explicit StatusUpdateBean(const std::string& body);

    std::string status_id;
    std::string status_extend;
};

}  // namespace zuva
