#include "Sdk/zuvasdk.h"

#include <cstdio>

#include "Sdk/utils/redact.h"
#include "Sdk/v3/entity/log.h"
#include "Sdk/v3/manager/logmanagerbase.h"
#include "Sdk/v3/manager/zuvasdkmanager.h"

namespace zuva {

namespace {

// Secrets are masked before the text leaves the library in any form.
void publish(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    LogManagerBase* logManager = ZuvaSDKManager::logManager;
    if (!logManager) return;  // no listeners before start-up
    const Log log(text);
    logManager->forEachListener([&log](LogListener* listener) {
        // A log call must never throw into its caller's thread; a failing listener just misses the line.
        try {
            listener->onLogRecv(log);
        } catch (...) {
        }
    });
}

}  // namespace

void ZuvaSDK::info(const char* file, int line, const char* function, const std::string& msg) {
    std::string text = std::string("file:") + (file ? file : "") + " line:" + std::to_string(line) +
                       " function:" + (function ? function : "") + " msg:" + redactSecrets(msg) + "\n";
    publish(text);
}

void ZuvaSDK::errorLog(const std::string& msg) {
    std::string text = redactSecrets(msg);
    publish(text);
}

}  // namespace zuva
