#include "Sdk/utils/zuvalog.h"

// Placeholder until the event log's upload path lands: records are accepted and dropped.
namespace zuva {

class ZuvaLogPrivate {};

ZuvaLog* ZuvaLog::getInstance() {
    static ZuvaLog* instance = new ZuvaLog();
    return instance;
}

ZuvaLog::ZuvaLog() : d(new ZuvaLogPrivate) {}
ZuvaLog::~ZuvaLog() = default;

void ZuvaLog::logInfo(uint32_t, const std::string&, bool) {}
void ZuvaLog::logError(uint32_t, const std::string&) {}
void ZuvaLog::log(uint32_t, int, const std::string&, const std::string&, const std::string&, const std::string&) {}
void ZuvaLog::setClientVersion(const std::string&) {}
void ZuvaLog::setClientVersionNum(const std::string&) {}
void ZuvaLog::setUserInfo(const std::string&, const std::string&) {}
void ZuvaLog::setRoomInfo(const std::string&, const std::string&, int) {}
void ZuvaLog::setNameSpace(const std::string&) {}
void ZuvaLog::setSdk(const std::string&) {}
void ZuvaLog::uploadAllLog() {}
void ZuvaLog::setLogUrl(const std::string&) {}
void ZuvaLog::setLogFile(const std::string&) {}
void ZuvaLog::setServerTime(uint32_t) {}
void ZuvaLog::setIsTest(bool) {}
void ZuvaLog::closeLog() {}

}  // namespace zuva
