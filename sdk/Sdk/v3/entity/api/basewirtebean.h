#pragma once

#include <cstdint>
#include <string>

namespace zuva {

// The package indexes every indexed push carries (strings only; a number is not read).
// Read leniently: a member missing or of another JSON type keeps its default.
class BaseWirteBean {
public:
    BaseWirteBean() = default;
    explicit BaseWirteBean(const std::string& body);

    std::string last_index;
    std::string current_index;
};

}  // namespace zuva
