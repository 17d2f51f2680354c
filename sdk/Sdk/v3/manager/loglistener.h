#pragma once

#include "Sdk/v3/entity/log.h"
#include "Sdk/zvexport.h"

namespace zuva {

// Receives every diagnostic line of the SDK, on the thread that wrote it. Lines written on
// several threads may arrive concurrently, so an implementation guards its own state.
class ZV_EXPORT LogListener {
public:
    virtual ~LogListener() = default;
    virtual void onLogRecv(const Log& log) = 0;
};

}  // namespace zuva
