/*
 * Passes each logging call on to the state object behind the log, which does the recording and
 * uploading. Calls hold a shared lock while they run, so they may overlap one another; stopping
 * takes the same lock exclusively, removes the state and destroys it after releasing the lock. A
 * call that arrives later finds no state and returns without effect.
 */
#include "Sdk/utils/zuvalog.h"

#include <mutex>

#include "Sdk/signalsdkparts.h"
#include "Sdk/utils/zuvalogprivate.h"

namespace zuva {

ZuvaLog* ZuvaLog::getInstance() { return &SignalSdkParts::process().eventLog(); }

ZuvaLog::ZuvaLog(std::unique_ptr<ZuvaLogPrivate> state) : d(std::move(state)) {}

// Defined here because the unique_ptr needs the complete ZuvaLogPrivate, which the header only
// declares.
ZuvaLog::~ZuvaLog() = default;

// Looks the log up without getInstance, which would make one just to stop it; a null at either
// step means there is nothing to do.
void ZuvaLog::shutdown() {
    SignalSdkParts* parts = SignalSdkParts::existing();
    if (ZuvaLog* log = parts ? parts->madeEventLog() : nullptr) log->stop();
}

void ZuvaLog::stop() {
    std::unique_ptr<ZuvaLogPrivate> state;
    {
        // Waits for calls already inside forward, so none still uses the state once it has been
        // moved out.
        std::unique_lock<std::shared_mutex> lock(lifeLock_);
        state = std::move(d);
    }
    // Stops the timers and joins the upload workers before the state goes.
    state.reset();
}

// The lock is held until the call returns, so a call must not lead back into stop on the same
// thread: that would wait for itself.
template <class Call>
void ZuvaLog::forward(Call&& call) {
    std::shared_lock<std::shared_mutex> lock(lifeLock_);
    if (d) {
        call(*d);
    }
}

void ZuvaLog::logInfo(uint32_t code, const std::string& msg, bool now) {
    forward([&](ZuvaLogPrivate& p) { p.logInfo(code, msg, now); });
}

void ZuvaLog::logError(uint32_t code, const std::string& msg) {
    forward([&](ZuvaLogPrivate& p) { p.logError(code, msg); });
}

void ZuvaLog::log(uint32_t code, int level, const std::string& sdk, const std::string& msg, const std::string& userId,
                  const std::string& roomId) {
    forward([&](ZuvaLogPrivate& p) { p.log(code, level, sdk, msg, userId, roomId); });
}

void ZuvaLog::setClientVersion(const std::string& version) {
    forward([&](ZuvaLogPrivate& p) { p.setClientVersion(version); });
}

void ZuvaLog::setClientVersionNum(const std::string& versionNum) {
    forward([&](ZuvaLogPrivate& p) { p.setClientVersionNum(versionNum); });
}

void ZuvaLog::setUserInfo(const std::string& userId, const std::string& userName) {
    forward([&](ZuvaLogPrivate& p) { p.setUserInfo(userId, userName); });
}

void ZuvaLog::setRoomInfo(const std::string& roomId, const std::string& roomName, int role) {
    forward([&](ZuvaLogPrivate& p) { p.setRoomInfo(roomId, roomName, role); });
}

void ZuvaLog::setNameSpace(const std::string& nameSpace) {
    forward([&](ZuvaLogPrivate& p) { p.setNameSpace(nameSpace); });
}

void ZuvaLog::setSdk(const std::string& sdk) {
    forward([&](ZuvaLogPrivate& p) { p.setSdk(sdk); });
}

void ZuvaLog::uploadAllLog() {
    forward([](ZuvaLogPrivate& p) { p.uploadAllLog(); });
}

void ZuvaLog::setLogUrl(const std::string& url) {
    forward([&](ZuvaLogPrivate& p) { p.setLogUrl(url); });
}

void ZuvaLog::setPushHosts(const std::string& host, const std::string& fallbackHost) {
    forward([&](ZuvaLogPrivate& p) { p.setPushHosts(host, fallbackHost); });
}

void ZuvaLog::setLogFile(const std::string& path) {
    forward([&](ZuvaLogPrivate& p) { p.setLogFile(path); });
}

void ZuvaLog::setServerTime(uint32_t seconds) {
    forward([&](ZuvaLogPrivate& p) { p.setServerTime(seconds); });
}

void ZuvaLog::setIsTest(bool isTest) {
    forward([&](ZuvaLogPrivate& p) { p.setIsTest(isTest); });
}

// Closes only the file; the state stays, so later records are still uploaded.
void ZuvaLog::closeLog() {
    forward([](ZuvaLogPrivate& p) { p.closeLog(); });
}

}  // namespace zuva
