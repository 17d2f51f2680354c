#pragma once

#include <cstdint>
#include <string>

#include "Sdk/v3/entity/pkg.h"

namespace zuva {

// The package push: {"body": "<JSON text of {\"message\", \"type\"}>"}.
// A missing "body", a "body" that is not a string, or inner text that is not a JSON object
// leaves both fields at their defaults.
class PkgReceiveBean {
public:
    PkgReceiveBean() = default;
    explicit PkgReceiveBean(const std::string& body);

    Pkg toPkg() const;

    std::string message;
    int64_t type = 0;
};

}  // namespace zuva
