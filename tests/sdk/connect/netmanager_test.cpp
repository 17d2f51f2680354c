/*
 * Drives NetManager's server selection from end to end against scripted servers on loopback
 * addresses. A select server hands out a JSON list of addresses, NetManager probes them, and the
 * outcome comes back on two paths: load listeners are answered once a selection stands, while the
 * connect side is told of list changes, failed loads and finished counts. The fixture hooks its
 * recording side into ZuvaSDKManager before it builds a NetManager, and destroys that manager
 * before it unhooks the side. A load can outlive the loadServer() call that began it, so the tests
 * poll with waitFor and the recorders lock their state.
 */
#include "Sdk/v3/manager/secret/netmanager.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Sdk/utils/iputils.h"
#include "Sdk/utils/url.h"
#include "Sdk/v3/manager/secret/secretconnectmanagerlistener.h"
#include "Sdk/v3/manager/zuvasdkmanager.h"
#include "connect_test_support.h"

using zuva::IpUtils;
using zuva::NetManager;
using zvtest::Clock;
using zvtest::ScriptedHttp;
using zvtest::milliseconds;
using zvtest::kConnectWaitLimit;
using zvtest::waitFor;

namespace {

// What the server selection tells the connect manager.
class RecordingConnectSide : public zuva::SecretConnectManagerListener {
public:
    void onConnectStatusChanged(int, int, const std::string&, int) override {}
    void onConnectSuccess(int, const zuva::SessionBean&) override {}
    void onServerArrChanged() override {
        // The test thread polls these records while a pass may still be adding to them, so the
        // callbacks and the getters take the same mutex.
        std::lock_guard<std::mutex> lock(mutex);
        // Times are kept, not just a count, so that expectProbeTimeOuts can measure how long a
        // probe held the pass from the gap between two entries.
        changedAt.push_back(Clock::now());
    }
    void onSessionFailed() override {
        std::lock_guard<std::mutex> lock(mutex);
        ++failed;
    }
    void onServerArrFinshed(int count) override {
        std::lock_guard<std::mutex> lock(mutex);
        // The tests read the number as the addresses that answered: 3 after three good probes, 0
        // when the load was given up.
        finished.push_back(count);
    }
    int failedCount() {
        std::lock_guard<std::mutex> lock(mutex);
        return failed;
    }
    std::vector<int> finishedCounts() {
        std::lock_guard<std::mutex> lock(mutex);
        // Returned as a copy made under the lock, so the caller can compare it while further
        // callbacks append to the original.
        return finished;
    }
    std::vector<Clock::time_point> changes() {
        std::lock_guard<std::mutex> lock(mutex);
        return changedAt;
    }

private:
    std::mutex mutex;
    int failed = 0;
    std::vector<int> finished;
    std::vector<Clock::time_point> changedAt;
};

// Counts its answers and notes the selection it was answered with.
class CountingLoadListener : public zuva::LoadServerListener {
public:
    // The manager is borrowed and must still exist when the answer comes, because
    // onLoadServerSuccess() calls back into it.
    explicit CountingLoadListener(NetManager* net) : net(net) {}
    void onLoadServerSuccess() override {
        std::lock_guard<std::mutex> lock(mutex);
        // Raising the count before the other fields are filled is harmless: count() needs the
        // mutex held here, so a poller that sees the new count also finds the address and the time
        // of that answer.
        ++calls;
        // Reading the selection back from inside the answer must not deadlock.
        seenSignalIp = net->getSignalIp();
        seenList = net->getCurrentIpArr();
        answeredAt = Clock::now();
    }
    int count() {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }
    std::string signalIp() {
        std::lock_guard<std::mutex> lock(mutex);
        return seenSignalIp;
    }
    Clock::time_point at() {
        std::lock_guard<std::mutex> lock(mutex);
        // Holds a real time only after an answer; wait for count() to reach 1 before using it.
        return answeredAt;
    }

private:
    NetManager* net;
    std::mutex mutex;
    int calls = 0;
    std::string seenSignalIp;
    std::list<std::string> seenList;
    Clock::time_point answeredAt;
};

std::string selectReply(const std::vector<std::string>& servers, int httpPort, int udpPort = -1) {
    std::string list;
    // The first entry gets no comma because the list is still empty at that point; an empty vector
    // leaves "server":[], which stands for a reply without servers.
    for (const std::string& s : servers) list += (list.empty() ? "\"" : ",\"") + s + "\"";
    std::string reply = "{\"errorcode\":0,\"client_ip\":\"127.0.0.1\",\"http_port\":" + std::to_string(httpPort) +
                        ",\"socket_port\":7000,\"server\":[" + list + "]";
    // A negative port leaves the field out altogether, while 0 is written as 0.
    // UdpPortComesFromTheReply needs both forms.
    if (udpPort >= 0) reply += ",\"udp_socket_port\":" + std::to_string(udpPort);
    return reply + "}";
}

// Gives each test a fresh NetManager and a fresh recording side. Tests that need other timings
// replace the manager before they load anything.
class NetManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // NetManager is not handed the side directly; it reaches it through this static pointer,
        // so the pointer is set before a manager exists.
        zuva::ZuvaSDKManager::secretConnectManager = &side;
        // A pause of 20 ms between attempts keeps the tests that run through several retries
        // short.
        remakeWithRetryDelay(20);
    }
    void remakeWithRetryDelay(int ms) {
        NetManager::Timings timings;
        timings.retryDelayMs = ms;
        // The old manager goes first. With the next line alone, the new one would be constructed
        // while the old one still lived, and both would report to the same side.
        net.reset();
        net.reset(new NetManager(timings));
    }

    // Both hosts drop every connection: four requests `retryMs` apart, alternating hosts, then the give-up.
    void expectFailedRequestsAlternateHostsAndGiveUpAfterFour(int retryMs);
    // A private and a public address that never answer each hold the pass for their probe's time-out.
    void expectProbeTimeOuts(int privateMs, int publicMs);

    void TearDown() override {
        // The manager is destroyed while the side is still hooked up, so that whatever it reports
        // on its way out does not go through a null pointer.
        net.reset();
        zuva::ZuvaSDKManager::secretConnectManager = nullptr;
        // Url is shared by the whole process. Without these resets, the next test would start with
        // the hosts of servers that are already gone.
        zuva::Url::getInstance()->setCustomServer("");
        zuva::Url::getInstance()->setSelectHost(zuva::Url::kDefaultSelectHost);
        zuva::Url::getInstance()->setSelectFallbackHost(zuva::Url::kDefaultSelectFallbackHost);
    }

    // Gives a complete plain-http URL for setCustomServer(). The built-in select hosts are set as
    // a bare host and port instead, and those are asked over TLS.
    static std::string selectUrl(const ScriptedHttp& server, const std::string& path = "/select") {
        return "http://127.0.0.1:" + std::to_string(server.port()) + path;
    }
    // Every 127.0.0.x below .100 counts as private, the others as public.
    void privateBelow100() {
        // No 127.x address falls in the real private ranges, so the rule is replaced to get both
        // kinds of address on loopback.
        net->setPrivateAddressRuleForTest([](const std::string& ip) {
            const size_t dot = ip.rfind('.');
            return ip.compare(0, 8, "127.0.0.") == 0 && std::stoi(ip.substr(dot + 1)) < 100;
        });
    }
    void allPublic() {
        net->setPrivateAddressRuleForTest([](const std::string&) { return false; });
    }

    // Declared before net, so it is destroyed after it: a manager that still lives can report to
    // it.
    RecordingConnectSide side;
    std::unique_ptr<NetManager> net;
};

// Probe answerers that share one port on several loopback addresses.
class ProbeHosts {
public:
    // Binds the first answering host on a free port; the others take the same port.
    explicit ProbeHosts(const std::vector<std::string>& answering, const std::vector<std::string>& silent = {}) {
        // The port starts as 0, which lets the first host pick a free one; the later hosts then
        // bind that same number on their own addresses. They have to share it because a select
        // reply carries one http_port for the whole server list.
        for (const std::string& ip : answering) {
            hosts.emplace_back(new ScriptedHttp(ScriptedHttp::always("{\"errorcode\":0}"), ip, port));
            // EXPECT, not ASSERT: the ASSERT macros return from the function, which a constructor
            // does not allow.
            EXPECT_TRUE(hosts.back()->ok()) << ip;
            port = hosts.back()->port();
        }
        // The silent hosts do not write their port back, so the answering list needs at least one
        // entry for this port to be a real one.
        for (const std::string& ip : silent) {
            silentHosts.emplace_back(new zvtest::SilentServer(ip, port));
            EXPECT_TRUE(silentHosts.back()->ok()) << ip;
        }
    }
    int port = 0;
    std::vector<std::unique_ptr<ScriptedHttp>> hosts;
    std::vector<std::unique_ptr<zvtest::SilentServer>> silentHosts;
};

}  // namespace

// Checks the three private ranges at their edges. For the B range, 172.16 and 172.31 are in,
// 172.15 and 172.32 are out.
TEST(IpUtilsTest, PrivateRangesNeedTheWholeText) {
    struct Case {
        const char* ip;
        bool a, b, c;
    };
    const Case cases[] = {
        {"10.0.0.1", true, false, false},      {"10.255.255.255", true, false, false},
        {"10.001.02.3", true, false, false},   {"10.256.0.1", false, false, false},
        {"010.1.1.1", false, false, false},    {"10.1.1", false, false, false},
        {" 10.1.1.1", false, false, false},    {"10.1.1.1 ", false, false, false},
        {"172.16.0.1", false, true, false},    {"172.31.255.255", false, true, false},
        {"172.20.1.1", false, true, false},    {"172.15.0.1", false, false, false},
        {"172.32.0.1", false, false, false},   {"192.168.0.1", false, false, true},
        {"192.168.255.0", false, false, true}, {"192.169.0.1", false, false, false},
        {"127.0.0.1", false, false, false},    {"8.8.8.8", false, false, false},
        {"", false, false, false},             {"example.org", false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a, IpUtils::isLocalAIp(c.ip)) << c.ip;
        EXPECT_EQ(c.b, IpUtils::isLocalBIp(c.ip)) << c.ip;
        EXPECT_EQ(c.c, IpUtils::isLocalCIp(c.ip)) << c.ip;
        // The combined check must be exactly the union of the three, so a row with three false
        // values also expects false here.
        EXPECT_EQ(c.a || c.b || c.c, IpUtils::isLocalIp(c.ip)) << c.ip;
    }
}

TEST_F(NetManagerTest, SelectIsAGetWithoutGroupAndAPostWithOne) {
    ProbeHosts probes({"127.0.0.1"});
    ScriptedHttp select(ScriptedHttp::always(selectReply({"127.0.0.1"}, probes.port)));
    zuva::Url::getInstance()->setCustomServer(selectUrl(select, "/own/select/path?x=1"));
    allPublic();

    CountingLoadListener first(net.get());
    net->loadServer(&first, false);
    ASSERT_TRUE(waitFor([&] { return first.count() == 1; }, kConnectWaitLimit));
    // A listener can be answered before the pass has ended. A load made in that gap would join the
    // running pass and send no request of its own, so the test waits for the pass to end too.
    ASSERT_TRUE(waitFor([&] { return !net->isLoading(); }, kConnectWaitLimit));

    net->setServerGroup("group-7");
    CountingLoadListener second(net.get());
    // A load that finds a usable selection is answered from it without a request; clearing it
    // makes sure the second load asks the server.
    net->clearSelectedIp();
    net->loadServer(&second, false);
    ASSERT_TRUE(waitFor([&] { return second.count() == 1; }, kConnectWaitLimit));

    const auto requests = select.requests();
    ASSERT_EQ(2u, requests.size());
    // A custom select URL is requested exactly as given.
    EXPECT_EQ("GET", requests[0].method);
    EXPECT_EQ("/own/select/path?x=1", requests[0].path);
    EXPECT_EQ("POST", requests[1].method);
    EXPECT_EQ("/own/select/path?x=1", requests[1].path);
    EXPECT_EQ("{\"server_group\":\"group-7\"}", requests[1].body);
}

// Shared by a quick run and a real-time run. It points both built-in select hosts at servers that
// drop what they receive, lets one unforced load fail, then merges both request logs to check
// order, spacing and number.
void NetManagerTest::expectFailedRequestsAlternateHostsAndGiveUpAfterFour(int retryMs) {
    remakeWithRetryDelay(retryMs);
    // Both hosts drop every connection; what they see first is recorded.
    ScriptedHttp primary([](const ScriptedHttp::Request&, size_t) { return std::optional<std::string>(); });
    // An empty optional makes the scripted server drop the connection without a reply, after it
    // has noted the request.
    ScriptedHttp fallback([](const ScriptedHttp::Request&, size_t) { return std::optional<std::string>(); });
    zuva::Url::getInstance()->setSelectHost("127.0.0.1:" + std::to_string(primary.port()));
    zuva::Url::getInstance()->setSelectFallbackHost("127.0.0.1:" + std::to_string(fallback.port()));

    CountingLoadListener listener(net.get());
    net->loadServer(&listener, false);
    // The failure and the finished count come one after the other: wait for both.
    ASSERT_TRUE(waitFor([&] { return side.failedCount() == 1 && !side.finishedCounts().empty(); },
                        milliseconds(zvtest::scaledMs(4 * retryMs + 6000))));
    EXPECT_EQ(std::vector<int>{0}, side.finishedCounts());
    EXPECT_FALSE(net->isLoading());
    // A failed load does not answer its listeners; the failure is reported only to the connect
    // side.
    EXPECT_EQ(0, listener.count());

    // Ties a request to the host that saw it, since the origin would be lost once the two logs are
    // merged.
    struct Attempt {
        bool onPrimary;
        ScriptedHttp::Request request;
    };
    std::vector<Attempt> all;
    for (const auto& r : primary.requests()) all.push_back({true, r});
    for (const auto& r : fallback.requests()) all.push_back({false, r});
    ASSERT_EQ(4u, all.size());
    // The servers log separately, so the true sequence appears only after sorting by arrival time.
    // Attempts 0 and 2 must then be on the primary, 1 and 3 on the fallback.
    std::sort(all.begin(), all.end(), [](const auto& x, const auto& y) { return x.request.at < y.request.at; });
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(i % 2 == 0, all[i].onPrimary) << i;
        // Both hosts are asked over TLS, also after TLS failures: never a plain request.
        EXPECT_TRUE(all[i].request.tls) << i;
        if (i > 0) {
            // Allows 50 ms for timer and logging jitter: with a pause of 100 ms, gaps from 50 ms
            // up pass.
            EXPECT_GE(zvtest::msBetween(all[i - 1].request.at, all[i].request.at), retryMs - 50) << i;
        }
    }
    // Nothing more is tried after the give-up.
    std::this_thread::sleep_for(milliseconds(retryMs * 13 / 10));
    // The sleep above lasts 1.3 pauses, 130 ms for a pause of 100, so a fifth request would have
    // arrived by now.
    EXPECT_EQ(4u, primary.count() + fallback.count());
}

TEST_F(NetManagerTest, FailedRequestsAlternateHostsAfterThePauseAndGiveUpAfterFour) {
    expectFailedRequestsAlternateHostsAndGiveUpAfterFour(100);
}

TEST_F(NetManagerTest, FailedRequestsAlternateHostsEverySecondRealtime) {
    // Uses the built-in pause rather than a short one, so a change of the constant is followed by
    // the helper's limits, which are computed from it.
    expectFailedRequestsAlternateHostsAndGiveUpAfterFour(NetManager::kRetryDelayMs);
}

TEST_F(NetManagerTest, ForcedLoadRetriesUntilTheRequestSucceeds) {
    ProbeHosts probes({"127.0.0.1"});
    const std::string reply = selectReply({"127.0.0.1"}, probes.port);
    // The index counts requests from 0, so 0 to 5 are dropped and 6 is answered: seven requests,
    // well past the four at which an unforced load gives up.
    ScriptedHttp select([reply](const ScriptedHttp::Request&, size_t index) {
        return index < 6 ? std::optional<std::string>() : std::optional<std::string>(reply);
    });
    zuva::Url::getInstance()->setCustomServer(selectUrl(select));
    allPublic();

    CountingLoadListener listener(net.get());
    net->loadServer(&listener, true);
    ASSERT_TRUE(waitFor([&] { return listener.count() == 1; }, kConnectWaitLimit));
    EXPECT_EQ(7u, select.count());
    EXPECT_EQ(0, side.failedCount());
    EXPECT_EQ("127.0.0.1", listener.signalIp());
    // The finished count arrives separately from the listener's answer, so it needs a wait of its
    // own.
    ASSERT_TRUE(waitFor([&] { return side.finishedCounts() == std::vector<int>{1}; }, kConnectWaitLimit));
}

// Uses forced loads, which retry dropped requests without the limit of four, to show that a reply
// that did arrive but cannot be used ends even those.
TEST_F(NetManagerTest, ReplyWithErrorCodeOrNotJsonIsNotRetried) {
    int failures = 0;
    for (const char* reply : {"{\"errorcode\":3}", "<html>busy</html>"}) {
        ScriptedHttp select(ScriptedHttp::always(reply));
        zuva::Url::getInstance()->setCustomServer(selectUrl(select));
        // Lives for one round only. That works because a failed load lets go of its listeners, so
        // the next round's pass does not call the one destroyed here.
        CountingLoadListener listener(net.get());
        net->loadServer(&listener, true);
        // The side is shared by both rounds and its records add up: after the second reply it
        // holds two failures and two finished counts.
        ++failures;
        // The failure and the finished count come one after the other: wait for both.
        ASSERT_TRUE(waitFor([&] { return side.failedCount() == failures && side.finishedCounts().size() == size_t(failures); },
                            kConnectWaitLimit))
            << reply;
        EXPECT_EQ(0, side.finishedCounts().back()) << reply;
        // Ten times the fixture's retry pause of 20 ms, enough for an unwanted retry to reach the
        // server.
        std::this_thread::sleep_for(milliseconds(200));
        EXPECT_EQ(1u, select.count()) << reply;
        EXPECT_FALSE(net->isLoading()) << reply;
        EXPECT_EQ(0, listener.count()) << reply;
    }
}

// With several private addresses the answer is held back past the first good probe: the listener
// is called once and already sees .3, the second to answer.
TEST_F(NetManagerTest, ThreeAnsweringPrivateAddressesSelectTheSecond) {
    ProbeHosts probes({"127.0.0.2", "127.0.0.3", "127.0.0.4"});
    ScriptedHttp select(ScriptedHttp::always(selectReply({"127.0.0.2", "127.0.0.3", "127.0.0.4"}, probes.port)));
    zuva::Url::getInstance()->setCustomServer(selectUrl(select));
    privateBelow100();

    CountingLoadListener listener(net.get());
    net->loadServer(&listener, false);
    // Waits for the end of the pass, not for the listener, because the third address is still to
    // be probed when the listener is answered.
    ASSERT_TRUE(waitFor([&] { return side.finishedCounts().size() == 1; }, kConnectWaitLimit));
    EXPECT_EQ(std::vector<int>{3}, side.finishedCounts());
    // Private addresses end up in reverse order of the reply, the latest in front; public ones
    // keep their order, as PublicAddressesKeepProbeOrder shows.
    EXPECT_EQ((std::list<std::string>{"127.0.0.4", "127.0.0.3", "127.0.0.2"}), net->getCurrentIpArr());
    EXPECT_EQ("127.0.0.3", net->getSignalIp());
    EXPECT_EQ("127.0.0.3", net->getHttpIp());
    EXPECT_EQ(1, listener.count());
    EXPECT_EQ("127.0.0.3", listener.signalIp());
    EXPECT_EQ(3u, side.changes().size());
    for (const auto& probe : probes.hosts) {
        // Stops the test if the log is empty, since the next line reads its first entry.
        ASSERT_EQ(1u, probe->count());
        EXPECT_EQ(zuva::Url::kAssistOkPath, probe->requests()[0].path);
    }
}

TEST_F(NetManagerTest, FailedSecondPrivateAddressSelectsTheFirstAndReleasesTheQueue) {
    // .2 answers, .3 refuses, .200 (public) answers last.
    ProbeHosts probes({"127.0.0.2", "127.0.0.200"});
    ScriptedHttp select(ScriptedHttp::always(selectReply({"127.0.0.2", "127.0.0.3", "127.0.0.200"}, probes.port)));
    zuva::Url::getInstance()->setCustomServer(selectUrl(select));
    privateBelow100();

    CountingLoadListener listener(net.get());
    net->loadServer(&listener, false);
    ASSERT_TRUE(waitFor([&] { return side.finishedCounts().size() == 1; }, kConnectWaitLimit));
    EXPECT_EQ(1, listener.count());
    EXPECT_EQ("127.0.0.2", listener.signalIp());
    // The refused address does not enter the list, and the public one follows the private one.
    EXPECT_EQ((std::list<std::string>{"127.0.0.2", "127.0.0.200"}), net->getCurrentIpArr());
    EXPECT_EQ("127.0.0.2", net->getSignalIp());
    EXPECT_FALSE(net->isLoading());
}

// Measures the two time-outs from the moments the side is told of list changes. The address that
// answers is probed last, so the first two gaps are pure waiting time.
void NetManagerTest::expectProbeTimeOuts(int privateMs, int publicMs) {
    NetManager::Timings timings;
    timings.retryDelayMs = 20;
    timings.privateProbeTimeoutMs = privateMs;
    timings.publicProbeTimeoutMs = publicMs;
    net.reset();
    net.reset(new NetManager(timings));
    // .5 (private) and .150 (public) accept connections but never answer; .151 (public) answers.
    ProbeHosts probes({"127.0.0.151"}, {"127.0.0.5", "127.0.0.150"});
    ScriptedHttp select(
        ScriptedHttp::always(selectReply({"127.0.0.150", "127.0.0.5", "127.0.0.151"}, probes.port)));
    zuva::Url::getInstance()->setCustomServer(selectUrl(select));
    privateBelow100();

    CountingLoadListener listener(net.get());
    // Taken before the load, so the first interval also contains the select request; the upper
    // limit has to leave room for that.
    const Clock::time_point start = Clock::now();
    net->loadServer(&listener, false);
    ASSERT_TRUE(waitFor([&] { return side.finishedCounts().size() == 1; },
                        milliseconds(zvtest::scaledMs(privateMs + publicMs + 6000))));
    const auto changes = side.changes();
    // Three changes for one answering address: a probe that times out is reported like one that
    // succeeds.
    ASSERT_EQ(3u, changes.size());
    // Private addresses are probed first.
    EXPECT_GE(zvtest::msBetween(start, changes[0]), privateMs - 50);
    // Late by less than the next longer period would be: a probe held for another time-out fails.
    const long long slack = zvtest::scaledMs(std::min(privateMs * 3, 1500));
    // With time-outs of 150 and 500, the slack is min(450, 1500) = 450 before scaling. The first
    // change must then come 100 to 600 ms after the start, and the second 450 to 950 ms after the
    // first.
    EXPECT_LT(zvtest::msBetween(start, changes[0]), privateMs + slack);
    EXPECT_GE(zvtest::msBetween(changes[0], changes[1]), publicMs - 50);
    EXPECT_LT(zvtest::msBetween(changes[0], changes[1]), publicMs + slack);
    // The two silent addresses leave no trace in the list.
    EXPECT_EQ(std::list<std::string>{"127.0.0.151"}, net->getCurrentIpArr());
    EXPECT_EQ("127.0.0.151", listener.signalIp());
    EXPECT_EQ(1, listener.count());
}

TEST_F(NetManagerTest, ProbeTimeOutsArePrivateFirstThenPublic) { expectProbeTimeOuts(150, 500); }

TEST_F(NetManagerTest, ProbeTimeOutsAreOneSecondPrivateAndFivePublicRealtime) {
    // Runs with the built-in time-outs, so it takes as long as a real pass with two dead
    // addresses.
    expectProbeTimeOuts(NetManager::kPrivateProbeTimeoutMs, NetManager::kPublicProbeTimeoutMs);
}

TEST_F(NetManagerTest, SilentSelectServerIsGivenUpAfterFourTimeOuts) {
    const int timeoutMs = 200;
    NetManager::Timings timings;
    timings.retryDelayMs = 20;
    timings.selectTimeoutMs = timeoutMs;
    net.reset();
    net.reset(new NetManager(timings));
    // Accepts the requests and never answers them.
    zvtest::SilentServer select;
    ASSERT_TRUE(select.ok());
    // Written out because selectUrl() takes a ScriptedHttp, not a SilentServer.
    zuva::Url::getInstance()->setCustomServer("http://127.0.0.1:" + std::to_string(select.port()) + "/select");

    CountingLoadListener listener(net.get());
    const Clock::time_point start = Clock::now();
    net->loadServer(&listener, false);
    ASSERT_TRUE(waitFor([&] { return side.failedCount() == 1 && !side.finishedCounts().empty(); },
                        milliseconds(zvtest::scaledMs(8000))));
    const long long took = zvtest::msBetween(start, Clock::now());
    // Four time-outs of 200 ms make 800, and three pauses of 20 ms bring it to about 860. The
    // limits of 750 and 2300 leave room for early timers and for the polling delay.
    EXPECT_GE(took, 4 * timeoutMs - 50);
    EXPECT_LT(took, 4 * timeoutMs + 1500);
    EXPECT_EQ(0, listener.count());
}

TEST_F(NetManagerTest, SingleAnsweringPrivateAddressIsSelectedAtOnce) {
    // The public address after it hangs for its whole time-out; the selection does not wait for it.
    ProbeHosts probes({"127.0.0.2"}, {"127.0.0.150"});
    // The public address is listed first on purpose: the private one must still be probed before
    // it, or the answer would have to wait for the hanging probe.
    ScriptedHttp select(ScriptedHttp::always(selectReply({"127.0.0.150", "127.0.0.2"}, probes.port)));
    zuva::Url::getInstance()->setCustomServer(selectUrl(select));
    privateBelow100();

    CountingLoadListener listener(net.get());
    const Clock::time_point start = Clock::now();
    net->loadServer(&listener, false);
    ASSERT_TRUE(waitFor([&] { return listener.count() == 1; }, kConnectWaitLimit));
    EXPECT_LT(zvtest::msBetween(start, listener.at()), 900);
    // The pass is still stuck on the silent public address, which proves that the listener was
    // answered in the middle of it.
    EXPECT_TRUE(net->isLoading());
    EXPECT_EQ("127.0.0.2", listener.signalIp());
}

TEST_F(NetManagerTest, PublicAddressesKeepProbeOrder) {
    ProbeHosts probes({"127.0.0.150", "127.0.0.151", "127.0.0.152"});
    ScriptedHttp select(
        ScriptedHttp::always(selectReply({"127.0.0.150", "127.0.0.151", "127.0.0.152"}, probes.port, 0)));
    zuva::Url::getInstance()->setCustomServer(selectUrl(select));
    privateBelow100();

    CountingLoadListener listener(net.get());
    net->loadServer(&listener, false);
    ASSERT_TRUE(waitFor([&] { return side.finishedCounts().size() == 1; }, kConnectWaitLimit));
    EXPECT_EQ((std::list<std::string>{"127.0.0.150", "127.0.0.151", "127.0.0.152"}), net->getCurrentIpArr());
    // As with the private addresses, the second one to answer is selected, not the first in the
    // list.
    EXPECT_EQ("127.0.0.151", net->getSignalIp());
    EXPECT_EQ(0, net->getUdpSocketPort());
    EXPECT_EQ(7000, net->getSocketPort());
    EXPECT_EQ(probes.port, net->getHttpPort());
}

TEST_F(NetManagerTest, UdpPortComesFromTheReply) {
    ProbeHosts probes({"127.0.0.1"});
    struct Case {
        int udp;  // -1: absent
        int expected;
    };
    // A field that is absent and a field of 0 both have to read as 0; only the last case has a
    // real port.
    for (const Case c : {Case{-1, 0}, Case{0, 0}, Case{7001, 7001}}) {
        ScriptedHttp select(ScriptedHttp::always(selectReply({"127.0.0.1"}, probes.port, c.udp)));
        zuva::Url::getInstance()->setCustomServer(selectUrl(select));
        CountingLoadListener listener(net.get());
        net->loadServer(&listener, true);
        // The select server and the listener die with the round, so the pass must be over before
        // they go.
        ASSERT_TRUE(waitFor([&] { return listener.count() == 1 && !net->isLoading(); }, kConnectWaitLimit));
        EXPECT_EQ(c.expected, net->getUdpSocketPort()) << c.udp;
        // Even a forced load is answered from an existing selection, so without this the next
        // round would not fetch its own reply.
        net->clearSelectedIp();
    }
}

// Fills the list by hand, so no server or probe is involved.
TEST_F(NetManagerTest, ChangeHttpIpRotatesAndLeavesTheSignallingAddress) {
    // With a single address the rotation comes back to that same address.
    net->setCurrentIpArr({"127.0.0.9"});
    net->setIp("127.0.0.9");
    net->changeHttpIp();
    EXPECT_EQ("127.0.0.9", net->getHttpIp());

    net->setCurrentIpArr({"127.0.0.1", "127.0.0.2", "127.0.0.3"});
    net->setIp("127.0.0.1");
    std::vector<std::string> seen;
    for (int i = 0; i < 3; ++i) {
        net->changeHttpIp();
        seen.push_back(net->getHttpIp());
    }
    // From .1 the steps go to .2 and .3, then wrap round to .1.
    EXPECT_EQ((std::vector<std::string>{"127.0.0.2", "127.0.0.3", "127.0.0.1"}), seen);
    EXPECT_EQ("127.0.0.1", net->getSignalIp());

    // setIp ignores an address outside the list.
    net->setIp("127.0.0.77");
    EXPECT_EQ("127.0.0.1", net->getSignalIp());
    EXPECT_TRUE(net->containsIp("127.0.0.3"));
    EXPECT_FALSE(net->containsIp("127.0.0.77"));
}

TEST_F(NetManagerTest, LoadWhileLoadingQueuesAndIsAnsweredByTheRunningPass) {
    ProbeHosts probes({"127.0.0.1"});
    const std::string reply = selectReply({"127.0.0.1"}, probes.port);
    ScriptedHttp select([reply](const ScriptedHttp::Request&, size_t) {
        // Holds the reply for 300 ms so that the second load arrives while the first is still
        // waiting. A quick reply could leave a selection behind, and the second load would then be
        // answered without queueing.
        std::this_thread::sleep_for(milliseconds(300));
        return std::optional<std::string>(reply);
    });
    zuva::Url::getInstance()->setCustomServer(selectUrl(select));

    CountingLoadListener first(net.get());
    CountingLoadListener second(net.get());
    net->loadServer(&first, false);
    net->loadServer(&second, false);
    ASSERT_TRUE(waitFor([&] { return first.count() == 1 && second.count() == 1 && !net->isLoading(); },
                        kConnectWaitLimit));
    EXPECT_EQ(1u, select.count());

    // With a selection, a later load answers at once and asks nothing.
    CountingLoadListener third(net.get());
    net->loadServer(&third, false);
    // Checked without waiting: with a selection in place the answer comes before loadServer()
    // returns.
    EXPECT_EQ(1, third.count());
    std::this_thread::sleep_for(milliseconds(100));
    EXPECT_EQ(1u, select.count());
    // The first listener was released with its answer and does not hear of later loads.
    EXPECT_EQ(1, first.count());
}

// The select request itself succeeds here; what fails is the probe. A pass that ends with no
// usable address counts as an attempt, so four requests are sent before the failure.
TEST_F(NetManagerTest, FourEmptyPassesFailAndALaterLoadStartsAgain) {
    // Every listed address refuses its probe.
    ScriptedHttp select(ScriptedHttp::always(selectReply({"127.0.0.1"}, zvtest::refusedPort())));
    zuva::Url::getInstance()->setCustomServer(selectUrl(select));

    CountingLoadListener listener(net.get());
    net->loadServer(&listener, false);
    ASSERT_TRUE(waitFor([&] { return side.failedCount() == 1; }, kConnectWaitLimit));
    // One entry, not four: the finished count is reported for the load as a whole, not for the
    // passes within it.
    EXPECT_EQ(std::vector<int>{0}, side.finishedCounts());
    EXPECT_EQ(4u, select.count());
    EXPECT_EQ(0, listener.count());
    // The load is over: the next one starts a new pass instead of waiting for ever.
    EXPECT_FALSE(net->isLoading());
    // A null listener is allowed; the outcome of such a load shows only on the connect side.
    net->loadServer(nullptr, false);
    ASSERT_TRUE(waitFor([&] { return side.failedCount() == 2; }, kConnectWaitLimit));
    EXPECT_EQ(8u, select.count());
}

TEST_F(NetManagerTest, ListenersOfAFailedLoadAreNotAnsweredByTheNextOne) {
    ProbeHosts probes({"127.0.0.1"});
    const std::string none = selectReply({}, probes.port);
    const std::string one = selectReply({"127.0.0.1"}, probes.port);
    // Four empty lists (the failed load), then a server.
    ScriptedHttp select([=](const ScriptedHttp::Request&, size_t index) {
        return std::optional<std::string>(index < 4 ? none : one);
    });
    zuva::Url::getInstance()->setCustomServer(selectUrl(select));
    allPublic();

    CountingLoadListener stale(net.get());
    CountingLoadListener again(net.get());
    net->loadServer(&stale, false);
    // Queued in the load that fails and asked again below. Had the failed load kept its queue,
    // this listener would be answered twice.
    net->loadServer(&again, false);
    ASSERT_TRUE(waitFor([&] { return side.failedCount() == 1; }, kConnectWaitLimit));
    // They heard of the failure through the session side; only who asks again hears of the next
    // selection, and once (a connect manager answered twice would connect twice).
    net->loadServer(&again, false);
    // Waits for at least one answer and leaves the exact number to the next check, so a double
    // answer shows up as a wrong count rather than as a time-out.
    ASSERT_TRUE(waitFor([&] { return again.count() >= 1; }, kConnectWaitLimit));
    EXPECT_EQ(1, again.count());
    EXPECT_EQ(0, stale.count());
}

TEST_F(NetManagerTest, ForcedLoadDropsTheListFirst) {
    ProbeHosts probes({"127.0.0.2", "127.0.0.3"});
    const std::string firstReply = selectReply({"127.0.0.2"}, probes.port);
    const std::string laterReply = selectReply({"127.0.0.3"}, probes.port);
    ScriptedHttp select([=](const ScriptedHttp::Request&, size_t index) {
        return std::optional<std::string>(index == 0 ? firstReply : laterReply);
    });
    zuva::Url::getInstance()->setCustomServer(selectUrl(select));
    CountingLoadListener first(net.get());
    net->loadServer(&first, false);
    ASSERT_TRUE(waitFor([&] { return first.count() == 1 && !net->isLoading(); }, kConnectWaitLimit));

    // With a selection, forced or not, the listener is answered from what is there.
    CountingLoadListener kept(net.get());
    net->loadServer(&kept, false);
    net->loadServer(&kept, true);
    // Both calls are answered before they return, the forced one too, and the request count stays
    // at 1.
    EXPECT_EQ(2, kept.count());
    EXPECT_EQ(1u, select.count());

    // Without one, a forced load forgets the old list before it asks again.
    net->clearSelectedIp();
    CountingLoadListener fresh(net.get());
    net->loadServer(&fresh, true);
    ASSERT_TRUE(waitFor([&] { return fresh.count() == 1 && !net->isLoading(); }, kConnectWaitLimit));
    // Both hosts would answer a probe, so .2 is missing only because the forced load dropped the
    // old list before it asked.
    EXPECT_EQ(std::list<std::string>{"127.0.0.3"}, net->getCurrentIpArr());
    EXPECT_EQ("127.0.0.3", fresh.signalIp());
}

TEST_F(NetManagerTest, RemoveIpMovesTheSelectionOrReloads) {
    ProbeHosts probes({"127.0.0.2"});
    ScriptedHttp select(ScriptedHttp::always(selectReply({"127.0.0.2"}, probes.port)));
    zuva::Url::getInstance()->setCustomServer(selectUrl(select));
    // Set by hand and not probed; the select server comes into play only when the list runs empty.
    net->setCurrentIpArr({"127.0.0.8", "127.0.0.9"});
    net->setIp("127.0.0.8");

    CountingLoadListener listener(net.get());
    // Removing an address that is not selected changes nothing else.
    net->removeIp("127.0.0.9", &listener);
    EXPECT_EQ(0, listener.count());
    EXPECT_EQ("127.0.0.8", net->getSignalIp());

    // Puts back .9, which the removal above took out, so that there is an address to move to.
    net->setCurrentIpArr({"127.0.0.8", "127.0.0.9"});
    net->removeIp("127.0.0.8", &listener);
    // Removing the selected address moves both selections to the next one and answers the listener
    // within the call, without a request.
    EXPECT_EQ(1, listener.count());
    EXPECT_EQ("127.0.0.9", net->getSignalIp());
    EXPECT_EQ("127.0.0.9", net->getHttpIp());

    // The last address gone: the listener waits for a new load.
    net->removeIp("127.0.0.9", &listener);
    // This answer comes from a new select request and probe, so unlike the one before it has to be
    // waited for.
    ASSERT_TRUE(waitFor([&] { return listener.count() == 2; }, kConnectWaitLimit));
    EXPECT_EQ("127.0.0.2", listener.signalIp());
    EXPECT_EQ(1u, select.count());
}

TEST_F(NetManagerTest, WithdrawnListenerIsNotAnswered) {
    ProbeHosts probes({"127.0.0.1"});
    const std::string reply = selectReply({"127.0.0.1"}, probes.port);
    ScriptedHttp select([reply](const ScriptedHttp::Request&, size_t) {
        // Keeps the reply back long enough for the listener to be withdrawn and destroyed while
        // the pass is still running.
        std::this_thread::sleep_for(milliseconds(200));
        return std::optional<std::string>(reply);
    });
    zuva::Url::getInstance()->setCustomServer(selectUrl(select));
    auto listener = std::make_unique<CountingLoadListener>(net.get());
    CountingLoadListener other(net.get());
    net->loadServer(listener.get(), false);
    net->loadServer(&other, false);
    // Has to come before the listener is destroyed: the manager queues a plain pointer and would
    // otherwise call a deleted object when the reply arrives.
    net->withdrawListener(listener.get());
    listener.reset();
    // The other listener was queued behind the withdrawn one, so its answer shows that the pass
    // went through the queue.
    ASSERT_TRUE(waitFor([&] { return other.count() == 1; }, kConnectWaitLimit));
}

TEST_F(NetManagerTest, ListFromAnotherSelectAddressOrGroupIsNotReused) {
    ProbeHosts probes({"127.0.0.2", "127.0.0.3"});
    ScriptedHttp first(ScriptedHttp::always(selectReply({"127.0.0.2"}, probes.port)));
    ScriptedHttp second(ScriptedHttp::always(selectReply({"127.0.0.3"}, probes.port, 7001)));
    zuva::Url::getInstance()->setCustomServer(selectUrl(first));
    CountingLoadListener loaded(net.get());
    net->loadServer(&loaded, false);
    ASSERT_TRUE(waitFor([&] { return loaded.count() == 1 && !net->isLoading(); }, kConnectWaitLimit));

    // Same address and group: the list stays and answers at once.
    EXPECT_FALSE(net->dropOutdatedList());
    CountingLoadListener again(net.get());
    net->loadServer(&again, false);
    EXPECT_EQ(1, again.count());
    EXPECT_EQ(1u, first.count());

    // Another address: the old list, selection and ports go, and the next load asks the new one.
    zuva::Url::getInstance()->setCustomServer(selectUrl(second));
    // True means that something was dropped. The repeated call below returns false because nothing
    // outdated is left.
    EXPECT_TRUE(net->dropOutdatedList());
    EXPECT_TRUE(net->getCurrentIpArr().empty());
    EXPECT_FALSE(net->hasSelection());
    EXPECT_EQ(0, net->getSocketPort());
    EXPECT_FALSE(net->dropOutdatedList());
    CountingLoadListener moved(net.get());
    net->loadServer(&moved, false);
    ASSERT_TRUE(waitFor([&] { return moved.count() == 1 && !net->isLoading(); }, kConnectWaitLimit));
    EXPECT_EQ("127.0.0.3", moved.signalIp());
    EXPECT_EQ(std::list<std::string>{"127.0.0.3"}, net->getCurrentIpArr());
    // Only the second server's reply carries this UDP port, so the value proves which reply was
    // used.
    EXPECT_EQ(7001, net->getUdpSocketPort());
    EXPECT_EQ(1u, first.count());
    EXPECT_EQ(1u, second.count());

    // Another server group: asked again, now with the group.
    net->setServerGroup("group-b");
    CountingLoadListener regrouped(net.get());
    // Here dropOutdatedList() is not called first: loadServer() itself sees that the group has
    // changed and asks again, although a selection exists.
    net->loadServer(&regrouped, false);
    ASSERT_TRUE(waitFor([&] { return regrouped.count() == 1 && !net->isLoading(); }, kConnectWaitLimit));
    // Guards the index below: request 0 came from the change of address, request 1 from the change
    // of group.
    ASSERT_EQ(2u, second.count());
    EXPECT_EQ("POST", second.requests()[1].method);
    EXPECT_NE(std::string::npos, second.requests()[1].body.find("group-b"));
}
