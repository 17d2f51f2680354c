/*
 * Holds the state shared by connect managers and passes session events on to the listeners. The
 * session and the subscribe body sit behind one mutex and are handed out as copies, so a caller
 * never holds a reference that another thread could change. The raise methods take no part in that
 * locking.
 */
#include "Sdk/v3/manager/connectmanagerbase.h"

namespace zuva {

ConnectManagerBase::ConnectManagerBase() {
    subscribe.os = kSubscribeOs;
    subscribe.device = kSubscribeDevice;
    subscribe.sdk = kSubscribeSdk;
    subscribe.version_code = kSubscribeVersionCode;
}

void ConnectManagerBase::addListener(ConnectListener* listener) { listeners.addListener(listener); }

void ConnectManagerBase::removeListener(ConnectListener* listener) { listeners.removeListener(listener); }

void ConnectManagerBase::clearListener() { listeners.clearListener(); }

// The copy may be outdated once the lock is released, so a get followed by a set is not one atomic
// step.
SessionBean ConnectManagerBase::getCurrentSession() const {
    std::lock_guard<std::mutex> lock(dataLock);
    return currentSession;
}

void ConnectManagerBase::setCurrentSession(const SessionBean& session) {
    std::lock_guard<std::mutex> lock(dataLock);
    currentSession = session;
}

// Takes no lock itself: setCurrentSession() locks dataLock, and a std::mutex must not be locked
// twice by one thread.
void ConnectManagerBase::clearCurrentSession() { setCurrentSession(SessionBean()); }

SubscribeBean ConnectManagerBase::getSubscribe() const {
    std::lock_guard<std::mutex> lock(dataLock);
    return subscribe;
}

// Runs edit under dataLock, so several fields change as one step; edit must not call the session
// or subscribe accessors, which would lock again.
void ConnectManagerBase::editSubscribe(const std::function<void(SubscribeBean&)>& edit) {
    std::lock_guard<std::mutex> lock(dataLock);
    edit(subscribe);
}

void ConnectManagerBase::raiseSessionConnected() {
    listeners.forEachListener([](ConnectListener* l) { l->onSessionConnected(); });
}

void ConnectManagerBase::raiseSessionFailed() {
    listeners.forEachListener([](ConnectListener* l) { l->onSessionFailed(); });
}

void ConnectManagerBase::raiseSessionOff() {
    listeners.forEachListener([](ConnectListener* l) { l->onSessionOff(); });
}

void ConnectManagerBase::raiseSessionPackageLost() {
    listeners.forEachListener([](ConnectListener* l) { l->onSessionPackageLost(); });
}

void ConnectManagerBase::raiseServerArrChanged() {
    listeners.forEachListener([](ConnectListener* l) { l->onServerArrChanged(); });
}

void ConnectManagerBase::raiseServerArrFinshed(int count) {
    listeners.forEachListener([count](ConnectListener* l) { l->onServerArrFinshed(count); });
}

}  // namespace zuva
