/*
 * Abstract interface through which callers start, end and query a connection without depending on
 * the class that implements it. The receipt passed to connect() belongs to that one call, whereas
 * added listeners stay registered across connects.
 */
#pragma once

#include <list>
#include <string>

#include "Sdk/v3/entity/session.h"
#include "Sdk/v3/manager/connectlistener.h"
#include "Sdk/v3/manager/receiptlistener.h"

namespace zuva {

// The connect manager as the facade and the other managers see it.
class ConnectManagerListener {
public:
    virtual ~ConnectManagerListener() = default;
    virtual bool isConnect() = 0;
    virtual bool isConnecting() = 0;
    virtual void connect(const std::string& userId, const std::string& sessionExtend, ReceiptListener* receipt) = 0;
    virtual void disconnect() = 0;
    virtual void reconnectTcp() = 0;
    virtual bool checkHttp(const std::string& reply, const std::string& sessionValue) = 0;
    virtual void reconnectSignalTcp() = 0;
    virtual void reGetServer() = 0;
    virtual void setNetworkIsConnect(bool connected) = 0;
    virtual bool networkIsConnected() = 0;
    virtual Session getSession() = 0;
    // The three listener methods default to doing nothing, so an implementation without listeners
    // need not define them; ConnectManagerBase overrides them all.
    virtual void addListener(ConnectListener* /*listener*/) {}
    virtual void removeListener(ConnectListener* /*listener*/) {}
    virtual void clearListener() {}
    virtual std::list<std::string> getServerArr() const = 0;
    virtual void setServer(std::string server) = 0;
};

}  // namespace zuva
