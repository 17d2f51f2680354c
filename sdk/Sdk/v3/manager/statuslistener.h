#pragma once

#include "Sdk/v3/entity/status.h"
#include "Sdk/zvexport.h"

namespace zuva {

// Room states added, changed and removed.
// Called on the SDK's threads. A callback must not block waiting for another thread: removing a
// listener waits until the deliveries in flight have ended, so a callback that waits for the
// thread removing it never returns, and that thread never does either.
class ZV_EXPORT StatusListener {
public:
    virtual ~StatusListener() {}
    virtual void onStatusAdded(const Status& status) = 0;
    // previous: the stored status before the change; current: after it.
    virtual void onStatusChanged(const Status& previous, const Status& current) = 0;
    // The stored status that was removed.
    virtual void onStatusDeleted(const Status& status) = 0;
};

}  // namespace zuva
