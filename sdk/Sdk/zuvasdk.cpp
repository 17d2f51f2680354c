#include "Sdk/zuvasdk.h"

#include <atomic>
#include <cstdio>
#include <memory>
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
#include "sdkexit.h"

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

std::mutex initMutex;  // one start-up or shut-down at a time

// The room managers start-up made, in creation order (guarded by initMutex). Each may reach the
// ones before it through ZuvaSDKManager, so they go in reverse order.
struct Managers {
    std::unique_ptr<ConnectManager> connect;
    std::unique_ptr<UserManager> user;
    std::unique_ptr<ChatManager> chat;
    std::unique_ptr<RpcManager> rpc;
    std::unique_ptr<PkgManager> pkg;
    std::unique_ptr<StreamManager> stream;
    std::unique_ptr<StatusManager> status;
};
Managers managers;
bool managersEnded = false;  // guarded by initMutex: no managers after the shut-down

void createManagers() {
    const SignalSdkTimings timings = signalTimingsOfTheProcess();
    managers.connect = std::make_unique<ConnectManager>();
    ZuvaSDKManager::connectManager = managers.connect.get();
    ZuvaSDKManager::secretConnectManager = managers.connect.get();

    managers.user = std::make_unique<UserManager>(timings.user);
    ZuvaSDKManager::userManager = managers.user.get();
    ZuvaSDKManager::secretUserManagerListener = managers.user.get();

    managers.chat = std::make_unique<ChatManager>(timings.chat);
    ZuvaSDKManager::chatManager = managers.chat.get();
    ZuvaSDKManager::secretChatManagerListener = managers.chat.get();

    managers.rpc = std::make_unique<RpcManager>(nullptr, timings.rpc);
    ZuvaSDKManager::rpcManager = managers.rpc.get();
    ZuvaSDKManager::secretRpcManagerListener = managers.rpc.get();

    managers.pkg = std::make_unique<PkgManager>(nullptr, timings.pkg);
    ZuvaSDKManager::pkgManager = managers.pkg.get();
    ZuvaSDKManager::secretPkgManagerListener = managers.pkg.get();

    managers.stream = std::make_unique<StreamManager>(timings.stream);
    ZuvaSDKManager::streamManager = managers.stream.get();
    ZuvaSDKManager::secretStreamManagerListener = managers.stream.get();

    managers.status = std::make_unique<StatusManager>(timings.status);
    ZuvaSDKManager::statusManager = managers.status.get();
    ZuvaSDKManager::secretStatusManagerListener = managers.status.get();

    if (!ZuvaSDKManager::logManager) ZuvaSDKManager::logManager = new LogManagerBase();
    // After the managers and the singletons they use (the connect manager's transports and server
    // loading), so the hook runs before those go.
    registerExitShutdown();
}

// Each manager leaves the holder just before it goes; those made before it stay reachable while its
// destructor stops and joins its threads.
template <typename Manager, typename Public, typename Secret>
void destroy(std::unique_ptr<Manager>& manager, Public*& publicSide, Secret*& secretSide) {
    publicSide = nullptr;
    secretSide = nullptr;
    manager.reset();
}

}  // namespace

void ZuvaSDK::init(const std::string& organizationKey, const ZuvaSDKVersion& version) {
    std::lock_guard<std::mutex> lock(initMutex);
    ZuvaSDKManager::organizationCipher = organizationKey;
    ZuvaSDKManager::version = version;
    if (version.versionType != ZuvaSDKVersion::kRoomManagersType) return;
    if (managersEnded) {
        ZV_INFO("ZuvaSDK:managers shut down, none made");
        return;
    }
    if (managers.connect) {
        // A second set would leave the first one's threads and listeners running beside it.
        ZV_INFO("ZuvaSDK:managers exist, key and version updated");
        return;
    }
    createManagers();
}

void ZuvaSDK::muteLogListeners() { exiting = true; }

bool ZuvaSDK::shutdown() {
    muteLogListeners();
    std::lock_guard<std::mutex> lock(initMutex);
    managersEnded = true;
    if (!managers.connect) return false;
    // The connect manager's jobs and transport first: they reach every other manager.
    managers.connect->shutdown();
    destroy(managers.status, ZuvaSDKManager::statusManager, ZuvaSDKManager::secretStatusManagerListener);
    destroy(managers.stream, ZuvaSDKManager::streamManager, ZuvaSDKManager::secretStreamManagerListener);
    destroy(managers.pkg, ZuvaSDKManager::pkgManager, ZuvaSDKManager::secretPkgManagerListener);
    destroy(managers.rpc, ZuvaSDKManager::rpcManager, ZuvaSDKManager::secretRpcManagerListener);
    destroy(managers.chat, ZuvaSDKManager::chatManager, ZuvaSDKManager::secretChatManagerListener);
    destroy(managers.user, ZuvaSDKManager::userManager, ZuvaSDKManager::secretUserManagerListener);
    destroy(managers.connect, ZuvaSDKManager::connectManager, ZuvaSDKManager::secretConnectManager);
    return true;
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
