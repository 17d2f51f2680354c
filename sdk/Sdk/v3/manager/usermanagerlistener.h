/*
 * Declares the abstract interface through which room membership is queried, joined, left and
 * updated. Callers reach the implementation through ZuvaSDKManager::userManager, which is null
 * before start-up, so they test the pointer first. Queries, login, logout and update must be
 * implemented, while listener registration and the connection hooks have empty bodies.
 */
#pragma once

#include <list>
#include <string>

#include "Sdk/v3/entity/user.h"
#include "Sdk/v3/manager/getuserlistener.h"
#include "Sdk/v3/manager/receiptlistener.h"
#include "Sdk/v3/manager/userlistener.h"

namespace zuva {

// The user manager as the facade and the other managers see it.
class UserManagerListener {
public:
    virtual ~UserManagerListener() = default;
    // Returned by value, so the caller can walk the list without holding the manager's lock.
    virtual std::list<User> getUserArr() const = 0;
    virtual User getSelfUser() const = 0;
    virtual User getUser(const std::string& sessionId) const = 0;
    virtual void setMySelfUser(const User& /*user*/) {}
    virtual bool isExistUser(const std::string& sessionId) const = 0;
    virtual void getNetUser(const std::string& sessionId) = 0;
    virtual void getUsers(ReceiptListener* receipt) = 0;
    virtual bool isLogin() = 0;
    virtual bool isLogined() = 0;
    virtual bool isLogining() = 0;
    virtual void reLogin() = 0;
    virtual void login(const std::string& roomId, const std::string& userExtend) = 0;
    virtual void login(const std::string& roomId, const std::string& userExtend, ReceiptListener* receipt) = 0;
    virtual void logout() = 0;
    virtual void logout(ReceiptListener* receipt) = 0;
    virtual void update(const std::string& userExtend, ReceiptListener* receipt) = 0;
    virtual void update(const std::string& userExtend, const std::string& sessionId, ReceiptListener* receipt) = 0;
    // Without an override a registration is silently dropped and the listener hears nothing; the
    // other empty defaults likewise do nothing.
    virtual void addListener(UserListener* /*listener*/) {}
    virtual void addGetListener(GetUserListener* /*listener*/) {}
    virtual void removeListener(UserListener* /*listener*/) {}
    virtual void clearListener() {}
    virtual void onLoginConnect() {}
    virtual void disConnect() {}
    // Called by a GetUserListener before it is destroyed.
    virtual void removeGetListener(GetUserListener* /*listener*/) {}
};

}  // namespace zuva
