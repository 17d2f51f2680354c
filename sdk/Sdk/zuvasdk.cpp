#include "Sdk/zuvasdk.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "Sdk/signalsdkparts.h"
#include "Sdk/utils/redact.h"
#include "Sdk/utils/url.h"
#include "Sdk/v3/entity/log.h"
#include "Sdk/v3/manager/logmanagerbase.h"
#include "Sdk/v3/manager/zuvasdkmanager.h"

namespace zuva {

namespace {

// Set by the shut-down: the application's objects behind the log listeners may be gone by then, so
// later lines go to stderr only.
std::atomic<bool> exiting{false};

// Secrets are masked before the text leaves the library in any form.
void publish(const std::string& text) {
    // One write of the line as C text (up to a zero byte) and its line feed; printf's formatting
    // costs more than the write on the room calls' hot path.
    std::string line(text.c_str());
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    LogManagerBase* logManager = ZuvaSDKManager::logManager;
    if (!logManager || exiting.load()) return;  // no listeners before start-up or at exit
    const Log log(text);
    logManager->forEachListener([&log](LogListener* listener) {
        // A log call must never throw into its caller's thread; a failing listener just misses the line.
        try {
            listener->onLogRecv(log);
        } catch (...) {
        }
    });
}

std::mutex initMutex;  // one start-up at a time

}  // namespace

void ZuvaSDK::init(const std::string& organizationKey, const ZuvaSDKVersion& version) {
    std::lock_guard<std::mutex> lock(initMutex);
    ZuvaSDKManager::organizationCipher = organizationKey;
    ZuvaSDKManager::version = version;
    if (version.versionType != ZuvaSDKVersion::kRoomManagersType) return;
    switch (SignalSdkParts::process().makeRoomManagers()) {
        case SignalSdkParts::RoomManagers::made:
            break;
        case SignalSdkParts::RoomManagers::existed:
            ZV_INFO("ZuvaSDK:managers exist, key and version updated");
            break;
        case SignalSdkParts::RoomManagers::ended:
            ZV_INFO("ZuvaSDK:managers shut down, none made");
            break;
    }
}

void ZuvaSDK::muteLogListeners() { exiting = true; }

bool ZuvaSDK::shutdown() {
    muteLogListeners();
    return SignalSdkParts::process().endRoomManagers();
}

void ZuvaSDK::setCustomServer(const std::string& url) { Url::getInstance()->setCustomServer(url); }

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
