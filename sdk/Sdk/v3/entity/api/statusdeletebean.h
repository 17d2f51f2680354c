#pragma once

#include <cstdint>
#include <string>

#include "Sdk/v3/entity/status.h"

namespace Json {
class Value;
}

namespace zuva {

// A room state was removed.
// Read leniently: a member missing or of another JSON type keeps its default.
class StatusDeleteBean {
public:
    StatusDeleteBean() = default;
    explicit StatusDeleteBean(const std::string& body);
    // The push already parsed (a null value when the body was no JSON object).
    explicit StatusDeleteBean(const Json::Value& root);
    // Text given as a literal is read as the push text, not as a JSON string value.
    explicit StatusDeleteBean(const char* body) : StatusDeleteBean(std::string(body)) {}

    // A status with only the status id and tag.
    Status toStatus() const;

    std::string status_id;
    std::string tag;
};

}  // namespace zuva
