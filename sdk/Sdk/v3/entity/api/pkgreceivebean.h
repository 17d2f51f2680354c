#pragma once

#include <cstdint>
#include <string>

#include "Sdk/v3/entity/pkg.h"

namespace Json {
class Value;
}

namespace zuva {

// The package push: {"body": "<JSON text of {\"message\", \"type\"}>"}.
// A missing "body", a "body" that is not a string, or inner text that is not a JSON object
// leaves both fields at their defaults.
class PkgReceiveBean {
public:
    PkgReceiveBean() = default;
    explicit PkgReceiveBean(const std::string& body);
    // The push already parsed (a null value when the body was no JSON object).
    explicit PkgReceiveBean(const Json::Value& root);
    // Text given as a literal is read as the push text, not as a JSON string value.
    explicit PkgReceiveBean(const char* body) : PkgReceiveBean(std::string(body)) {}

    Pkg toPkg() const;

    std::string message;
    int64_t type = 0;
};

}  // namespace zuva
