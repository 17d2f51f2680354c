#pragma once

#include <mutex>
#include <string>

#include "Sdk/v3/manager/manager.h"

namespace zuva {

// The receiver of the media side's diagnostic lines (the media SDK passes them on to the client).
// It is called from many threads at once.
class ZvMediaLogListener {
public:
    virtual ~ZvMediaLogListener() = default;
    virtual void mediaInfoLog(int level, const std::string& file, int line, const std::string& function,
                              const std::string& message) = 0;
};

// The one relay every diagnostic line of the media engine and the media SDK goes through. Without a
// receiver the lines are dropped.
class ZvMediaLog {
public:
    // Every line goes out at this level.
    static constexpr int kLevel = 0;

    static ZvMediaLog* getInstance();

    // Replaces the receiver.
    void setCallback(ZvMediaLogListener* receiver);
    // Clears the receiver. Once it has returned, the previous receiver hears no further line (a line
    // that the calling thread itself is delivering right now aside), so it may be destroyed.
    void removeCallback();

    // Hands (level 0, file, line, function, message) to the receiver on the caller's thread; lines of
    // many threads are delivered at the same time.
    void info(const char* file, int line, const char* function, const std::string& message);

private:
    class Receivers : public Manager<ZvMediaLogListener*> {};

    ZvMediaLog() = default;

    std::mutex changeMutex;  // one change of receiver at a time, so there is never more than one
    Receivers receivers;     // the receiver, or none
};

}  // namespace zuva

// Media log line with the caller's own source position.
#define ZV_MEDIA_LOG(msg) ::zuva::ZvMediaLog::getInstance()->info(__FILE__, __LINE__, __FUNCTION__, (msg))
