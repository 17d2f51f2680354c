#pragma once

#include "Sdk/v3/entity/pkg.h"
#include "Sdk/zvexport.h"

namespace zuva {

// Application packages from other members.
// Called on the SDK's threads. A callback must not block waiting for another thread: removing a
// listener waits until the deliveries in flight have ended, so a callback that waits for the
// thread removing it never returns, and that thread never does either.
class ZV_EXPORT PkgListener {
public:
    virtual ~PkgListener() = default;
    virtual void onPkgReceive(const Pkg& /*pkg*/) {}
};

}  // namespace zuva
