/*
 * Declares the interface for sending packages over HTTP or as packets and for registering the
 * listeners of received ones. An implementation must supply the four sends, while the listener
 * calls and clear() do nothing unless overridden.
 */
#pragma once

#include <string>

#include "Sdk/v3/manager/pkglistener.h"
#include "Sdk/v3/manager/receiptlistener.h"

namespace zuva {

// The package manager as the facade and the other managers see it.
class PkgManagerListener {
public:
    // Virtual, so an implementation can be deleted through this interface.
    virtual ~PkgManagerListener() = default;
    virtual void sendBroadcastPkg(const std::string& message, long long type, ReceiptListener* receipt) = 0;
    virtual void sendTcpBroadcastPkg(const std::string& message, long long type, ReceiptListener* receipt) = 0;
    virtual void sendUnicastPkg(const std::string& message, long long type, const std::string& receiverSessionId,
                                ReceiptListener* receipt) = 0;
    virtual void sendTcpUnicastPkg(const std::string& message, long long type, const std::string& receiverSessionId,
                                   ReceiptListener* receipt) = 0;
    virtual void addListener(PkgListener* /*listener*/) {}
    virtual void removeListener(PkgListener* /*listener*/) {}
    virtual void clearListener() {}
    virtual void clear() {}
};

}  // namespace zuva
