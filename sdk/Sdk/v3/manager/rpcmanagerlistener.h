/*
 * Declares the abstract interface through which remote calls are sent, their stored list is read
 * or cleared, and snapshots are removed. Sends come as broadcast or as unicast to one receiver
 * session id, with separate Tcp variants, and the overloads taking a ReceiptListener let the
 * caller pass an object for the outcome of that one call. Listener registration and the two
 * snapshot lists have default bodies, while the rest must be implemented.
 */
#pragma once

#include <list>
#include <string>

#include "Sdk/v3/entity/rpc.h"
#include "Sdk/v3/manager/receiptlistener.h"
#include "Sdk/v3/manager/rpclistener.h"

namespace zuva {

// The remote-call manager as the facade and the other managers see it.
class RpcManagerListener {
public:
    virtual ~RpcManagerListener() = default;
    // Returned by value, so changing the returned list does not change what the manager stores.
    virtual std::list<Rpc> getRpcArr() const = 0;
    virtual void clearRpc() = 0;
    virtual void sendBroadcastRpc(const std::string& message, long long type, int delay) = 0;
    virtual void sendTcpBroadcastRpc(const std::string& message, long long type, int delay) = 0;
    virtual void sendBroadcastRpc(const std::string& message, long long type, int delay, ReceiptListener* receipt) = 0;
    virtual void sendBroadcastRpc(const std::string& message, const std::string& snapshotKey, long long type, int delay,
                                  ReceiptListener* receipt) = 0;
    virtual void sendTcpBroadcastRpc(const std::string& message, long long type, int delay,
                                     ReceiptListener* receipt) = 0;
    virtual void removeSnapshot(const std::string& snapshotKey, ReceiptListener* receipt) = 0;
    virtual void sendUnicastRpc(const std::string& message, long long type, int delay,
                                const std::string& receiverSessionId) = 0;
    virtual void sendTcpUnicastRpc(const std::string& message, long long type, int delay,
                                   const std::string& receiverSessionId) = 0;
    virtual void sendUnicastRpc(const std::string& message, long long type, int delay,
                                const std::string& receiverSessionId, ReceiptListener* receipt) = 0;
    virtual void sendUnicastSessionRpc(const std::string& message, long long type, int delay,
                                       const std::string& receiverSessionId, ReceiptListener* receipt) = 0;
    virtual void sendTcpUnicastRpc(const std::string& message, long long type, int delay,
                                   const std::string& receiverSessionId, ReceiptListener* receipt) = 0;
    // The three listener operations do nothing by default: an implementation that does not
    // override them accepts a listener and drops it silently.
    virtual void addListener(RpcListener* /*listener*/) {}
    virtual void removeListener(RpcListener* /*listener*/) {}
    virtual void clearListener() {}
    // Both snapshot lists are empty unless overridden, so an empty result can also mean that the
    // implementation keeps no such list.
    virtual std::list<std::string> getRemoveSnapList() { return {}; }
    virtual std::list<std::string> getAddSnapList() { return {}; }
};

}  // namespace zuva
