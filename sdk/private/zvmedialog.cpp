#include "private/zvmedialog.h"

namespace zuva {

ZvMediaLog* ZvMediaLog::getInstance() {
    // No thread of its own; the engine and worker threads that log end with the process's
    // ZvSdkOwner, before main returns.
    static ZvMediaLog instance;
    return &instance;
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
