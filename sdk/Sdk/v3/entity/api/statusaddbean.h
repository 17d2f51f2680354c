#pragma once

#include <cstdint>
#include <string>

#include "Sdk/v3/entity/status.h"

namespace Json {
class Value;
}

namespace zuva {

// A room state was added (also each element of a join reply's status map).
// Read leniently: a member missing or of another JSON type keeps its default.
class StatusAddBean {
public:
    StatusAddBean() = default;
    explicit StatusAddBean(const std::string& body);
    // The push already parsed (a null value when the body was no JSON object).
    explicit StatusAddBean(const Json::Value& root);
    // Text given as a literal is read as the push text, not as a JSON string value.
    explicit StatusAddBean(const char* body) : StatusAddBean(std::string(body)) {}

    Status toStatus() const;

    std::string session_id;
    std::string status_id;
    std::string tag;
    std::string status_extend;
};

}  // namespace zuva
