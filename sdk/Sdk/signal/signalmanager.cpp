/*
 * Runs the signalling link from both ends. Outgoing frames go from SendMsg into the queue of the
 * TCP transport, or of the UDP one if there is no TCP transport. Incoming packets and status
 * changes arrive through the observer, which posts them to a pool of one thread, where msgCallBack
 * and statusCallBack pass them to the room managers. Three timers run beside that and share
 * lastRecvTime and linkUp with the worker, which is why both are atomic. A transport has to be set
 * with a server list before startService has anything to start.
 */
#include "Sdk/signal/signalmanager.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "Sdk/signal/kcp/rtcudpsignal.h"
#include "Sdk/signal/packagebean.h"
#include "Sdk/signal/rtcsignalobserveimpl.h"
#include "Sdk/signalsdkparts.h"
#include "Sdk/utils/jsonutil.h"
#include "Sdk/utils/stdoutline.h"
#include "Sdk/utils/tool.h"
#include "Sdk/utils/zuvalog.h"
#include "Sdk/utils/zvsysteminfo.h"
#include "Sdk/v3/entity/api/basewirtebean.h"
#include "Sdk/v3/entity/api/chatreceivebean.h"
#include "Sdk/v3/entity/api/numbean.h"
#include "Sdk/v3/entity/api/pkgreceivebean.h"
#include "Sdk/v3/entity/api/rpcreceivebean.h"
#include "Sdk/v3/entity/api/sessionbean.h"
#include "Sdk/v3/entity/api/statusaddbean.h"
#include "Sdk/v3/entity/api/statusdeletebean.h"
#include "Sdk/v3/entity/api/statusupdatebean.h"
#include "Sdk/v3/entity/api/streambean.h"
#include "Sdk/v3/entity/api/userdisconnectbean.h"
#include "Sdk/v3/entity/api/userinbean.h"
#include "Sdk/v3/entity/api/useroutbean.h"
#include "Sdk/v3/entity/api/userupdatebean.h"
#include "Sdk/v3/manager/connectmanagerlistener.h"
#include "Sdk/v3/manager/secret/secretchatmanagerlistener.h"
#include "Sdk/v3/manager/secret/secretconnectmanagerlistener.h"
#include "Sdk/v3/manager/secret/secretpkgmanagerlistener.h"
#include "Sdk/v3/manager/secret/secretrpcmanagerlistener.h"
#include "Sdk/v3/manager/secret/secretstatusmanagerlistener.h"
#include "Sdk/v3/manager/secret/secretstreammanagerlistener.h"
#include "Sdk/v3/manager/secret/secretusermanagerlistener.h"
#include "Sdk/v3/manager/zuvasdkmanager.h"
#include "Sdk/zuvasdk.h"

// A log line that names the operation it belongs to (also from the helpers of that operation).
#define SIGNAL_LOG(function, msg) ::zuva::ZuvaSDK::info(__FILE__, __LINE__, (function), (msg))

namespace zuva {

namespace {

void printLine(const char* text) { writeStdoutLine(text); }

// The manager behind one of the holder's pointers, or a line saying why the packet goes nowhere.
template <class Listener>
Listener* listenerOrLog(Listener* listener, const char* name) {
    if (listener == nullptr) {
        SIGNAL_LOG("msgCallBack", std::string("SignalManager:no ") + name + ", packet dropped");
    }
    // Null is logged but still returned, so callers use the result as the condition of an if and
    // skip the delivery.
    return listener;
}

// The sink used when the constructor gets none. It looks the event log up for each event instead
// of keeping a pointer to it.
class EventLogSink : public SignalEventSink {
public:
    void logInfo(uint32_t code, const std::string& msg, bool now) override {
        ZuvaLog::getInstance()->logInfo(code, msg, now);
    }
    void logError(uint32_t code, const std::string& msg) override { ZuvaLog::getInstance()->logError(code, msg); }
};

EventLogSink& eventLog() {
    // A function-local static is built once, on first use and thread-safely, and outlives the
    // managers that hold its address during normal running.
    static EventLogSink sink;
    return sink;
}

}  // namespace

// Static, so the index chain is shared by every manager in the process; each access holds
// lastIndexMutex.
std::string SignalManager::lastIndex;
std::mutex SignalManager::lastIndexMutex;

SignalManager* SignalManager::getInstance() { return &SignalSdkParts::process().signal(); }

// A null events falls back to the event log here, so eventSink is not null afterwards and the log
// functions need no test.
SignalManager::SignalManager(const Timings& timings, SignalEventSink* events)
    : timings(timings),
      eventSink(events ? events : &eventLog()),
      observer(new RtcSignalObserveImpl(this)),
      pool(new ThreadPool(1)) {
    // Started in the body, when the mutexes, transport pointers and pool that queueReport and the
    // other callbacks rely on have been built. The callback captures this, so shutdown must end
    // the timer before the members go.
    reportTimer.StartTimer(timings.reportIntervalMs, [this]() { queueReport(); });
}

SignalManager::~SignalManager() {
    shutdown();
    // Leaves pool null, the state post() tests for, while the mutexes and timers that a task could
    // touch still exist.
    pool.reset();
}

void SignalManager::shutdown() {
    // Transports first, so that nothing new reaches the worker or arms a timer; then the worker,
    // whose tasks may start timers; then the timers.
    {
        std::lock_guard<std::mutex> lock(tcpMutex);
        // The transport's destructor joins its thread while tcpMutex is held. The observer
        // callbacks on that thread must therefore not lock tcpMutex or udpMutex themselves; work
        // that needs them belongs in a posted task.
        delete tcpSignal;
        tcpSignal = nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(udpMutex);
        delete udpSignal;
        udpSignal = nullptr;
    }
    pool->shutdown();  // later posts are dropped with a log line
    signalKeepTimer.Expire();
    keepTimer.Expire();
    reportTimer.Expire();
}

// The function name only labels the log line. A closed pool answers commit with a runtime_error,
// which is caught here so that it does not unwind into the transport thread that called the
// observer.
void SignalManager::post(const char* function, std::function<void()> task) {
    if (!pool) {
        return;  // going away
    }
    try {
        pool->commit(std::move(task));
    } catch (const std::runtime_error& e) {
        SIGNAL_LOG(function, std::string("SignalManager:dispatch closed, dropped:") + e.what());
    }
}

// The new transport is only created here; startService starts it. Holding tcpMutex from the stop
// to the new pointer keeps SendMsg and the reports from seeing a half-replaced transport.
int SignalManager::SetServerList(const std::list<CServer>& servers) {
    udpMode = false;
    serverCount = static_cast<unsigned>(servers.size());
    ZV_INFO("signal server size:" + std::to_string(servers.size()));
    std::lock_guard<std::mutex> lock(tcpMutex);
    if (tcpSignal) {
        ZV_INFO("stop rtc");
        tcpSignal->StopRtcSignal();
        delete tcpSignal;
        tcpSignal = nullptr;
    }
    ZV_INFO("new rtc");
    tcpSignal = new RtcSignal(observer.get(), servers, timings.transport);
    return 0;
}

// Leaves a TCP transport in place, and startService and SendMsg look for TCP first. The UDP
// transport is therefore reached only once StopService has removed the TCP one.
int SignalManager::setUdpServerList(const std::list<CServer>& servers) {
    udpMode = true;
    serverCount = static_cast<unsigned>(servers.size());
    ZV_INFO("signal server size:" + std::to_string(servers.size()));
    std::lock_guard<std::mutex> lock(udpMutex);
    if (udpSignal) {
        ZV_INFO("stop rtc");
        udpSignal->StopRtcSignal();
        delete udpSignal;
        udpSignal = nullptr;
    }
    ZV_INFO("new rtc");
    udpSignal = new RtcUdpSignal(observer.get(), servers, timings.transport);
    return 0;
}

// The length of the list set last, TCP or UDP; stopping the service does not reset it.
unsigned SignalManager::serverSize() { return serverCount; }

int SignalManager::startService() {
    printLine("start service");
    std::lock_guard<std::mutex> lock(tcpMutex);
    if (tcpSignal) {
        printLine("start service1");
        ZV_INFO("startService rtc:" + std::to_string(ZvSystemInfo::instance()->getThreadMmount()));
        return tcpSignal->StartRtcSingnal();
    }
    // Takes udpMutex while tcpMutex is still held, the one place where the two nest. Code that
    // needs both must keep this order, TCP before UDP, or two threads can deadlock.
    const int result = startUpdService();
    ZV_INFO("startService rtc is exist");
    return result;
}

int SignalManager::createService(int) { return startService(); }

// Also returns 0 when there is no UDP transport, so 0 alone does not tell that a thread was
// started.
int SignalManager::startUpdService() {
    std::lock_guard<std::mutex> lock(udpMutex);
    if (udpSignal) {
        ZV_INFO("startService rtc:" + std::to_string(ZvSystemInfo::instance()->getThreadMmount()));
        return udpSignal->StartRtcSingnal();
    }
    ZV_INFO("startService rtc is exist");
    return 0;
}

// One call ends one transport: if TCP exists, it is stopped and the function returns without
// touching UDP. The inner scope releases tcpMutex before stopUdpService locks udpMutex.
int SignalManager::StopService() {
    {
        std::lock_guard<std::mutex> lock(tcpMutex);
        if (tcpSignal) {
            printLine("stop rtc");
            ZV_INFO("stop rtc rtc");
            const int result = tcpSignal->StopRtcSignal();
            delete tcpSignal;
            tcpSignal = nullptr;
            return result;
        }
    }
    stopUdpService();
    ZV_INFO("signal is delete rtc rtc");
    return 0;
}

int SignalManager::CloseService(int) { return StopService(); }

int SignalManager::stopUdpService() {
    std::lock_guard<std::mutex> lock(udpMutex);
    if (udpSignal) {
        printLine("stop rtc");
        ZV_INFO("stop rtc rtc");
        const int result = udpSignal->StopRtcSignal();
        delete udpSignal;
        udpSignal = nullptr;
        return result;
    }
    ZV_INFO("signal is delete rtc rtc");
    return 0;
}

// Despite its name this reaches the UDP transport as well, unlike setNetworkConnected, which stops
// at the TCP transport when there is one.
void SignalManager::reconnectTcp() {
    {
        std::lock_guard<std::mutex> lock(tcpMutex);
        if (tcpSignal) {
            tcpSignal->reConnectServer();
        }
    }
    std::lock_guard<std::mutex> lock(udpMutex);
    if (udpSignal) {
        udpSignal->reConnectServer();
    }
}

void SignalManager::setNetworkConnected(bool connected) {
    {
        std::lock_guard<std::mutex> lock(tcpMutex);
        if (tcpSignal) {
            tcpSignal->setNetworkConnected(connected);
            return;
        }
    }
    std::lock_guard<std::mutex> lock(udpMutex);
    if (udpSignal) {
        udpSignal->setNetworkConnected(connected);
    }
}

// Returns 0 once the frame is queued, which says nothing about its delivery; that result comes
// later through the observer's SentMsgCallBack.
int SignalManager::SendMsg(char* data, int len, int, unsigned int msgId) {
    if (data == nullptr || len <= 0) {
        return -1;
    }
    // A caller without a receipt learns of this refusal only here.
    if (len > kMaxPackageSize) {
        SIGNAL_LOG("SendMsg", "SignalManager:message of " + std::to_string(len) + " bytes over the limit of " +
                                  std::to_string(kMaxPackageSize) + ", not sent");
        return -1;
    }
    {
        std::lock_guard<std::mutex> lock(tcpMutex);
        if (tcpSignal) {
            // The lock stays held during the call so that StopService or a new server list cannot
            // delete the transport while the frame is being queued.
            return tcpSignal->PutMsgToList(data, len, msgId, kSignalMsgLevel);
        }
    }
    std::lock_guard<std::mutex> lock(udpMutex);
    if (udpSignal) {
        return udpSignal->PutMsgToList(data, len, msgId, kSignalMsgLevel);
    }
    return -1;
}

// fetch_add returns the value before the increment, so the first id is 0, the next 1, and two
// threads cannot draw the same one until the unsigned counter wraps round to 0.
unsigned int SignalManager::getMsgId() { return nextMsgId.fetch_add(1); }

bool SignalManager::isUdp() { return udpMode; }

void SignalManager::removeId(unsigned int msgId) {
    std::lock_guard<std::mutex> lock(failedMutex);
    // Removes every entry equal to the id; an id that is not listed changes nothing.
    failedIds.remove(msgId);
}

void SignalManager::cancelLastIndex() {
    std::lock_guard<std::mutex> lock(lastIndexMutex);
    // An empty index means that no chain has begun, so the next indexed push is accepted as a
    // start and not reported as a gap.
    lastIndex.clear();
}

std::string SignalManager::getLastIndex() {
    std::lock_guard<std::mutex> lock(lastIndexMutex);
    return lastIndex;
}

// Each indexed push names its predecessor and itself. With "7" stored, a push with last "7" and
// current "8" fits and stores "8"; a following push with last "9" and current "10" does not match
// "8" and is reported as a loss. indexOnly only silences the log line for a chain that has not
// begun.
void SignalManager::checkPackageIndex(const Json::Value& push, bool indexOnly) {
    const BaseWirteBean index(push);
    if (index.last_index.empty() || index.current_index.empty()) {
        // A push that lacks either index leaves the chain as it was, so it neither reports a gap
        // nor hides one.
        return;
    }
    bool lost = false;
    {
        std::lock_guard<std::mutex> lock(lastIndexMutex);
        if (lastIndex.empty()) {
            if (!indexOnly) {
                ZV_INFO("package check: index cant empty");
            }
        } else {
            lost = index.last_index != lastIndex;
        }
        // Stored after a mismatch too, so the chain goes on from the new push and one gap is
        // reported once.
        lastIndex = index.current_index;
    }
    // Reported after the lock is released, because a listener that calls getLastIndex or
    // cancelLastIndex would otherwise lock the same non-recursive mutex again.
    if (lost) {
        if (auto* connect = listenerOrLog(ZuvaSDKManager::secretConnectManager, "connect manager")) {
            connect->onConnectPackageLost();
        }
    }
}

void SignalManager::startPackageIndex(const Json::Value& push) {
    const BaseWirteBean index(push);
    std::lock_guard<std::mutex> lock(lastIndexMutex);
    // Stored without a comparison, even when empty; an empty index leaves the chain unstarted, as
    // cancelLastIndex does.
    lastIndex = index.current_index;
}

void SignalManager::msgCallBack(int serverType, PackageBean* raw) {
    // Owns the packet from the first line, so every return, and an exception from a listener,
    // frees it.
    const std::unique_ptr<PackageBean> packet(raw);
    if (!packet || packet->type == 0) {
        return;
    }
    // Stamped before the dispatch, so a packet of an unknown type also counts as a sign of life
    // for pingCheck and keepCheck. A packet of type 0 has already returned and does not.
    lastRecvTime = Tool::steadyMs();
    const std::string& body = packet->body;
    // Parsed once: the index check and the records read the same tree.
    const Json::Value push = json::objectOf(body);
    switch (packet->type) {
        case S2C_PONG:
            onPong();
            break;
        case S2C_SESSION:
            // The chain restarts before the connect manager hears of the session, so a listener
            // that asks for the last index gets the new session's.
            startPackageIndex(push);
            if (auto* connect = listenerOrLog(ZuvaSDKManager::secretConnectManager, "connect manager")) {
                connect->onConnectSuccess(serverType, SessionBean(push));
            }
            break;
        case S2C_INDEX:
            checkPackageIndex(push, true);
            break;
        case S2C_USER_IN:
            // As in the cases below that check the index, the check comes before the delivery: the
            // connect manager learns of a gap before the push that revealed it is handed on.
            checkPackageIndex(push, false);
            if (auto* user = listenerOrLog(ZuvaSDKManager::secretUserManagerListener, "user manager")) {
                user->onSecretUserIn(UserInBean(push));
            }
            break;
        case V2_S2C_OFF:
            onSessionOffPacket(body);
            checkPackageIndex(push, false);
            if (auto* connect = listenerOrLog(ZuvaSDKManager::secretConnectManager, "connect manager")) {
                connect->onSessionOff();
            }
            break;
        case S2C_USER_NUM:
            checkPackageIndex(push, false);
            if (auto* user = listenerOrLog(ZuvaSDKManager::secretUserManagerListener, "user manager")) {
                user->onSecretUserNumChanged(NumBean(push));
            }
            break;
        case S2C_USER_UPDATE:
            checkPackageIndex(push, false);
            if (auto* user = listenerOrLog(ZuvaSDKManager::secretUserManagerListener, "user manager")) {
                user->onSecretUserChanged(UserUpdateBean(push));
            }
            break;
        case S2C_USER_OUT:
            checkPackageIndex(push, false);
            if (auto* user = listenerOrLog(ZuvaSDKManager::secretUserManagerListener, "user manager")) {
                user->onSecretUserOut(UserOutBean(push));
            }
            break;
        case S2C_CHAT:
            checkPackageIndex(push, false);
            if (auto* chat = listenerOrLog(ZuvaSDKManager::secretChatManagerListener, "chat manager")) {
                chat->onSecretChatReceive(ChatReceiveBean(push));
            }
            break;
        case S2C_USER_DISCONNECT:
            checkPackageIndex(push, false);
            if (auto* user = listenerOrLog(ZuvaSDKManager::secretUserManagerListener, "user manager")) {
                user->onSecretUserDisconnect(UserDisconnectBean(push));
            }
            break;
        case S2C_RPC:
            checkPackageIndex(push, false);
            if (auto* rpc = listenerOrLog(ZuvaSDKManager::secretRpcManagerListener, "remote call manager")) {
                rpc->onSecretRpcReceive(RpcReceiveBean(push));
            }
            break;
        case S2C_STATUS_ADD:
            ZV_INFO("S2C_STATUS_ADD:" + body);
            checkPackageIndex(push, false);
            if (auto* status = listenerOrLog(ZuvaSDKManager::secretStatusManagerListener, "room-state manager")) {
                status->onSecretStatusAdd(StatusAddBean(push));
            }
            // Runs after the room-state manager has been told, so the state is announced before
            // the stream made from it.
            streamStep(packet->type, push, body);
            break;
        case S2C_STATUS_DELETE:
            ZV_INFO("S2C_STATUS_DELETE:" + body);
            checkPackageIndex(push, false);
            if (auto* status = listenerOrLog(ZuvaSDKManager::secretStatusManagerListener, "room-state manager")) {
                status->onSecretStatusDelete(StatusDeleteBean(push));
            }
            streamStep(packet->type, push, body);
            break;
        case V3_S2C_STATUS_UPDATE:
            ZV_INFO("V3_S2C_STATUS_UPDATE:" + body);
            checkPackageIndex(push, false);
            if (auto* status = listenerOrLog(ZuvaSDKManager::secretStatusManagerListener, "room-state manager")) {
                status->onSecretStatusChanged(StatusUpdateBean(push));
            }
            break;
        case S2C_PKG:
            // Delivered without an index check, so these packets neither advance the chain nor
            // reveal a gap.
            if (auto* pkg = listenerOrLog(ZuvaSDKManager::secretPkgManagerListener, "package manager")) {
                pkg->onSecretPkgReceive(PkgReceiveBean(push));
            }
            break;
        default:
            break;  // only the time stamp
    }
}

// The awaited answer to a ping: cancels the pending ping check and also the keep check, which then
// stays off until startKeepTimer or a restart by pingCheck. The old linkUp is tested before it is
// set.
void SignalManager::onPong() {
    if (linkUp) {
        signalKeepTimer.Expire();
    }
    keepTimer.Expire();
    linkUp = true;
}

// Cancels both checks as a pong does, but marks the link down. Pings sent after that arm no ping
// check until a pong or a status other than -1 sets linkUp again.
void SignalManager::onSessionOffPacket(const std::string& body) {
    if (linkUp) {
        signalKeepTimer.Expire();
    }
    keepTimer.Expire();
    linkUp = false;
    SIGNAL_LOG("msgCallBack", "recevie V2_S2C_OFF msg" + body);
}

// A room state tagged "stream" is also a stream: added states create it, deleted ones remove it.
void SignalManager::streamStep(char type, const Json::Value& root, const std::string& body) {
    if (json::getString(root, "tag") != "stream") {
        return;
    }
    const std::string statusId = json::getString(root, "status_id");
    auto* stream = listenerOrLog(ZuvaSDKManager::secretStreamManagerListener, "stream manager");
    if (type == S2C_STATUS_ADD) {
        std::string statusExtend;
        std::string sessionId;
        // Tested before the listener, so a state with unusable fields is logged and dropped even
        // when there is no stream manager.
        if (!json::scalarText(root["status_extend"], statusExtend) ||
            !json::scalarText(root["session_id"], sessionId)) {
            SIGNAL_LOG("msgCallBack", "SignalManager:stream state without text status_extend/session_id:" + body);
            return;
        }
        if (stream) {
            stream->onSecretStreamCreate(StreamBean(statusExtend, sessionId, statusId));
        }
        return;
    }
    SIGNAL_LOG("msgCallBack", "remove stream:" + statusId);
    if (stream) {
        // A deletion identifies the stream by its status id alone; the other two fields are left
        // empty.
        stream->onSecretStreamDestory(StreamBean("", "", statusId));
    }
}

void SignalManager::statusCallBack(int serverType, int status, std::string ip, int port) {
    ZV_INFO("statusCallBack" + ip + " status:" + std::to_string(status) + " isUdp:" + (udpMode ? "1" : "0"));
    if (auto* connect = ZuvaSDKManager::secretConnectManager) {
        connect->onConnectStatusChanged(serverType, status, ip, port);
    } else {
        ZV_INFO("SignalManager:no connect manager for the status");
    }
    // Only -1 counts as losing the transport: it is logged as event 1017 with the server's address
    // and port, and clears linkUp so that later pings do not arm the ping check.
    if (status == -1) {
        Json::Value details(Json::objectValue);
        details["ip"] = ip;
        details["port"] = port;
        logEventInfo(kEventTransportLost, json::write(details), false);
        linkUp = false;
    } else {
        linkUp = true;  // -2 too: the transport goes on with the next round
    }
}

// Called straight from the transport thread when a ping has left, not through the worker. While
// the link is down no check is armed.
void SignalManager::onPingSent() {
    if (linkUp) {
        signalKeepTimer.StartOneTimer(timings.pingCheckDelayMs, [this]() { pingCheck(); });
    }
}

void SignalManager::startSignalKeepTimer() { onPingSent(); }

void SignalManager::stopSignalKeepTimer() {
    if (linkUp) {
        signalKeepTimer.Expire();
    }
}

void SignalManager::startKeepTimer() {
    // A timer that already runs is left alone, so repeated calls do not push the next check back.
    if (!keepTimer.isIdle()) {
        ZV_INFO("signal keep timer is running");
        return;
    }
    keepTimer.StartTimer(timings.keepCheckIntervalMs, [this]() { keepCheck(); });
}

void SignalManager::stopKeepTimer() {
    // Ends the ping check along with the keep check, but the ping check only while the link is up,
    // the same condition under which it is armed.
    if (linkUp) {
        signalKeepTimer.Expire();
    }
    keepTimer.Expire();
}

void SignalManager::restartKeepCheck() {
    // Expire has to come first, because startKeepTimer does nothing while the timer is not idle.
    keepTimer.Expire();
    startKeepTimer();
}

// Before the first packet lastRecvTime is 0, so the result is then the whole steady-clock reading.
int64_t SignalManager::msSinceLastRecv() const { return Tool::steadyMs() - lastRecvTime; }

// No pong within the delay after a ping.
void SignalManager::pingCheck() {
    ConnectManagerListener* connect = ZuvaSDKManager::connectManager;
    // With the network down a reconnect would be pointless, so the periodic keep check takes over
    // the watch.
    if (connect && !connect->networkIsConnected()) {
        restartKeepCheck();
        SIGNAL_LOG("operator()", "signal keep timeout but network is disconnect ");
        return;
    }
    const int64_t silentMs = msSinceLastRecv();
    // Any typed packet counts here, not just a pong. With the default timings the check runs 6000
    // ms after the ping: if the last packet came 1500 ms after it, the silence is 4500 ms and the
    // keep check takes over; if it came at 500 ms, the silence is 5500 ms, over the limit of 5000,
    // and the link is treated as dead.
    if (silentMs <= timings.pingSilenceLimitMs) {
        restartKeepCheck();
        SIGNAL_LOG("operator()", "signal keep timeout not to time:" + std::to_string(silentMs / 1000));
        return;
    }
    SIGNAL_LOG("operator()",
               "signal keep timeout:" + std::to_string(silentMs / 1000) + " or:" + std::to_string(lastRecvTime / 1000));
    // Without a connect manager no reconnect is asked for, but the event is still logged and the
    // user manager still told.
    if (connect) {
        connect->reconnectSignalTcp();
    }
    Json::Value details(Json::objectValue);
    details["isUdp"] = udpMode.load();
    details["waitSize"] = waitSizeForEvent();
    logEventError(kEventKeepAliveTimeout, json::write(details));
    SIGNAL_LOG("operator()", "signal keep onSecretSelfDisconnect");
    if (auto* user = ZuvaSDKManager::secretUserManagerListener) {
        user->onSecretSelfDisconnect();
    }
}

// What still waits to go out: the TCP queue, or else the UDP session's KCP backlog.
int SignalManager::waitSizeForEvent() {
    int waitSize = 0;
    {
        // Locked and released before tcpMutex is taken. Nesting them here would reverse the order
        // used by startService.
        std::lock_guard<std::mutex> lock(udpMutex);
        if (udpSignal) {
            waitSize = udpSignal->getWaitSendKcpSize();
        }
    }
    std::lock_guard<std::mutex> lock(tcpMutex);
    if (tcpSignal) {
        int delay = 0;
        bool connected = false;
        // Overwrites the UDP figure, so the TCP queue wins when both transports exist; delay and
        // connected are fetched only because the call needs them.
        tcpSignal->GetRtcSignalStatus(waitSize, delay, connected);
    }
    return waitSize;
}

void SignalManager::keepCheck() {
    ConnectManagerListener* connect = ZuvaSDKManager::connectManager;
    // Silence equal to the limit already counts: at the default 7000 ms, 6999 returns and 7000
    // goes on. The null test stands before isConnect so that a missing connect manager ends the
    // check.
    if (msSinceLastRecv() < timings.keepSilenceLimitMs || connect == nullptr || !connect->isConnect()) {
        return;
    }
    lastRecvTime = Tool::steadyMs();  // the next time-out comes one whole limit later at the earliest
    SIGNAL_LOG("operator()", "signal keep timeout startKeepTimer");
    logEventError(kEventKeepAliveTimeout, "");
    if (auto* user = ZuvaSDKManager::secretUserManagerListener) {
        user->onSecretSelfDisconnect();
    }
    connect->reconnectSignalTcp();
}

// Runs on the report timer and looks at one transport, UDP only when there is no TCP one. With no
// transport the size stays 0 and nothing is reported.
void SignalManager::queueReport() {
    int size = 0;
    int delay = 0;
    bool connected = false;
    bool found = false;
    {
        std::lock_guard<std::mutex> lock(tcpMutex);
        if (tcpSignal) {
            tcpSignal->GetRtcSignalStatus(size, delay, connected);
            found = true;
        }
    }
    if (!found) {
        std::lock_guard<std::mutex> lock(udpMutex);
        if (udpSignal) {
            udpSignal->GetRtcSignalStatus(size, delay, connected);
        }
    }
    if (size > 0) {
        size_t failed = 0;
        {
            // Held just for the count, after the transport locks have been released, so the
            // logging below runs without any of these mutexes.
            std::lock_guard<std::mutex> lock(failedMutex);
            failed = failedIds.size();
        }
        SIGNAL_LOG("operator()", "signal packets: size:" + std::to_string(size) + " delay:" + std::to_string(delay) +
                                     " isConnect:" + (connected ? "1" : "0") + " failed:" + std::to_string(failed));
    }
    // A queue of 1 to 5 frames gives just the log line above; from 6 on the backlog is also
    // recorded as event 1016.
    if (size > kQueueEventThreshold) {
        Json::Value details(Json::objectValue);
        details["size"] = size;
        details["delay"] = delay;
        logEventError(kEventQueueBacklog, json::write(details));
    }
}

// With logEventError the way by which the manager's numbered events reach the sink, so a sink
// passed to the constructor receives them in place of the event log.
void SignalManager::logEventInfo(uint32_t code, const std::string& msg, bool now) {
    eventSink->logInfo(code, msg, now);
}

void SignalManager::logEventError(uint32_t code, const std::string& msg) { eventSink->logError(code, msg); }

int SignalManager::SetKeepAliveTime(int) { return 0; }

int SignalManager::SetConnectOverTime(int) { return 0; }

int SignalManager::SetMaxMagBufSize(int) { return 0; }

}  // namespace zuva
