#pragma once

#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>

#include "Sdk/zvexport.h"

namespace zuva {

class ZuvaLogPrivate;
class SignalSdkParts;

// The library's process-wide event log: numbered events with JSON details, pushed over HTTP to the
// log service (errors and reports at once, other events in batches), plus periodic reports on the
// machine and the process.
//
// Made on first use by the signalling SDK's owner, which stops its timers and upload workers and
// frees its state at the signalling SDK's shut-down (also the one at process exit); calls made after
// that do nothing.
class ZV_EXPORT ZuvaLog {
public:
    // Stops the report timers and joins the upload workers; later records are dropped. Idempotent
    // (the signalling SDK's shut-down, or the process's exit).
    static void shutdown();
    static ZuvaLog* getInstance();

    void logInfo(uint32_t code, const std::string& msg, bool now = false);
    void logError(uint32_t code, const std::string& msg);
    void log(uint32_t code, int level, const std::string& sdk, const std::string& msg, const std::string& userId,
             const std::string& roomId);

    void setClientVersion(const std::string& version);
    void setClientVersionNum(const std::string& versionNum);
    // Stores the user context, then records the device report as event 500.
    void setUserInfo(const std::string& userId, const std::string& userName);
    void setRoomInfo(const std::string& roomId, const std::string& roomName, int role);
    void setNameSpace(const std::string& nameSpace);
    void setSdk(const std::string& sdk);

    // Sends all pending records now and re-sends the failed uploads.
    void uploadAllLog();
    // A non-empty url replaces the whole push address list; an empty one changes nothing.
    void setLogUrl(const std::string& url);
    // Host names (optionally host:port) of the log service and its fallback, reached over https
    // unless written with a scheme ("http://host:port", a local service); replaces the push address
    // list. Empty texts change nothing.
    void setPushHosts(const std::string& host, const std::string& fallbackHost);
    // Writes every record to the file too and reads (or creates) the installation id beside it.
    void setLogFile(const std::string& path);
    // Rebases the record clock on the server's time (seconds since the epoch).
    void setServerTime(uint32_t seconds);
    // In test mode records are built but nothing is written or uploaded.
    void setIsTest(bool isTest);
    void closeLog();

    ZuvaLog(const ZuvaLog&) = delete;
    ZuvaLog& operator=(const ZuvaLog&) = delete;

private:
    friend class SignalSdkParts;  // makes and stops the process's log
    explicit ZuvaLog(std::unique_ptr<ZuvaLogPrivate> state);
    ~ZuvaLog();
    void stop();
    template <class Call>
    void forward(Call&& call);

    // Held shared by every call and exclusively while the state is freed.
    std::shared_mutex lifeLock_;
    std::unique_ptr<ZuvaLogPrivate> d;
};

}  // namespace zuva
