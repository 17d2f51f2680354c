#pragma once

#include "Sdk/v3/entity/log.h"
#include "Sdk/zvexport.h"

namespace zuva {

// Receives every diagnostic line of the SDK, on the thread that wrote it. Lines written on
// several threads may arrive concurrently, so an implementation guards its own state.
// Called on the SDK's threads. A callback must not block waiting for another thread: removing a
// listener waits until the deliveries in flight have ended, so a callback that waits for the
// thread removing it never returns, and that thread never does either.
class ZV_EXPORT LogListener {
public:
    virtual ~LogListener() = default;
    virtual void onLogRecv(const Log& log) = 0;
};

}  // namespace zuva
