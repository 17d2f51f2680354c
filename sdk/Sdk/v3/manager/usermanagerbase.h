#pragma once

#include <list>
#include <mutex>
#include <string>

#include "Sdk/utils/threadpool.h"
#include "Sdk/v3/entity/user.h"
#include "Sdk/v3/manager/manager.h"
#include "Sdk/v3/manager/userlistener.h"

namespace zuva {

// The member list of the joined room and the member events. One manager mutex (stateMutex)
// guards the list, the own record and the join flags, also those the derived manager adds; it is
// never held while a listener is called. Member events are delivered one at a time, in the order
// of the list changes that raised them, by callbackPool.
class UserManagerBase : public Manager<UserListener*> {
public:
    // A member of this role is hidden: it stays in the list but raises no member event.
    static constexpr int kHiddenRole = 4;
    static bool isHidden(const User& user) { return user.role() == kHiddenRole; }

    // Appends the member unless one with its session id is there; true when added.
    bool addUser(const User& user);
    // Removes every member with the session id and returns the first, or an empty User.
    User removeUser(const std::string& sessionId);
    // Puts the new record in place of the member with its session id, at the end of the list;
    // returns the old record, or an empty User when there was none (nothing is added then).
    User changeUser(const User& user);
    // Takes the record as the own one when it carries the current session's id.
    void checkSelfUser(const User& user);

    // Queue the member events (the first three do nothing for a hidden member).
    void onUserIn(const User& user);
    void onUserOut(const User& user);
    void onUserDisconnect(const User& user);
    void onUserChanged(const User& previous, const User& current);

protected:
    UserManagerBase();
    ~UserManagerBase();

    // The current session's id, read outside stateMutex (the connect manager has its own locks).
    static std::string currentSessionId();

    // The same operations with stateMutex held by the caller and the session id already read.
    bool addUserLocked(const User& user, const std::string& selfSessionId);
    User removeUserLocked(const std::string& sessionId, const std::string& selfSessionId);
    User changeUserLocked(const User& user, const std::string& selfSessionId);
    void checkSelfUserLocked(const User& user, const std::string& selfSessionId);

    // Queueing under stateMutex keeps the events in the order of the list changes.
    void queueUserIn(const User& user);
    void queueUserOut(const User& user);
    void queueUserDisconnect(const User& user);
    void queueUserChanged(const User& previous, const User& current);

    mutable std::mutex stateMutex;
    bool loginDone = false;    // the room is joined
    bool loginWanted = false;  // a join is asked for and is redone when the session is back
    std::list<User> userArr;   // in arrival order; one member per session id
    User mySelfUser;

private:
    template <typename Call>
    void queue(Call call);

    ThreadPool callbackPool{1};
};

}  // namespace zuva
