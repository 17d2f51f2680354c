/*
 * Keeps the member list and the own record up to date and hands member events to the listeners.
 * The public list operations read the session id first, then take stateMutex and run their Locked
 * twin, so a derived manager that already holds the mutex can call the twin directly. Changing the
 * list raises no event by itself: the caller queues it through the onUser or queueUser functions,
 * which commit a task to callbackPool.
 */
#include "Sdk/v3/manager/usermanagerbase.h"

#include <algorithm>

#include "Sdk/v3/manager/roomhttpcall.h"

namespace zuva {

UserManagerBase::UserManagerBase() = default;
UserManagerBase::~UserManagerBase() = default;

std::string UserManagerBase::currentSessionId() { return RoomHttpCall::session().getSession_id(); }

bool UserManagerBase::addUser(const User& user) {
    const std::string self = currentSessionId();
    std::lock_guard<std::mutex> lock(stateMutex);
    return addUserLocked(user, self);
}

User UserManagerBase::removeUser(const std::string& sessionId) {
    const std::string self = currentSessionId();
    std::lock_guard<std::mutex> lock(stateMutex);
    return removeUserLocked(sessionId, self);
}

User UserManagerBase::changeUser(const User& user) {
    const std::string self = currentSessionId();
    std::lock_guard<std::mutex> lock(stateMutex);
    return changeUserLocked(user, self);
}

void UserManagerBase::checkSelfUser(const User& user) {
    const std::string self = currentSessionId();
    std::lock_guard<std::mutex> lock(stateMutex);
    checkSelfUserLocked(user, self);
}

// The own record is refreshed before the duplicate test, so it takes the newer data even when the
// member is already listed and the result is false.
bool UserManagerBase::addUserLocked(const User& user, const std::string& selfSessionId) {
    checkSelfUserLocked(user, selfSessionId);
    if (std::find(userArr.begin(), userArr.end(), user) != userArr.end()) return false;
    userArr.push_back(user);
    return true;
}

User UserManagerBase::removeUserLocked(const std::string& sessionId, const std::string& selfSessionId) {
    // Clears just the session id; the other fields of the own record stay. This happens even if
    // the member is not in the list. With no current session the id is empty and must not match an
    // empty argument.
    if (!selfSessionId.empty() && selfSessionId == sessionId) mySelfUser.setSession_id(std::string());
    const auto hasSession = [&sessionId](const User& member) { return member.getSession_id() == sessionId; };
    const auto found = std::find_if(userArr.begin(), userArr.end(), hasSession);
    if (found == userArr.end()) return User();
    // Copied first, because remove_if destroys the element that found points to.
    User removed = *found;
    // By session id alone: a member whose profile text is empty must leave the list too.
    userArr.remove_if(hasSession);
    return removed;
}

User UserManagerBase::changeUserLocked(const User& user, const std::string& selfSessionId) {
    checkSelfUserLocked(user, selfSessionId);
    const auto found = std::find(userArr.begin(), userArr.end(), user);
    if (found == userArr.end()) return User();
    User previous = *found;
    // With the list A, B, C, a new record for B leaves A, C, B and returns the old B.
    userArr.erase(found);
    userArr.push_back(user);
    return previous;
}

void UserManagerBase::checkSelfUserLocked(const User& user, const std::string& selfSessionId) {
    if (!selfSessionId.empty() && selfSessionId == user.getSession_id()) mySelfUser = user;
}

void UserManagerBase::onUserIn(const User& user) {
    std::lock_guard<std::mutex> lock(stateMutex);
    queueUserIn(user);
}

void UserManagerBase::onUserOut(const User& user) {
    std::lock_guard<std::mutex> lock(stateMutex);
    queueUserOut(user);
}

void UserManagerBase::onUserDisconnect(const User& user) {
    std::lock_guard<std::mutex> lock(stateMutex);
    queueUserDisconnect(user);
}

void UserManagerBase::onUserChanged(const User& previous, const User& current) {
    std::lock_guard<std::mutex> lock(stateMutex);
    queueUserChanged(previous, current);
}

template <typename Call>
void UserManagerBase::queue(Call call) {
    // The task runs later on the pool's single thread, after the caller has released its
    // references, so the queueUser functions capture their records by value.
    callbackPool.commit([this, call = std::move(call)]() {
        forEachListener([&call](UserListener* listener) { call(listener); });
    });
}

void UserManagerBase::queueUserIn(const User& user) {
    if (isHidden(user)) return;
    queue([user](UserListener* listener) { listener->onUserIn(user); });
}

void UserManagerBase::queueUserOut(const User& user) {
    if (isHidden(user)) return;
    queue([user](UserListener* listener) { listener->onUserOut(user); });
}

void UserManagerBase::queueUserDisconnect(const User& user) {
    if (isHidden(user)) return;
    queue([user](UserListener* listener) { listener->onUserDisconnect(user); });
}

void UserManagerBase::queueUserChanged(const User& previous, const User& current) {
    // No isHidden test here: a change to or from the hidden role still reaches the listeners.
    queue([previous, current](UserListener* listener) { listener->onUserChanged(previous, current); });
}

}  // namespace zuva
