#pragma once

#include <map>
#include <string>

#include "Sdk/v3/entity/rpc.h"
#include "Sdk/zvexport.h"

namespace zuva {

// Remote calls and the room's snapshot map (snapshot key -> remote call).
class ZV_EXPORT RpcListener {
public:
    virtual ~RpcListener() = default;
    virtual void onRpcReceive(const Rpc& /*rpc*/) {}
    virtual void onSnapshotReceive(const std::map<std::string, Rpc>& /*snapshots*/) {}
};

}  // namespace zuva
