#pragma once

#include "Sdk/zvexport.h"

namespace zuva {

// The member count of the room.
class ZV_EXPORT Num {
public:
    long getValue() const { return value; }
    void setValue(long newValue) { value = newValue; }

private:
    long value = 0;
};

}  // namespace zuva
