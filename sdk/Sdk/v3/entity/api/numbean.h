#pragma once

#include <cstdint>
#include <string>

#include "Sdk/v3/entity/num.h"

namespace Json {
class Value;
}

namespace zuva {

// The member count push.
// Read leniently: a member missing or of another JSON type keeps its default.
class NumBean {
public:
    NumBean() = default;
    explicit NumBean(const std::string& body);
    // The push already parsed (a null value when the body was no JSON object).
    explicit NumBean(const Json::Value& root);
    // Text given as a literal is read as the push text, not as a JSON string value.
    explicit NumBean(const char* body) : NumBean(std::string(body)) {}

    Num toNum() const;

    int64_t value = 0;
};

}  // namespace zuva
