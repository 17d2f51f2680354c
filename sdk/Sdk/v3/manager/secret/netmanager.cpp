/*
 * Turns a server-select reply into one chosen address for signalling and HTTP. loadServer queues
 * the caller's listener and starts a thread on which runLoad repeats runPass until a pass reports
 * Finished. A pass fetches addresses and ports, probes the addresses one after another and feeds
 * each result to handleMessage, which edits the list and may select. Queued listeners are answered
 * through releasePending as soon as a selection exists, possibly while later probes still run.
 * Callbacks are made with neither pendingLock nor ipLock held by this code, and pendingLock is
 * taken before ipLock.
 */
#include "Sdk/v3/manager/secret/netmanager.h"

#include <algorithm>
#include <system_error>

#include "Sdk/signalsdkparts.h"
#include "Sdk/utils/httper.h"
#include "Sdk/utils/iputils.h"
#include "Sdk/utils/jsonutil.h"
#include "Sdk/utils/redact.h"
#include "Sdk/utils/responseutils.h"
#include "Sdk/utils/url.h"
#include "Sdk/v3/entity/api/serverselectresbean.h"
#include "Sdk/v3/manager/secret/secretconnectmanagerlistener.h"
#include "Sdk/v3/manager/zuvasdkmanager.h"
#include "Sdk/zuvasdk.h"

namespace zuva {

NetManager* NetManager::getInstance() { return &SignalSdkParts::process().net(); }

NetManager::NetManager() : NetManager(Timings()) {}

NetManager::NetManager(const Timings& timings) : timings(timings), privateRule(&IpUtils::isLocalIp) {
    // Made first, so that they are there for as long as this manager.
    Httper::getInstance();
    // The callback captures this, so the destructor has to unset it. Address and port are copied
    // under one lock, so Url gets a pair that belongs together.
    Url::getInstance()->setServerStateSource([this] {
        Url::ServerState state;
        std::lock_guard<std::recursive_mutex> lock(ipLock);
        state.httpIp = httpIp;
        state.httpPort = httpPort;
        state.useFallbackBase = useFallbackBase;
        return state;
    });
}

void NetManager::stop() { threads.stop(); }

NetManager::~NetManager() {
    // Threads go first: a running pass still builds its URLs through Url, which reads this
    // object's state through the source removed next.
    threads.stop();
    Url::getInstance()->setServerStateSource(nullptr);
}

SecretConnectManagerListener* NetManager::connectSide() { return ZuvaSDKManager::secretConnectManager; }

// ---- loading ----------------------------------------------------------------------------------

void NetManager::loadServer(LoadServerListener* listener, bool force) {
    // Comes before the selection check, or a selection fetched from a previous address or group
    // would answer this call.
    dropOutdatedList();
    if (hasSelection()) {
        if (listener) listener->onLoadServerSuccess();
        return;
    }
    bool answerNow = false;
    {
        std::lock_guard<std::mutex> lock(pendingLock);
        if (listener) {
            pendingListeners.push_back(listener);
            ZV_INFO("add listerner");
            // Checked again under pendingLock: a pass may have selected and emptied the queue
            // since the first check, and nobody would then answer this listener. releasePending
            // takes the queue under the same lock, so either it finds the listener or this check
            // finds the selection.
            if (hasSelection()) {
                // Answered here, so withdrawn from the queue: a listener hears of one selection once.
                pendingListeners.erase(std::prev(pendingListeners.end()));
                answerNow = true;
            }
        }
        if (!answerNow) {
            // An unforced call joins the running load, its listener being queued already. A forced
            // one starts another load beside it, which is why activeLoads is a count and not a
            // flag.
            if (activeLoads > 0 && !force) {
                ZV_INFO("isLoading");
                return;
            }
            if (force) {
                std::lock_guard<std::recursive_mutex> ip(ipLock);
                httpIp.clear();
                signalIp.clear();
                currentIpArr.clear();
            }
            // Counted before the thread exists, so a second caller arriving now joins this load.
            ++activeLoads;
        }
    }
    if (answerNow) {
        ZV_INFO("load listerner");
        listener->onLoadServerSuccess();
        return;
    }
    try {
        // A refused or failed start must take the count back, or activeLoads would stay above 0
        // and later unforced calls would wait for a load that does not run.
        if (!threads.start([this, force] { runLoad(force); })) endLoad();
    } catch (const std::system_error&) {
        endLoad();
        throw;
    }
}

void NetManager::withdrawListener(LoadServerListener* listener) {
    std::unique_lock<std::mutex> lock(pendingLock);
    pendingListeners.remove(listener);
    // Removing from the queue is not enough: releasePending may have moved the listener to its
    // local list already. The wait covers every release in progress, not just the one holding this
    // listener.
    releaseDone.wait(lock, [this] { return releasing == 0; });
}

bool NetManager::dropOutdatedList() {
    // Read before ipLock is taken, so settingsLock is not acquired while ipLock is held.
    const std::string current = selectSource();
    {
        std::lock_guard<std::recursive_mutex> lock(ipLock);
        if (!listSource || *listSource == current) return false;
        currentIpArr.clear();
        httpIp.clear();
        signalIp.clear();
        httpPort = 0;
        socketPort = 0;
        udpSocketPort = 0;
        listSource.reset();
    }
    ZV_INFO("NetManager:server-select address or group changed, server list dropped");
    return true;
}

// The line break keeps the two parts apart: "ab" with no group and "a" with group "b" would
// otherwise give the same text.
std::string NetManager::selectSource() const { return Url::getInstance()->getCustomServer() + "\n" + getServerGroup(); }

// Finished means runPass has already ended the load, so only a stop during the pause ends it here;
// activeLoads drops once per load. Once an empty pass has asked for RetryUnforced, the load stays
// unforced for its remaining passes.
void NetManager::runLoad(bool force) {
    bool forced = force;
    for (;;) {
        const PassEnd end = runPass(forced);
        if (end == PassEnd::Finished) return;
        if (end == PassEnd::RetryUnforced) forced = false;
        if (!threads.sleepFor(std::chrono::milliseconds(timings.retryDelayMs))) {
            endLoad();
            return;
        }
    }
}

NetManager::PassEnd NetManager::runPass(bool force) {
    // Taken before the request: if the address or group changes while it is under way, the list is
    // stored under the old source and dropOutdatedList later discards it.
    const std::string source = selectSource();
    const std::string url = Url::getInstance()->serverSelect();
    const std::string group = getServerGroup();
    HttpRs rs;
    if (group.empty()) {
        rs = Httper::getInstance()->get(url, std::chrono::milliseconds(timings.selectTimeoutMs));
    } else {
        Json::Value body(Json::objectValue);
        body["server_group"] = group;
        rs =
            Httper::getInstance()->postJSON(url, json::write(body), std::chrono::milliseconds(timings.selectTimeoutMs));
    }

    if (!rs.success) {
        // Plain http is never tried instead: a TLS failure stays a failure of this request.
        ZV_INFO("NetManager:get server failed" + redactSecrets(rs.getErrorInfo()));
        // Reaches Url through the server state source, so successive failed requests alternate
        // between the two settings.
        useFallbackBase = !useFallbackBase;
        const int before = failCount++;
        // With a limit of 4, earlier counts 0, 1 and 2 lead to a retry and 3 gives up. A forced
        // load goes on retrying failed requests past the limit, but they still count.
        if (before >= kMaxFailedPasses - 1 && !force) {
            failCount = 0;
            // The load ends before giveUp calls out, so a loadServer made from that callback does
            // not join this finished load.
            endLoadWithoutServer();
            ZV_INFO("NetManager:get server failed" + redactSecrets(rs.getErrorInfo()));
            giveUp();
            return PassEnd::Finished;
        }
        return PassEnd::Retry;
    }

    // The service answered but reported an error code, so there is no retry, not even for a forced
    // load.
    if (ResponseUtils::getCode(rs.replyBody) != 0) {
        useFallbackBase = !useFallbackBase;
        endLoadWithoutServer();
        ZV_INFO("NetManager:get server failed" + redactSecrets(rs.getErrorInfo()));
        giveUp();
        return PassEnd::Finished;
    }

    ZV_INFO("server:" + redactSecrets(rs.replyBody));
    const ServerSelectResBean reply(rs.replyBody);
    {
        // Ports are stored before probing because hasSelection needs them: without them the first
        // selected address could not release the waiting listeners.
        std::lock_guard<std::recursive_mutex> lock(ipLock);
        httpPort = reply.http_port;
        socketPort = reply.socket_port;
        udpSocketPort = reply.udp_socket_port;
        listSource = source;
    }
    const std::list<std::string> intranet = getCurrentIntranetIpList(reply.server);
    const std::list<std::string> internet = getCurrentInternetIpList(reply.server);
    // Probes run one at a time, private ones first. With default time-outs, two silent private and
    // three silent public addresses take up to 2 x 1 s + 3 x 5 s = 17 s.
    probeGroup(intranet, kPrivateAnswered, timings.privateProbeTimeoutMs);
    probeGroup(internet, kPublicAnswered, timings.publicProbeTimeoutMs);
    // A stop cuts the probing short, so the result is not reported to the connect side.
    if (threads.stopping()) {
        endLoad();
        return PassEnd::Finished;
    }
    return handleInternetFinished();
}

void NetManager::probeGroup(const std::list<std::string>& group, int answeredStatus, int timeoutMs) {
    int remaining = static_cast<int>(group.size());
    for (const std::string& ip : group) {
        if (threads.stopping()) return;
        // Counts down within this group only: three addresses get 2, 1 and 0. The last private
        // address can therefore be selected before any public one is probed.
        --remaining;
        const HttpRs rs =
            Httper::getInstance()->head(Url::getInstance()->assistOk(ip), std::chrono::milliseconds(timeoutMs));
        ZV_INFO("NetManager:check" + ip + " info:" + redactSecrets(rs.getErrorInfo()));
        if (rs.success) {
            handleMessage(ip, answeredStatus, remaining);
        } else {
            ZV_INFO("NetManager:get server failed" + ip + " error:" + redactSecrets(rs.getErrorInfo()));
            handleMessage(ip, kNoAnswer, remaining);
        }
    }
}

// Judges the pass by the size of the whole list. An empty list shares failCount with failed select
// requests, so three failed requests followed by one empty pass already reach the limit of 4.
NetManager::PassEnd NetManager::handleInternetFinished() {
    const int count = addressCount();
    if (count == 0) {
        const int before = failCount++;
        if (before < kMaxFailedPasses - 1) return PassEnd::RetryUnforced;
    }
    failCount = 0;
    if (count == 0) {
        endLoadWithoutServer();
    } else {
        endLoad();
    }
    SecretConnectManagerListener* side = connectSide();
    if (!side) return PassEnd::Finished;
    if (count == 0) side->onSessionFailed();
    side->onServerArrFinshed(count);
    return PassEnd::Finished;
}

void NetManager::giveUp() {
    SecretConnectManagerListener* side = connectSide();
    if (!side) return;
    side->onSessionFailed();
    // The count can be above 0 even now, since a failed request leaves an earlier list in place.
    side->onServerArrFinshed(addressCount());
}

void NetManager::endLoad() {
    {
        std::lock_guard<std::mutex> lock(pendingLock);
        --activeLoads;
    }
    // Called after the block has released pendingLock, which releasePending takes itself and which
    // is not recursive.
    releasePending();
}

void NetManager::endLoadWithoutServer() {
    {
        std::lock_guard<std::mutex> lock(pendingLock);
        --activeLoads;
        // Done under the same lock as the count: a listener queued before this point is dropped,
        // and one queued after it sees the lowered count.
        if (!hasSelection()) pendingListeners.clear();
    }
    releasePending();
}

void NetManager::releasePending() {
    std::list<LoadServerListener*> ready;
    {
        std::lock_guard<std::mutex> lock(pendingLock);
        if (pendingListeners.empty() || !hasSelection()) return;
        // Swapping empties the queue, so two threads releasing at once cannot answer the same
        // entry twice. Raising releasing under the same lock leaves no gap in which
        // withdrawListener could miss the listener.
        ready.swap(pendingListeners);
        ++releasing;
    }
    ZV_INFO("handleMessage callback");
    // Runs without pendingLock, so a listener may call loadServer from its callback.
    for (LoadServerListener* listener : ready) listener->onLoadServerSuccess();
    {
        std::lock_guard<std::mutex> lock(pendingLock);
        --releasing;
    }
    releaseDone.notify_all();
}

// ---- pass steps ---------------------------------------------------------------------------------

void NetManager::handleMessage(const std::string& ip, int status, int remaining) {
    if (status == kNoAnswer) {
        removeIp(ip, nullptr);
    } else {
        std::lock_guard<std::recursive_mutex> lock(ipLock);
        if (!containsLocked(ip)) {
            if (status == kPrivateAnswered) {
                currentIpArr.push_front(ip);
            } else {
                currentIpArr.push_back(ip);
            }
        }
    }
    bool selected = false;
    {
        std::lock_guard<std::recursive_mutex> lock(ipLock);
        // Selects the address that has just answered, once it is the last of its group or the
        // second one in the list. If private A answers with B still to come, nothing is selected
        // yet; if B then answers, B is chosen, and if B is silent, removeIp falls back to A.
        if ((signalIp.empty() || httpIp.empty()) && status != kNoAnswer &&
            (remaining == 0 || currentIpArr.size() == 2)) {
            signalIp = ip;
            httpIp = ip;
            selected = true;
            ZV_INFO("handleMessage");
        }
    }
    if (SecretConnectManagerListener* side = connectSide()) side->onServerArrChanged();
    // Left until ipLock is free: releasePending takes pendingLock first, and the opposite order
    // could deadlock with loadServer.
    if (selected) releasePending();
}

void NetManager::removeIp(const std::string& ip, LoadServerListener* listener) {
    bool selected = false;
    bool reload = false;
    {
        std::lock_guard<std::recursive_mutex> lock(ipLock);
        currentIpArr.remove(ip);
        // The selection is kept only while both addresses are still listed; otherwise both move to
        // the front entry, even if just one was lost.
        if (!signalIp.empty() && containsLocked(signalIp) && containsLocked(httpIp)) return;
        if (!currentIpArr.empty()) {
            signalIp = currentIpArr.front();
            httpIp = currentIpArr.front();
            selected = true;
        } else {
            // The removed address was the last one: it cannot stay selected.
            signalIp.clear();
            httpIp.clear();
            reload = listener != nullptr;
        }
    }
    if (selected) {
        releasePending();
        if (listener) listener->onLoadServerSuccess();
    }
    // Passes hand in no listener, so a silent last address does not start a load from inside a
    // load.
    if (reload) loadServer(listener, false);
}

std::list<std::string> NetManager::getCurrentIntranetIpList(const std::list<std::string>& servers) const {
    std::list<std::string> found;
    for (const std::string& ip : servers) {
        if (!isPrivate(ip)) continue;
        ZV_INFO("add locale:" + ip);
        found.push_back(ip);
    }
    return found;
}

std::list<std::string> NetManager::getCurrentInternetIpList(const std::list<std::string>& servers) const {
    std::list<std::string> found;
    for (const std::string& ip : servers) {
        if (isPrivate(ip)) continue;
        ZV_INFO("add remote:" + ip);
        found.push_back(ip);
    }
    return found;
}

bool NetManager::isPrivate(const std::string& ip) const {
    std::function<bool(const std::string&)> rule;
    {
        std::lock_guard<std::mutex> lock(settingsLock);
        // Copied so that the rule runs without settingsLock. An empty rule makes every address
        // public.
        rule = privateRule;
    }
    return rule && rule(ip);
}

// ---- the list and the selection ---------------------------------------------------------------

std::list<std::string> NetManager::getCurrentIpArr() const {
    std::lock_guard<std::recursive_mutex> lock(ipLock);
    return currentIpArr;
}

void NetManager::setCurrentIpArr(const std::list<std::string>& list) {
    std::lock_guard<std::recursive_mutex> lock(ipLock);
    currentIpArr = list;
}

// Rotates the list without looking up the current httpIp: {A, B, C} becomes {B, C, A} with httpIp
// B, and the next call gives C.
void NetManager::changeHttpIp() {
    std::lock_guard<std::recursive_mutex> lock(ipLock);
    if (currentIpArr.size() <= 1) return;
    const std::string first = currentIpArr.front();
    currentIpArr.pop_front();
    httpIp = currentIpArr.front();
    currentIpArr.push_back(first);
}

void NetManager::setIp(const std::string& ip) {
    std::lock_guard<std::recursive_mutex> lock(ipLock);
    if (!containsLocked(ip)) return;
    signalIp = ip;
    httpIp = ip;
}

bool NetManager::containsIp(const std::string& ip) const {
    std::lock_guard<std::recursive_mutex> lock(ipLock);
    return containsLocked(ip);
}

// The caller must hold ipLock.
bool NetManager::containsLocked(const std::string& ip) const {
    return std::find(currentIpArr.begin(), currentIpArr.end(), ip) != currentIpArr.end();
}

int NetManager::addressCount() const {
    std::lock_guard<std::recursive_mutex> lock(ipLock);
    return static_cast<int>(currentIpArr.size());
}

bool NetManager::hasSelection() const {
    std::lock_guard<std::recursive_mutex> lock(ipLock);
    return hasSelectionLocked();
}

bool NetManager::hasSelectionLocked() const {
    // The UDP port is not required. The ports start at 0, so addresses set by hand make no
    // selection before a reply has brought ports.
    return !httpIp.empty() && !signalIp.empty() && httpPort >= 1 && socketPort >= 1;
}

std::string NetManager::getHttpIp() const {
    std::lock_guard<std::recursive_mutex> lock(ipLock);
    return httpIp;
}

std::string NetManager::getSignalIp() const {
    std::lock_guard<std::recursive_mutex> lock(ipLock);
    return signalIp;
}

// Unlike setIp, takes an address that is not in the list; an empty one ends the selection.
void NetManager::setHttpIp(const std::string& ip) {
    std::lock_guard<std::recursive_mutex> lock(ipLock);
    httpIp = ip;
}

void NetManager::setSignalIp(const std::string& ip) {
    std::lock_guard<std::recursive_mutex> lock(ipLock);
    signalIp = ip;
}

// The ports stay too, so selecting a listed address again completes the selection without a new
// request.
void NetManager::clearSelectedIp() {
    std::lock_guard<std::recursive_mutex> lock(ipLock);
    httpIp.clear();
    signalIp.clear();
}

int32_t NetManager::getHttpPort() const {
    std::lock_guard<std::recursive_mutex> lock(ipLock);
    return httpPort;
}

int32_t NetManager::getSocketPort() const {
    std::lock_guard<std::recursive_mutex> lock(ipLock);
    return socketPort;
}

int32_t NetManager::getUdpSocketPort() const {
    std::lock_guard<std::recursive_mutex> lock(ipLock);
    return udpSocketPort;
}

bool NetManager::isLoading() const {
    std::lock_guard<std::mutex> lock(pendingLock);
    // Also true during the pause between two passes, since a load is counted until its last pass
    // ends.
    return activeLoads > 0;
}

// ---- settings -----------------------------------------------------------------------------------

void NetManager::setServerGroup(const std::string& group) {
    std::lock_guard<std::mutex> lock(settingsLock);
    // Does not touch the list itself; the next loadServer notices the changed source and drops it.
    serverGroup = group;
}

std::string NetManager::getServerGroup() const {
    std::lock_guard<std::mutex> lock(settingsLock);
    return serverGroup;
}

void NetManager::setPrivateAddressRuleForTest(std::function<bool(const std::string&)> isPrivate) {
    std::lock_guard<std::mutex> lock(settingsLock);
    privateRule = std::move(isPrivate);
}

}  // namespace zuva
