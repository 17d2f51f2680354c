#pragma once

#include <map>
#include <string>

#include "Sdk/v3/entity/api/rpcreceivebean.h"
#include "Sdk/v3/entity/rpc.h"

namespace zuva {

// What the signalling core and the user manager hand the remote-call manager.
class SecretRpcManagerListener {
public:
    virtual void onSecretRpcReceive(const RpcReceiveBean& bean) = 0;
    virtual void onSnapshotReceive(const std::map<std::string, Rpc>& /*snapshots*/) {}
    virtual void onReconnect() = 0;

protected:
    ~SecretRpcManagerListener() = default;  // not deleted through this interface
};

}  // namespace zuva
