#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Sdk/zvexport.h"

namespace zuva {

class ZuvaLogPrivate;

// The library's process-wide event log: numbered events with JSON details, pushed over HTTP.
class ZV_EXPORT ZuvaLog {
public:
    static ZuvaLog* getInstance();

    void logInfo(uint32_t code, const std::string& msg, bool now = false);
    void logError(uint32_t code, const std::string& msg);
    void log(uint32_t code, int level, const std::string& sdk, const std::string& msg, const std::string& userId,
             const std::string& roomId);

    void setClientVersion(const std::string& version);
    void setClientVersionNum(const std::string& versionNum);
    void setUserInfo(const std::string& userId, const std::string& userName);
    void setRoomInfo(const std::string& roomId, const std::string& roomName, int role);
    void setNameSpace(const std::string& nameSpace);
    void setSdk(const std::string& sdk);

    void uploadAllLog();
    void setLogUrl(const std::string& url);
    void setLogFile(const std::string& path);
    void setServerTime(uint32_t seconds);
    void setIsTest(bool isTest);
    void closeLog();

    ZuvaLog(const ZuvaLog&) = delete;
    ZuvaLog& operator=(const ZuvaLog&) = delete;

private:
    ZuvaLog();
    ~ZuvaLog();
    friend class ZuvaLogPrivate;
    std::unique_ptr<ZuvaLogPrivate> d;
};

}  // namespace zuva
