/*
 * Builds the signalling session and brings it back after a loss. connect() obtains a server list,
 * onServersLoaded() starts the transport, and onConnectStatusChanged() follows its links. A
 * session push reaches onConnectSuccess(), which completes it directly over UDP or after an HTTP
 * subscribe over TCP. Waiting and blocking work runs in background jobs that can outlive their
 * connection; the attempt counter, raised when a connection ends, lets them notice. Loss reports
 * from several sources are merged into one recovery through recoveryStartedMs.
 */
#include "Sdk/v3/manager/connectmanager.h"

#include <algorithm>
#include <chrono>

#include "Sdk/signal/packagebean.h"
#include "Sdk/signal/rtcsignal.h"
#include "Sdk/signal/signalmanager.h"
#include "Sdk/utils/httper.h"
#include "Sdk/utils/jsonutil.h"
#include "Sdk/utils/redact.h"
#include "Sdk/utils/responseutils.h"
#include "Sdk/utils/tool.h"
#include "Sdk/utils/url.h"
#include "Sdk/utils/zuvahttpmsg.h"
#include "Sdk/utils/zuvalog.h"
#include "Sdk/v3/manager/secret/netmanager.h"
#include "Sdk/v3/manager/secret/secretrpcmanagerlistener.h"
#include "Sdk/v3/manager/secret/secretstreammanagerlistener.h"
#include "Sdk/v3/manager/secret/secretusermanagerlistener.h"
#include "Sdk/v3/manager/usermanagerlistener.h"
#include "Sdk/v3/manager/zuvasdkmanager.h"
#include "Sdk/zuvasdk.h"

namespace zuva {

namespace {

// The server's "session expired" error code in a reply.
constexpr int kSessionErrorCode = 5;
// The statuses the transport reports that matter here; onConnectStatusChanged() does no loss
// handling for other values.
constexpr int kStatusConnected = 0;
constexpr int kStatusLost = -1;
constexpr int kStatusRoundFailed = -2;

// Looked up at each use, and either may be null, so callers test the result.
UserManagerListener* userSide() { return ZuvaSDKManager::userManager; }
SecretUserManagerListener* secretUserSide() { return ZuvaSDKManager::secretUserManagerListener; }

// The wall-clock time as a count of nanoseconds, taken from a microsecond clock.
std::string nanosecondClientId() {
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // The last three digits are always 0: 1234567 microseconds give "1234567000".
    return std::to_string(static_cast<long long>(micros) * 1000);
}

}  // namespace

ConnectManager::ConnectManager(NetManager& net, SignalManager& signal, const Timings& timings, SignalEventSink* events)
    : net(net), signal(signal), timings(timings), events(events) {}

// Background jobs hold a bare pointer to this object, so they must be stopped before its members
// go.
ConnectManager::~ConnectManager() { shutdown(); }

void ConnectManager::shutdown() {
    // The exchange lets just the first call do the work, so an explicit shutdown followed by the
    // destructor is fine.
    if (shutDown.exchange(true)) return;
    // The list listener goes first so that a late server list cannot start the transport again;
    // the jobs are stopped next because they use the transport.
    net.withdrawListener(&loadListener);
    threads.stop();
    signal.StopService();
    signal.stopUdpService();
}

void ConnectManager::runInBackground(std::function<void()> job) {
    // After shutdown a job is only logged and dropped, so no caller may count on its job having
    // run.
    if (!threads.start(std::move(job))) ZV_INFO("ConnectManager: stopped, job dropped");
}

// ---- events -----------------------------------------------------------------------------------

void ConnectManager::logEventInfo(uint32_t code, const std::string& msg) {
    // A sink given to the constructor replaces the global log; both ways get the redacted text.
    if (events) {
        events->logInfo(code, redactSecrets(msg), false);
    } else {
        ZuvaLog::getInstance()->logInfo(code, redactSecrets(msg));
    }
}

void ConnectManager::logEventError(uint32_t code, const std::string& msg) {
    if (events) {
        events->logError(code, redactSecrets(msg));
    } else {
        ZuvaLog::getInstance()->logError(code, redactSecrets(msg));
    }
}

void ConnectManager::answerReceipt(bool success) {
    // Taking the pointer and clearing it is one atomic step, so a success and a disconnect that
    // race still answer the receipt once.
    ReceiptListener* pending = receipt.exchange(nullptr);
    if (!pending) return;
    if (success) {
        pending->onSuccess();
    } else {
        pending->onError();
    }
}

// ---- public side ------------------------------------------------------------------------------

bool ConnectManager::isConnect() { return !getCurrentSession().session_id.empty(); }

// connecting covers the time until the transport reports a link, sessionPending the time from that
// link to the finished session.
bool ConnectManager::isConnecting() { return connecting || sessionPending; }

void ConnectManager::connect(const std::string& userId, const std::string& sessionExtend, ReceiptListener* receipt) {
    ZV_INFO("ConnectManager-info:connect");
    bool idle = false;
    // The exchange stands last, so connecting is claimed only when the other tests pass, and of
    // two simultaneous calls just one goes on. The loser answers its own receipt and leaves the
    // stored one alone.
    if (isConnect() || sessionPending || !connecting.compare_exchange_strong(idle, true)) {
        ZV_INFO("ConnectManager: Unrepeatable connection");
        if (receipt) receipt->onError();
        return;
    }
    firstConnect = true;
    // Must be set before the transport starts, since status reports are ignored without it.
    transportWanted = true;
    if (UserManagerListener* user = userSide()) user->onLoginConnect();
    sessionOff = false;
    udpWait = kUdpWaitIdle;
    reloadedWithoutSession = false;
    // Stored before the deadline job starts, so that a time-out finds the receipt to answer.
    this->receipt = receipt;
    watchFirstConnectDeadline();

    signal.SetConnectOverTime(kConnectOverTime);
    signal.SetMaxMagBufSize(kMaxMsgBufSize);
    signal.SetKeepAliveTime(kKeepAliveTime);

    const std::string cipher = ZuvaSDKManager::organizationCipher;
    const int version = static_cast<int>(ZuvaSDKManager::version.versionCode);
    editSubscribe([&](SubscribeBean& s) {
        s.session_extend = sessionExtend;
        s.use_id = userId;
        s.organization_cipher = cipher;
        s.version_code = version;
    });

    // Ties the coming list to this connect. If attempt is 4 now and a disconnect makes it 5,
    // onServersLoaded() sees 4 against 5 and drops the list.
    loadAttempt = attempt.load();
    // A list fetched from another server-select address is not reused: it names the old servers.
    net.dropOutdatedList();
    if (net.getCurrentIpArr().empty()) {
        net.loadServer(&loadListener, false);
    } else {
        // A list already at hand takes the same path as a fetched one, on this thread.
        loadListener.onLoadServerSuccess();
    }
}

void ConnectManager::disconnect() {
    ZV_INFO("disconnect");
    sessionOff = false;
    connecting = false;
    sessionPending = false;
    // Reports the closing transport still sends are ignored from here on.
    transportWanted = false;
    // Makes running jobs stale: those that captured the old number give up when they compare it.
    ++attempt;
    // A leftover recovery mark would make the first loss of the next connection join a recovery
    // nobody is running.
    endRecovery();
    // A connect that is given up here is answered now, not left waiting.
    answerReceipt(false);
    if (UserManagerListener* user = userSide()) user->disConnect();
    signal.CloseService(1);
    // A ping check still armed for the ended link would otherwise fire into the next connect: a
    // self-disconnect nobody caused, and a reconnect mark that drops the new session push.
    runInBackground([this] { signal.stopKeepTimer(); });
    clearCurrentSession();
}

void ConnectManager::reconnectTcp() {
    ZV_INFO("reconnectTcp");
    // A restart needs a list that has been handed over once; onServersLoaded() sets this flag.
    if (!serverLoaded) {
        ZV_INFO("not get server");
        return;
    }
    runInBackground([this] { signal.stopKeepTimer(); });
    if (connecting) {
        ZV_INFO("reconnectTcp is connecting");
        return;
    }
    if (!networkIsConnected()) {
        ZV_INFO("network is disconnect");
        return;
    }
    // A session ended through onSessionOff() is not revived here; connect() or disconnect() clears
    // the flag.
    if (sessionOff) return;
    connecting = true;
    // Stamps this restart as a running recovery, so loss reports that the close below causes join
    // it.
    noteTransportRecovering();
    if (SecretUserManagerListener* user = secretUserSide()) user->onReconnect();
    if (SecretStreamManagerListener* stream = ZuvaSDKManager::secretStreamManagerListener) stream->onReconnect();
    if (SecretRpcManagerListener* rpc = ZuvaSDKManager::secretRpcManagerListener) rpc->onReconnect();
    signal.CloseService(1);
    // While this mark stands, onDisConnected() does not report a self-disconnect, as the link was
    // closed on purpose. onConnected() clears it.
    restartMark = kRestartPending;
    clearCurrentSession();
    handOverServers();
    signal.startService();
    ZV_INFO("reconnectTcp end");
}

bool ConnectManager::checkHttp(const std::string& reply, const std::string& sessionValue) {
    // The result says whether the reply was a session error, not whether a reconnect was started.
    if (ResponseUtils::getCode(reply) != kSessionErrorCode) return false;
    // A late refusal of an old token is no loss: if "t1" is refused while "t2" is current, the
    // answer is true and nothing is restarted. An empty value skips this comparison.
    if (!sessionValue.empty() && sessionValue != getSession().getSession_token()) {
        ZV_INFO("session_token is not equel");
        return true;
    }
    ZV_INFO("reconnect http signal");
    recoverLostSession(sessionValue);
    return true;
}

// Callers without a token use this; the empty text turns off the comparison in beginRecovery().
void ConnectManager::reconnectSignalTcp() { recoverLostSession(std::string()); }

void ConnectManager::recoverLostSession(const std::string& lostToken) {
    // No session has ever come over UDP, so another UDP reconnect has little to build on and TCP
    // is tried instead.
    if (signal.isUdp() && !udpSessionOk) {
        changeToTcp();
        return;
    }
    // Refused room calls, keep-alive time-outs and the transport's own loss all come from one lost
    // link: the first trigger recovers it, the others join that recovery.
    switch (beginRecovery(lostToken)) {
        case Recovery::Joined:
            ZV_INFO("ConnectManager: a reconnect is under way, this trigger joins it");
            return;
        case Recovery::SessionReplaced:
            ZV_INFO("session_token is not equel");
            return;
        case Recovery::Started:
            break;
    }
    // From now until a link is reported up, onConnectSuccess() ignores session pushes, as they
    // belong to the link being given up.
    reconnecting = true;
    // Both counters are copied before the delay, so the job can tell an ended connection from a
    // link the transport has replaced by itself.
    const uint64_t started = attempt;
    const uint64_t link = linkReports;
    runInBackground([this, started, link] {
        if (!threads.sleepFor(std::chrono::milliseconds(delayMs()))) return;
        if (attempt != started) {
            // The session was ended meanwhile: nothing to reconnect.
            reconnecting = false;
        } else if (linkReports != link) {
            // The transport left the lost link by itself meanwhile; restarting now would drop the
            // link that is to bring the new session.
            ZV_INFO("ConnectManager: the link was replaced meanwhile, no restart");
            reconnecting = false;
        } else if (connecting) {
            reconnecting = false;
        } else if (networkIsConnected()) {
            // connecting is set before the restart, so reconnectTcp() and connect() stay out;
            // reconnecting is left set until the new link is up.
            connecting = true;
            ZV_INFO("reconnect reconnectSignalTcp");
            signal.reconnectTcp();
        } else {
            ZV_INFO("network not connect");
            reconnecting = false;
            // Nothing was restarted, so the mark is taken back and the next trigger can start a
            // recovery at once instead of joining this one.
            endRecovery();
        }
    });
}

void ConnectManager::reGetServer() {
    ZV_INFO("reGetServer");
    signal.StopService();
    net.clearSelectedIp();
    // The reload belongs to the connection current now; if that ends before the list arrives, the
    // list is dropped.
    loadAttempt = attempt.load();
    if (networkIsConnected()) {
        net.loadServer(&loadListener, true);
        return;
    }
    // Without a network the load would fail, so a job polls for it, sleeping between looks, and
    // leaves the caller free.
    runInBackground([this] {
        while (!networkIsConnected()) {
            if (!threads.sleepFor(std::chrono::milliseconds(delayMs()))) return;
        }
        net.loadServer(&loadListener, true);
    });
}

void ConnectManager::setNetworkIsConnect(bool connected) {
    // This method starts no reconnect itself; waiting jobs and later triggers read the flag.
    networkUp = connected;
    signal.setNetworkConnected(connected);
    if (!connected && !signal.isUdp()) {
        ZV_INFO("stopKeepTimer");
        runInBackground([this] { signal.stopKeepTimer(); });
    }
}

bool ConnectManager::networkIsConnected() { return networkUp; }

Session ConnectManager::getSession() {
    // Without a session the caller gets a default Session, so an empty result has to be expected.
    if (!isConnect()) {
        ZV_INFO("ConnectManager:Please establish the connection first");
        return Session();
    }
    return getCurrentSession().toSession();
}

std::list<std::string> ConnectManager::getServerArr() const { return net.getCurrentIpArr(); }

void ConnectManager::setServer(std::string server) {
    if (server.empty()) return;
    net.setIp(server);
    checkConnect(server);
}

// ---- server list and transport ------------------------------------------------------------------

void ConnectManager::onServersLoaded() {
    if (loadAttempt != attempt) {
        ZV_INFO("ConnectManager: server list arrived after the connection ended");
        return;
    }
    // The transport needs its servers before it is started, and serverLoaded is what permits a
    // later reconnectTcp().
    handOverServers();
    serverLoaded = true;
    signal.startService();
    ZV_INFO("ConnectManager:connect tcp ip:" + net.getSignalIp());
}

void ConnectManager::handOverServers() {
    const int udpPort = net.getUdpSocketPort();
    // A UDP port other than 0 selects UDP for all servers. With UDP port 9000 the UDP list gets
    // 9000; with 0 and socket port 7000 the TCP list gets 7000.
    const int port = udpPort != 0 ? udpPort : net.getSocketPort();
    std::list<CServer> servers;
    for (const std::string& ip : net.getCurrentIpArr()) servers.emplace_back(ip, port);
    if (udpPort != 0) {
        signal.setUdpServerList(servers);
    } else {
        signal.SetServerList(servers);
    }
}

void ConnectManager::changeToTcp() {
    // A reported loss, the UDP wait and a recovery can all ask for the fall-back; under the lock
    // the first one does it and the others leave at the next test.
    std::lock_guard<std::mutex> lock(fallbackLock);
    if (!signal.isUdp()) return;  // changed already
    ZV_INFO("change to tcp connect");
    signal.stopUdpService();
    logEventError(kEventTransportKind, "{\"result\":0}");
    // Built here with the TCP port, because handOverServers() would choose UDP again while a UDP
    // port is configured.
    const int port = net.getSocketPort();
    std::list<CServer> servers;
    for (const std::string& ip : net.getCurrentIpArr()) servers.emplace_back(ip, port);
    signal.SetServerList(servers);
    signal.startService();
}

void ConnectManager::checkConnect(const std::string& address) {
    std::lock_guard<std::mutex> lock(checkLock);
    // With a session the link is closed and rebuilt at once. During a connect the address is only
    // parked in pendingServer for onConnectSuccess(), and otherwise nothing happens.
    if (isConnect() && !address.empty()) {
        noteTransportRecovering();
        signal.CloseService(1);
        clearCurrentSession();
        connecting = true;
        handOverServers();
        signal.startService();
    } else if (connecting) {  // not once the session is on its way: it takes the address from here
        std::lock_guard<std::mutex> state(stateLock);
        pendingServer = address;
    }
}

// ---- internal side ------------------------------------------------------------------------------

void ConnectManager::onConnectStatusChanged(int serverType, int status, const std::string& ip, int port) {
    ZV_INFO("ConnectManager:onConnectStatusChanged  ip:" + ip + " port:" + std::to_string(port) +
            " status:" + std::to_string(status) + " serverType:" + std::to_string(serverType));
    // A closing transport can still report; without this test a late status would change the flags
    // of a connection that has ended.
    if (!transportWanted) {
        ZV_INFO("ConnectManager: the connection has ended, status ignored");
        return;
    }
    // Counts each report, good or bad. A recovery job that noted 7 and finds 8 after its delay
    // knows the transport has moved on and does not restart it.
    ++linkReports;
    connecting = false;
    sessionPending = status == kStatusConnected;
    if (status == kStatusConnected) {
        // Counts links that came up only; the reload job below compares it to see whether a reload
        // is still needed.
        ++linksUp;
        // The new link's session push is wanted, so onConnectSuccess() must accept it again.
        reconnecting = false;
        // A loss took this server off the list; reached again, it is a current server again.
        std::list<std::string> current = net.getCurrentIpArr();
        if (std::find(current.begin(), current.end(), ip) == current.end()) {
            current.push_back(ip);
            net.setCurrentIpArr(current);
        }
        // HTTP calls follow the link to the same server.
        net.setSignalIp(ip);
        net.setHttpIp(ip);
        if (signal.isUdp()) {
            logEventInfo(kEventTransportKind, "{\"result\":1}");
            if (firstConnect) watchFirstUdpSession();
        }
        onConnected(serverType);
        return;
    }
    if (status != kStatusLost && status != kStatusRoundFailed) return;
    // Before the first session there is nothing to recover: UDP gets one chance over TCP, and a
    // TCP failure ends the connect.
    if (firstConnect) {
        if (signal.isUdp()) {
            changeToTcp();
        } else {
            onSessionFailed();
        }
        return;
    }
    // The transport goes on to the next server by itself: that is the recovery of this loss.
    noteTransportRecovering();
    // With the network down the loss says nothing about the server, so the list is kept. Otherwise
    // the server is struck off: {a, b} becomes {b} when a is lost, and losing b too empties the
    // list and leads to a reload.
    if (networkUp) {
        std::list<std::string> list = net.getCurrentIpArr();
        if (list.empty()) return;
        list.remove(ip);
        net.setCurrentIpArr(list);
        if (list.empty()) {
            ZV_INFO("regetserver");
            // The first emptied list since a session was completed reloads without a pause. A
            // second one finds the flag set and pauses first, so failing servers do not cause a
            // tight reload loop.
            const bool repeated = reloadedWithoutSession.exchange(true);
            const uint64_t started = attempt;
            const uint64_t upAtLoss = linksUp;
            runInBackground([this, repeated, started, upAtLoss] {
                // The transport retries the lost server by itself: once it is up again, a reload
                // would only stop the new link and make a second session.
                if (linksUp != upAtLoss) {
                    ZV_INFO("ConnectManager: the link came back meanwhile, no reload");
                    return;
                }
                signal.stopKeepTimer();
                if (repeated) {
                    signal.StopService();
                    if (!threads.sleepFor(std::chrono::milliseconds(timings.repeatedReloadPauseMs))) return;
                    if (attempt != started) return;  // ended meanwhile
                }
                reGetServer();
            });
        }
    }
    // A failed round reports no self-disconnect; just the loss of a link does.
    if (status == kStatusLost) onDisConnected(serverType);
}

// A UDP link is "up" as soon as its socket is connected, and a server that refuses or drops the
// datagrams only causes silent reconnects, so the first connect could wait for ever. No session push
// within the wait counts as a loss before the first session: the same fall-back to TCP.
void ConnectManager::watchFirstUdpSession() {
    int idle = kUdpWaitIdle;
    // connect() resets the state to idle, so later links of the same connect do not arm a second
    // wait.
    if (!udpWait.compare_exchange_strong(idle, kUdpWaitArmed)) return;  // one wait per connect
    const uint64_t started = attempt;
    runInBackground([this, started] {
        if (!threads.sleepFor(std::chrono::milliseconds(timings.udpSessionWaitMs))) return;
        if (attempt != started || !firstConnect || !signal.isUdp()) return;  // ended or changed already
        int armed = kUdpWaitArmed;
        // The job and the session push both try to move the state away from armed. One exchange
        // succeeds, so either TCP takes over or the UDP session counts, not both.
        if (!udpWait.compare_exchange_strong(armed, kUdpWaitFellBack)) return;  // the session came
        ZV_INFO("ConnectManager: no udp session push in time");
        changeToTcp();
    });
}

void ConnectManager::watchFirstConnectDeadline() {
    // A newer connect raises the count, so the deadline of an earlier one cannot end it.
    const uint64_t mine = ++connectCount;
    const uint64_t started = attempt;
    runInBackground([this, mine, started] {
        if (!threads.sleepFor(std::chrono::milliseconds(timings.firstConnectDeadlineMs))) return;
        // Ended, superseded or completed meanwhile.
        if (connectCount != mine || attempt != started || !firstConnect || isConnect()) return;
        ZV_INFO("ConnectManager: no session within the connect deadline");
        onSessionFailed();
    });
}

void ConnectManager::onConnected(int serverType) {
    ZV_INFO("onConnected");
    // The restart is over, so a loss of this new link is reported again.
    restartMark = 0;
    runInBackground([this, serverType] { sendUdpSubscribe(serverType); });
}

void ConnectManager::sendUdpSubscribe(int serverType) {
    // Over TCP the server pushes the session by itself.
    if (!signal.isUdp()) return;
    // A new id for each link lets onConnectSuccess() tell the answer to this subscribe from one to
    // an earlier link.
    const std::string clientId = nanosecondClientId();
    {
        std::lock_guard<std::mutex> lock(stateLock);
        udpClientId = clientId;
    }
    editSubscribe([&](SubscribeBean& s) { s.client_id = clientId; });
    ZV_INFO("onConnected client_id:" + clientId);
    PackageBean packet(C2S_SUBSCRIBE, getSubscribe().json());
    // A packet that could not be queued is only logged; during a first connect the UDP wait then
    // leads to TCP.
    if (signal.SendMsg(packet.frameBuffer.data(), static_cast<int>(packet.frameBuffer.size()), serverType,
                       signal.getMsgId()) != 0) {
        ZV_INFO("ConnectManager: subscribe packet not queued");
    }
}

void ConnectManager::onDisConnected(int) {
    runInBackground([this] {
        // Tested inside the job, so the state at the time it runs decides. A deliberate restart or
        // an ended session is not a self-disconnect.
        if (restartMark == kRestartPending || sessionOff) return;
        if (SecretUserManagerListener* user = secretUserSide()) user->onSecretSelfDisconnect();
    });
}

void ConnectManager::onConnectSuccess(int serverType, const SessionBean& session) {
    ZV_INFO("ConnectManager:onConnectSuccess serverType:" + std::to_string(serverType) +
            " session:" + session.session_id + " client_id:" + session.client_id);
    // The push came over a link about to be replaced; accepting it would make a session that is
    // dropped at once.
    if (reconnecting) {
        ZV_INFO("reconnecting");
        return;
    }
    const bool udp = signal.isUdp();
    if (udp) {
        std::string expected;
        {
            std::lock_guard<std::mutex> lock(stateLock);
            expected = udpClientId;
        }
        // Only two known and different ids reject the push: expected "2000" against "1000" is
        // dropped, while an empty id on either side passes.
        if (!expected.empty() && !session.client_id.empty() && expected != session.client_id) {
            ZV_INFO("udp session is not equal:" + expected + " serverId:" + session.client_id);
            return;
        }
        int armed = kUdpWaitArmed;
        // A failed exchange leaves the real state in armed. Idle or an earlier session passes, so
        // later UDP sessions are accepted; only a finished fall-back rejects the push.
        if (!udpWait.compare_exchange_strong(armed, kUdpWaitSessionCame) && armed == kUdpWaitFellBack) {
            ZV_INFO("ConnectManager: udp session push after the change to tcp, ignored");
            return;
        }
    }
    if (SecretUserManagerListener* user = secretUserSide()) user->onSecretSelfConnect();
    std::string wanted;
    {
        std::lock_guard<std::mutex> lock(stateLock);
        wanted.swap(pendingServer);  // used once
    }
    if (!wanted.empty()) checkConnect(wanted);
    // Answered at the push, before the HTTP subscribe over TCP. If that subscribe fails, the
    // receipt is already used up and the failure is told by the session event.
    answerReceipt(true);

    if (udp) {
        // UDP has now proved to work, so later losses are recovered over UDP instead of falling
        // back to TCP. The subscribe packet went out before the push, so no HTTP call is needed.
        udpSessionOk = true;
        completeSession(session);
        return;
    }

    // The client id belongs to the UDP subscribe and must not go out in the HTTP body.
    editSubscribe([](SubscribeBean& s) { s.client_id.clear(); });
    Json::Value body;
    json::parseObject(getSubscribe().json(), body);
    // The global cipher only fills a gap; one already in the body stays.
    if (json::getString(body, "organization_cipher").empty()) {
        body["organization_cipher"] = ZuvaSDKManager::organizationCipher;
    }
    body["session_id"] = session.session_id;
    const std::string url = Url::getInstance()->roomSubscribe(net.getSignalIp(), net.getHttpPort());
    const uint64_t current = attempt;
    runInBackground(
        [this, text = json::write(body), url, session, current] { subscribeTask(text, url, session, current); });
}

void ConnectManager::subscribeTask(const std::string& body, const std::string& url, const SessionBean& session,
                                   uint64_t started) {
    const HttpRs rs = Httper::getInstance()->postJSON(url, body, std::chrono::milliseconds(timings.subscribeTimeoutMs));
    // Even a good answer is dropped once the connection has ended, or a closed session would
    // become the current one.
    if (attempt != started) {
        ZV_INFO("ConnectManager: subscribe answered after the session ended");
        return;
    }
    const bool answered = rs.success;
    // A working transfer is not enough: the reply's own code must be 0 as well.
    if (answered && ResponseUtils::getCode(rs.replyBody) == 0) {
        completeSession(session);
        return;
    }

    ZuvaHttpMsg record;
    record.request_args = body;
    record.request_type = "POST";
    record.request_url = url;
    record.reply_args = rs.replyBody;
    record.http_code = static_cast<int32_t>(rs.httpCode);
    // The transport error is recorded only when no answer came; otherwise the reply carries the
    // reason.
    if (!answered) record.http_error = rs.getErrorInfo();
    logEventError(kEventSubscribeFailed, record.toJson());

    if (answered) {
        ZV_INFO("ConnectManager: return error" + redactSecrets(rs.getErrorInfo()) + redactSecrets(body));
        if (firstConnect) {
            onSessionFailed();
        } else {
            // Cleared before the recovery is started, because its job gives up when it finds
            // another connect under way.
            connecting = false;
            endRecovery();  // this recovery has failed: the next one starts now
            // The subscribe is for a session that is not current yet, so there is no token to
            // compare: an expired session always leads to a reconnect.
            checkHttp(rs.replyBody, std::string());
        }
    } else {
        ZV_INFO("ConnectManager: http error:" + redactSecrets(rs.getErrorInfo()) + redactSecrets(body));
        if (firstConnect) {
            onSessionFailed();
        } else {
            connecting = false;
            endRecovery();  // this recovery has failed: the next one starts now
            // No reply means no code to judge, so the link is recovered without the session check.
            reconnectSignalTcp();
        }
    }
}

void ConnectManager::completeSession(const SessionBean& session) {
    // Whether a room is to be joined again is decided before the session can be used: a join the
    // application makes on hearing of the new session is not made a second time.
    UserManagerListener* user = userSide();
    const bool rejoin = user && user->isLogined();
    // A completed session ends the run of failed reloads, so the next one starts without the
    // pause.
    reloadedWithoutSession = false;
    {
        // A trigger that found the old session lost either began before this (and joined) or sees
        // the new one (and is stale): it never starts a recovery of the session just made.
        std::lock_guard<std::mutex> lock(recoveryLock);
        setCurrentSession(session);
        endRecovery();
    }
    connecting = false;
    sessionPending = false;
    // Raised after the session is stored and the flags are cleared, so a listener can use the
    // session inside its callback.
    raiseSessionConnected();
    // From here on a loss leads to recovery instead of a failed connect.
    firstConnect = false;
    if (rejoin) startReLogin();
}

void ConnectManager::startReLogin() {
    runInBackground([] {
        ZV_INFO("ConnectManager: reLogin");
        // The user side is looked up again because it may have changed before the job runs.
        if (UserManagerListener* user = userSide()) user->reLogin();
    });
}

ConnectManager::Recovery ConnectManager::beginRecovery(const std::string& lostToken) {
    std::lock_guard<std::mutex> lock(recoveryLock);
    // completeSession() stores a session under the same lock, so the token compared here is either
    // wholly old or wholly new.
    if (!lostToken.empty() && lostToken != getSession().getSession_token()) return Recovery::SessionReplaced;
    // A recovery is taken as running for its delay plus one subscribe time-out. With 1000 and 5000
    // ms, a trigger after 4000 ms joins it, and one after 6000 ms starts a new one.
    const int64_t recoveryJoinWindowMs = timings.reconnectDelayMs + timings.subscribeTimeoutMs;
    // 0 stands for no recovery, so a clock reading of 0 is raised to 1.
    const int64_t now = std::max<int64_t>(Tool::steadyMs(), 1);
    int64_t started = recoveryStartedMs.load();
    do {
        if (started != 0 && now - started < recoveryJoinWindowMs) return Recovery::Joined;
    } while (!recoveryStartedMs.compare_exchange_weak(started, now));
    return Recovery::Started;
}

void ConnectManager::endRecovery() { recoveryStartedMs = 0; }

// Overwrites an older mark, so the joining window starts anew with each restart of the transport.
void ConnectManager::noteTransportRecovering() { recoveryStartedMs = std::max<int64_t>(Tool::steadyMs(), 1); }

void ConnectManager::onConnectPackageLost() { raiseSessionPackageLost(); }

void ConnectManager::onServerArrChanged() { raiseServerArrChanged(); }

void ConnectManager::onServerArrFinshed(int count) { raiseServerArrFinshed(count); }

void ConnectManager::onSessionOff() {
    // Unlike disconnect(), this leaves the flag set, so reconnectTcp() and the self-disconnect
    // report stay off until the next connect() or disconnect().
    sessionOff = true;
    connecting = false;
    sessionPending = false;
    transportWanted = false;
    ++attempt;
    endRecovery();
    answerReceipt(false);
    if (UserManagerListener* user = userSide()) user->disConnect();
    signal.StopService();
    clearCurrentSession();
    ZV_INFO("ConnectManager:onSessionOff");
    // Comes last, when all state is cleared, so a listener already finds the manager without a
    // session.
    raiseSessionOff();
}

void ConnectManager::onSessionFailed() {
    // The clean-up runs before the event, so a listener that calls connect() from its callback is
    // not refused as a repeated connection.
    disconnect();
    raiseSessionFailed();
}

}  // namespace zuva
