#pragma once

#include <cstdint>
#include <string>

namespace Json {
class Value;
}

namespace zuva {

// The package indexes every indexed push carries (strings only; a number is not read).
// Read leniently: a member missing or of another JSON type keeps its default.
class BaseWirteBean {
public:
    BaseWirteBean() = default;
    explicit BaseWirteBean(const std::string& body);
    // The push already parsed (a null value when the body was no JSON object).
    explicit BaseWirteBean(const Json::Value& root);
    // Text given as a literal is read as the push text, not as a JSON string value.
    explicit BaseWirteBean(const char* body) : BaseWirteBean(std::string(body)) {}

    std::string last_index;
    std::string current_index;
};

}  // namespace zuva
