#include "Sdk/zuvasdk.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "Sdk/signaltimings.h"
#include "Sdk/utils/redact.h"
#include "Sdk/utils/url.h"
#include "Sdk/v3/entity/log.h"
#include "Sdk/v3/manager/chatmanager.h"
#include "Sdk/v3/manager/connectmanager.h"
#include "Sdk/v3/manager/logmanagerbase.h"
#include "Sdk/v3/manager/pkgmanager.h"
#include "Sdk/v3/manager/rpcmanager.h"
#include "Sdk/v3/manager/statusmanager.h"
#include "Sdk/v3/manager/streammanager.h"
#include "Sdk/v3/manager/usermanager.h"
#include "Sdk/v3/manager/zuvasdkmanager.h"

namespace zuva {

namespace {

// Set as the process exits: the application's objects behind the log listeners may be gone by
// then, so the lines of the library's own shutdown go to stderr only.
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

std::mutex initMutex;                  // one start-up at a time
ConnectManager* theConnect = nullptr;  // the connect manager start-up made

// The managers are never destroyed, but the connect manager's jobs and transport use singletons
// that are: they are stopped first.
void stopConnectAtExit() {
    exiting = true;
    theConnect->shutdown();
}

void createManagers() {
    const SignalSdkTimings timings = signalTimingsOfTheProcess();
    theConnect = new ConnectManager();
    ZuvaSDKManager::connectManager = theConnect;
    ZuvaSDKManager::secretConnectManager = theConnect;
    std::atexit(&stopConnectAtExit);

    auto* user = new UserManager(timings.user);
    ZuvaSDKManager::userManager = user;
    ZuvaSDKManager::secretUserManagerListener = user;

    auto* chat = new ChatManager(timings.chat);
    ZuvaSDKManager::chatManager = chat;
    ZuvaSDKManager::secretChatManagerListener = chat;

    auto* rpc = new RpcManager(nullptr, timings.rpc);
    ZuvaSDKManager::rpcManager = rpc;
    ZuvaSDKManager::secretRpcManagerListener = rpc;

    auto* pkg = new PkgManager(nullptr, timings.pkg);
    ZuvaSDKManager::pkgManager = pkg;
    ZuvaSDKManager::secretPkgManagerListener = pkg;

    auto* stream = new StreamManager(timings.stream);
    ZuvaSDKManager::streamManager = stream;
    ZuvaSDKManager::secretStreamManagerListener = stream;

    auto* status = new StatusManager(timings.status);
    ZuvaSDKManager::statusManager = status;
    ZuvaSDKManager::secretStatusManagerListener = status;

    ZuvaSDKManager::logManager = new LogManagerBase();
}

}  // namespace

void ZuvaSDK::init(const std::string& organizationKey, const ZuvaSDKVersion& version) {
    std::lock_guard<std::mutex> lock(initMutex);
    ZuvaSDKManager::organizationCipher = organizationKey;
    ZuvaSDKManager::version = version;
    if (version.versionType != ZuvaSDKVersion::kRoomManagersType) return;
    if (theConnect) {
        // A second set would leave the first one's threads and listeners running beside it.
        ZV_INFO("ZuvaSDK:managers exist, key and version updated");
        return;
    }
    createManagers();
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
