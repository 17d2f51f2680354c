#pragma once

#include <cstdint>
#include <string>

#include "Sdk/v3/entity/num.h"

namespace zuva {

// The member count push.
// Read leniently: a member missing or of another JSON type keeps its default.
class NumBean {
public:
    NumBean() = default;
    explicit NumBean(const std::string& body);

    Num toNum() const;

    int64_t value = 0;
};

}  // namespace zuva
