#pragma once

#include <cstdint>
#include <string>

namespace Json {
class Value;
}

namespace zuva {

// A room state changed its payload.
// Read leniently: a member missing or of another JSON type keeps its default.
class StatusUpdateBean {
public:
    StatusUpdateBean() = default;
    explicit StatusUpdateBean(const std::string& body);
    // The push already parsed (a null value when the body was no JSON object).
    explicit StatusUpdateBean(const Json::Value& root);
    // Text given as a literal is read as the push text, not as a JSON string value.
    explicit StatusUpdateBean(const char* body) : StatusUpdateBean(std::string(body)) {}

    std::string status_id;
    std::string status_extend;
};

}  // namespace zuva
