#include "private/zvmedialog.h"

namespace zuva {

ZvMediaLog* ZvMediaLog::getInstance() {
    // Never destroyed: engine and worker threads may still log while the process exits.
    static ZvMediaLog* const instance = new ZvMediaLog();
    return instance;
}

void ZvMediaLog::setCallback(ZvMediaLogListener* receiver) {
    std::lock_guard<std::mutex> lock(changeMutex);
    receivers.clearListener();
    if (receiver) receivers.addListener(receiver);
}

void ZvMediaLog::removeCallback() {
    std::lock_guard<std::mutex> lock(changeMutex);
    receivers.clearListener();
}

void ZvMediaLog::info(const char* file, int line, const char* function, const std::string& message) {
    const std::string fileName = file ? file : "";
    const std::string functionName = function ? function : "";
    receivers.forEachListener(
        [&](ZvMediaLogListener* receiver) { receiver->mediaInfoLog(kLevel, fileName, line, functionName, message); });
}

}  // namespace zuva
