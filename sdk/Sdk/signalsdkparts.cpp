#include "Sdk/signalsdkparts.h"

#include "Sdk/utils/httper.h"
#include "Sdk/utils/zuvalog.h"
#include "Sdk/utils/zuvalogprivate.h"
#include "Sdk/utils/zvsysteminfo.h"
#include "Sdk/v3/manager/logmanagerbase.h"
#include "Sdk/v3/manager/zuvasdkmanager.h"
#include "Sdk/zuvasdk.h"
#include "Sdk/zvsignalsdk.h"
#include "sdkowner.h"

namespace zuva {

namespace {

std::mutex signalTimingsMutex;
SignalSdkTimings signalTimingsConfigured;  // guarded by signalTimingsMutex
bool timedPartMade = false;                // guarded by signalTimingsMutex

// Each manager leaves the holder just before it goes; those made before it stay reachable while its
// destructor stops and joins its threads.
template <typename Manager, typename Public, typename Secret>
void destroyManager(std::unique_ptr<Manager>& manager, Public*& publicSide, Secret*& secretSide) {
    publicSide = nullptr;
    secretSide = nullptr;
    manager.reset();
}

}  // namespace

// The room managers, in creation order.
struct SignalSdkParts::Managers {
    std::unique_ptr<ConnectManager> connect;
    std::unique_ptr<UserManager> user;
    std::unique_ptr<ChatManager> chat;
    std::unique_ptr<RpcManager> rpc;
    std::unique_ptr<PkgManager> pkg;
    std::unique_ptr<StreamManager> stream;
    std::unique_ptr<StatusManager> status;
};

bool SignalSdkParts::configure(const SignalSdkTimings& timings) {
    std::lock_guard<std::mutex> lock(signalTimingsMutex);
    if (timedPartMade) return false;
    signalTimingsConfigured = timings;
    return true;
}

SignalSdkParts& SignalSdkParts::process() { return ownedSignalParts(); }

SignalSdkParts* SignalSdkParts::existing() { return existingSignalParts(); }

SignalSdkParts::SignalSdkParts() = default;

SignalSdkParts::~SignalSdkParts() {
    shutDown();
    // In reverse order of their making: the facade, the server selection, the signal manager, the
    // event log (which the others log to), the HTTP client (which the log's uploads used).
    delete facadeObject.exchange(nullptr);
    delete netPart.exchange(nullptr);
    delete signalPart.exchange(nullptr);
    delete logPart.exchange(nullptr);
    delete httpPart.exchange(nullptr);
    std::lock_guard<std::mutex> lock(managersMutex);
    if (ZuvaSDKManager::logManager == logListeners.get()) ZuvaSDKManager::logManager = nullptr;
    logListeners.reset();
}

const SignalSdkTimings& SignalSdkParts::timings() {
    std::call_once(timingsTaken, [this] {
        std::lock_guard<std::mutex> lock(signalTimingsMutex);
        timedPartMade = true;
        madeWith = signalTimingsConfigured;
    });
    return madeWith;
}

ZvSignalSdk& SignalSdkParts::facade() {
    std::call_once(facadeObjectMade, [this] { facadeObject = new ZvSignalSdk(); });
    return *facadeObject.load();
}

Httper& SignalSdkParts::http() {
    std::call_once(httpMade, [this] { httpPart = new Httper(); });
    return *httpPart.load();
}

template <typename Part, typename Make, typename Stop>
Part& SignalSdkParts::madeOnce(std::once_flag& made, std::atomic<Part*>& part, Make make, Stop stop) {
    std::call_once(made, [&] {
        part = make();
        // Made while the parts were being stopped: it ends at once as well.
        if (stopping.load()) stop(*part.load());
    });
    return *part.load();
}

ZuvaLog& SignalSdkParts::eventLog() {
    return madeOnce(
        logMade, logPart,
        [this] {
            // The log's upload workers use these: made first.
            http();
            ZvSystemInfo::instance();
            ZuvaLogPrivate::Options options = ZuvaLogPrivate::defaultOptions();
            options.reportTimings = timings().reports;
            return new ZuvaLog(std::make_unique<ZuvaLogPrivate>(std::move(options)));
        },
        [](ZuvaLog& log) { log.stop(); });
}

SignalManager& SignalSdkParts::signal() {
    return madeOnce(
        signalMade, signalPart,
        [this] {
            eventLog();
            return new SignalManager(timings().signal);
        },
        [](SignalManager& signalling) { signalling.shutdown(); });
}

NetManager& SignalSdkParts::net() {
    return madeOnce(
        netMade, netPart,
        [this] {
            http();
            return new NetManager(timings().net);
        },
        [](NetManager& selection) { selection.stop(); });
}

SignalSdkParts::RoomManagers SignalSdkParts::makeRoomManagers() {
    std::lock_guard<std::mutex> lock(managersMutex);
    if (managersEnded) return RoomManagers::ended;
    // A second set would leave the first one's threads and listeners running beside it.
    if (managers) return RoomManagers::existed;
    NetManager& selection = net();
    SignalManager& signalling = signal();
    const SignalSdkTimings& t = timings();
    managers = std::make_unique<Managers>();

    managers->connect = std::make_unique<ConnectManager>(selection, signalling, t.connect);
    ZuvaSDKManager::connectManager = managers->connect.get();
    ZuvaSDKManager::secretConnectManager = managers->connect.get();

    managers->user = std::make_unique<UserManager>(t.user);
    ZuvaSDKManager::userManager = managers->user.get();
    ZuvaSDKManager::secretUserManagerListener = managers->user.get();

    managers->chat = std::make_unique<ChatManager>(t.chat);
    ZuvaSDKManager::chatManager = managers->chat.get();
    ZuvaSDKManager::secretChatManagerListener = managers->chat.get();

    managers->rpc = std::make_unique<RpcManager>(nullptr, t.rpc);
    ZuvaSDKManager::rpcManager = managers->rpc.get();
    ZuvaSDKManager::secretRpcManagerListener = managers->rpc.get();

    managers->pkg = std::make_unique<PkgManager>(nullptr, t.pkg);
    ZuvaSDKManager::pkgManager = managers->pkg.get();
    ZuvaSDKManager::secretPkgManagerListener = managers->pkg.get();

    managers->stream = std::make_unique<StreamManager>(t.stream);
    ZuvaSDKManager::streamManager = managers->stream.get();
    ZuvaSDKManager::secretStreamManagerListener = managers->stream.get();

    managers->status = std::make_unique<StatusManager>(t.status);
    ZuvaSDKManager::statusManager = managers->status.get();
    ZuvaSDKManager::secretStatusManagerListener = managers->status.get();

    if (!ZuvaSDKManager::logManager) {
        logListeners = std::make_unique<LogManagerBase>();
        ZuvaSDKManager::logManager = logListeners.get();
    }
    return RoomManagers::made;
}

bool SignalSdkParts::endRoomManagers() {
    std::lock_guard<std::mutex> lock(managersMutex);
    managersEnded = true;
    if (!managers) return false;
    // The connect manager's jobs and transport first: they reach every other manager.
    managers->connect->shutdown();
    destroyManager(managers->status, ZuvaSDKManager::statusManager, ZuvaSDKManager::secretStatusManagerListener);
    destroyManager(managers->stream, ZuvaSDKManager::streamManager, ZuvaSDKManager::secretStreamManagerListener);
    destroyManager(managers->pkg, ZuvaSDKManager::pkgManager, ZuvaSDKManager::secretPkgManagerListener);
    destroyManager(managers->rpc, ZuvaSDKManager::rpcManager, ZuvaSDKManager::secretRpcManagerListener);
    destroyManager(managers->chat, ZuvaSDKManager::chatManager, ZuvaSDKManager::secretChatManagerListener);
    destroyManager(managers->user, ZuvaSDKManager::userManager, ZuvaSDKManager::secretUserManagerListener);
    destroyManager(managers->connect, ZuvaSDKManager::connectManager, ZuvaSDKManager::secretConnectManager);
    managers.reset();
    return true;
}

void SignalSdkParts::enterCall() {
    std::lock_guard<std::mutex> lock(callsMutex);
    ++callsUnderWay;
}

void SignalSdkParts::leaveCall() {
    std::lock_guard<std::mutex> lock(callsMutex);
    if (--callsUnderWay == 0) callsEnded.notify_all();
}

void SignalSdkParts::shutDown() {
    std::call_once(stopped, [this] {
        // The application's objects behind the log listeners may be gone by now.
        ZuvaSDK::muteLogListeners();
        ZvSignalSdkPrivate::markShutDown();
        {
            std::unique_lock<std::mutex> lock(callsMutex);
            callsEnded.wait(lock, [this] { return callsUnderWay == 0; });
        }
        if (ZvSignalSdkPrivate* facade = facadePart.load()) facade->stopRepublishing();
        // A part made from now on ends at once as well.
        stopping = true;
        endRoomManagers();
        // The room managers' transports and loads ran on these; nothing starts new work on them now.
        if (NetManager* selection = netPart.load()) selection->stop();
        if (SignalManager* signalling = signalPart.load()) signalling->shutdown();
        if (ZuvaLog* log = logPart.load()) log->stop();
    });
}

}  // namespace zuva
