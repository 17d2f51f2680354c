#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>

#include "Sdk/v3/manager/loadserverlistener.h"
#include "Sdk/v3/manager/ownedthreads.h"

namespace zuva {

class SecretConnectManagerListener;

// Finds the servers the SDK talks to: asks the server-select service for the signalling
// addresses and ports, probes every address, keeps the reachable ones (private addresses in
// front, public ones behind) and selects one as the signalling and HTTP server. Callers that
// need a selection register a LoadServerListener; room managers move on to the next address
// with changeHttpIp() after an HTTP failure. Pass results go to the connect manager's internal
// side (ZuvaSDKManager::secretConnectManager) as onServerArrChanged, onServerArrFinshed and
// onSessionFailed.
//
// One NetManager serves the process (getInstance()); tests may make their own, one at a time,
// since the latest one constructed is what Url reads its state from.
class NetManager {
public:
    // Time-outs of the select request and of each probe of a private or a public address.
    static constexpr int kSelectTimeoutMs = 5000;
    static constexpr int kPrivateProbeTimeoutMs = 1000;
    static constexpr int kPublicProbeTimeoutMs = 5000;
    static_assert(kSelectTimeoutMs == 5000 && kPrivateProbeTimeoutMs == 1000 && kPublicProbeTimeoutMs == 5000,
                  "select within 5 s, private probes within 1 s, public ones within 5 s");
    // Pause before a failed select request or a pass without a reachable address is repeated.
    static constexpr int kRetryDelayMs = 1000;
    // An unforced load gives up after this many failed select requests or empty passes in a row.
    static constexpr int kMaxFailedPasses = 4;
    static_assert(kRetryDelayMs == 1000 && kMaxFailedPasses == 4, "four failed passes, 1 s apart");
    struct Timings {
        int retryDelayMs = kRetryDelayMs;
        int selectTimeoutMs = kSelectTimeoutMs;
        int privateProbeTimeoutMs = kPrivateProbeTimeoutMs;
        int publicProbeTimeoutMs = kPublicProbeTimeoutMs;
    };

    // Probe results handed to handleMessage.
    static constexpr int kPrivateAnswered = 1;
    static constexpr int kPublicAnswered = 0;
    static constexpr int kNoAnswer = -1;

    // The process-wide instance: the signalling SDK's owner's, made on first use.
    static NetManager* getInstance();
    // Wakes and joins the loading threads and refuses new ones (the signalling SDK's shut-down).
    void stop();

    NetManager();
    explicit NetManager(const Timings& timings);
    // Stops the running pass and every retry, waiting for them.
    ~NetManager();
    NetManager(const NetManager&) = delete;
    NetManager& operator=(const NetManager&) = delete;

    // Makes sure a selection exists and tells `listener` (may be null; not owned) once it does.
    // A forced load drops the current selection and list first. A queued listener must stay valid
    // until it is answered or withdrawn.
    void loadServer(LoadServerListener* listener, bool force);
    // Removes a queued listener and waits until no release is calling it; call it before the
    // listener is destroyed, never from inside one of its callbacks.
    void withdrawListener(LoadServerListener* listener);
    // Forgets the list, the selection and the ports when they were fetched from another
    // server-select address or server group than the current ones; true when it did. A log-in
    // after the address changed must not reach the servers of the old service.
    bool dropOutdatedList();

    std::list<std::string> getCurrentIpArr() const;
    void setCurrentIpArr(const std::list<std::string>& list);
    // Moves the HTTP server on to the next address (the first one goes to the back); the
    // signalling address stays. Nothing happens with fewer than two addresses.
    void changeHttpIp();
    // Selects ip as both signalling and HTTP server when it is in the list.
    void setIp(const std::string& ip);
    bool containsIp(const std::string& ip) const;

    // Steps of a selection pass, also used on their own.
    void removeIp(const std::string& ip, LoadServerListener* listener);
    void handleMessage(const std::string& ip, int status, int remaining);
    std::list<std::string> getCurrentIntranetIpList(const std::list<std::string>& servers) const;
    std::list<std::string> getCurrentInternetIpList(const std::list<std::string>& servers) const;

    // A selection exists: both addresses set and both ports at least 1.
    bool hasSelection() const;
    std::string getHttpIp() const;
    std::string getSignalIp() const;
    void setHttpIp(const std::string& ip);
    void setSignalIp(const std::string& ip);
    // Forgets the selected addresses (the list stays).
    void clearSelectedIp();
    int32_t getHttpPort() const;
    int32_t getSocketPort() const;
    // Not 0: the servers take the UDP transport on this port.
    int32_t getUdpSocketPort() const;
    bool isLoading() const;

    // Sent as "server_group" with the select request; empty: a plain GET.
    void setServerGroup(const std::string& group);
    std::string getServerGroup() const;

    // Test-only: which addresses count as private (so loopback addresses can play both kinds).
    void setPrivateAddressRuleForTest(std::function<bool(const std::string&)> isPrivate);

private:
    enum class PassEnd { Finished, Retry, RetryUnforced };

    void runLoad(bool force);
    PassEnd runPass(bool force);
    void probeGroup(const std::list<std::string>& group, int answeredStatus, int timeoutMs);
    PassEnd handleInternetFinished();
    // Ends one load and answers the queued listeners when a selection exists.
    void endLoad();
    // Ends a load that found no server: without a selection its waiting listeners, told through
    // the session failure, are not kept, or the next load would answer a connect that asks again
    // a second time and it would connect twice.
    void endLoadWithoutServer();
    void releasePending();
    void giveUp();
    bool isPrivate(const std::string& ip) const;
    bool hasSelectionLocked() const;
    bool containsLocked(const std::string& ip) const;
    // The custom server-select address and the server group: what a selection pass depends on.
    std::string selectSource() const;
    int addressCount() const;
    static SecretConnectManagerListener* connectSide();

    // Guards the list, the selected addresses and the ports. Recursive so that a caller holding
    // it may read the list back through the public operations.
    mutable std::recursive_mutex ipLock;
    std::list<std::string> currentIpArr;
    std::string httpIp;
    std::string signalIp;
    int32_t httpPort = 0;
    int32_t socketPort = 0;
    int32_t udpSocketPort = 0;
    // selectSource() of the pass that fetched the list; none before the first reply.
    std::optional<std::string> listSource;

    // Guards the queued listeners and the count of running loads. Taken before ipLock when both are needed.
    mutable std::mutex pendingLock;
    std::condition_variable releaseDone;
    std::list<LoadServerListener*> pendingListeners;
    int activeLoads = 0;
    int releasing = 0;

    std::atomic<int> failCount{0};
    std::atomic<bool> useFallbackBase{false};
    const Timings timings;

    mutable std::mutex settingsLock;
    std::string serverGroup;
    std::function<bool(const std::string&)> privateRule;

    OwnedThreads threads;
};

}  // namespace zuva
