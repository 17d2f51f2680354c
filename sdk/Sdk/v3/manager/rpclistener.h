#pragma once

#include <map>
#include <string>

#include "Sdk/v3/entity/rpc.h"
#include "Sdk/zvexport.h"

namespace zuva {

// Remote calls and the room's snapshot map (snapshot key -> remote call).
// Called on the SDK's threads. A callback must not block waiting for another thread: removing a
// listener waits until the deliveries in flight have ended, so a callback that waits for the
// thread removing it never returns, and that thread never does either.
class ZV_EXPORT RpcListener {
public:
    virtual ~RpcListener() = default;
    virtual void onRpcReceive(const Rpc& /*rpc*/) {}
    virtual void onSnapshotReceive(const std::map<std::string, Rpc>& /*snapshots*/) {}
};

}  // namespace zuva
