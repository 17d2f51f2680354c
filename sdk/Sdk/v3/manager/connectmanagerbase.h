#pragma once

#include <functional>
#include <mutex>

#include "Sdk/v3/entity/api/sessionbean.h"
#include "Sdk/v3/entity/api/subscribebean.h"
#include "Sdk/v3/manager/connectlistener.h"
#include "Sdk/v3/manager/connectmanagerlistener.h"
#include "Sdk/v3/manager/manager.h"
#include "Sdk/v3/manager/secret/secretconnectmanagerlistener.h"

namespace zuva {

// The application's ConnectListener objects, in the order they were added.
class ConnectListenerList : public Manager<ConnectListener*> {};

// What every connect manager keeps: the listeners, the current session and the subscribe body
// that is sent again on every reconnect. Listeners are called without any lock held.
class ConnectManagerBase : public ConnectManagerListener, public SecretConnectManagerListener {
public:
    // The subscribe body's fixed members.
    static constexpr const char* kSubscribeOs = "mac";
    static constexpr const char* kSubscribeDevice = "mac";
    static constexpr int kSubscribeSdk = 5;
    static constexpr int kSubscribeVersionCode = 7;

    ConnectManagerBase();
    ~ConnectManagerBase() override = default;

    void addListener(ConnectListener* listener) override;
    void removeListener(ConnectListener* listener) override;
    void clearListener() override;

protected:
    SessionBean getCurrentSession() const;
    void setCurrentSession(const SessionBean& session);
    void clearCurrentSession();

    SubscribeBean getSubscribe() const;
    void editSubscribe(const std::function<void(SubscribeBean&)>& edit);

    void raiseSessionConnected();
    void raiseSessionFailed();
    void raiseSessionOff();
    void raiseSessionPackageLost();
    void raiseServerArrChanged();
    void raiseServerArrFinshed(int count);

private:
    ConnectListenerList listeners;
    mutable std::mutex dataLock;  // guards currentSession and subscribe
    SessionBean currentSession;
    SubscribeBean subscribe;
};

}  // namespace zuva
