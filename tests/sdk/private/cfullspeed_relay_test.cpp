// The speed-test engine against the local server's media relays on 127.0.0.1, .2 and .3, each
// host with its own echo fault: ranking, loss, round trip, rates, stopping at each stage.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>

#include "localserverfixture.h"
#include "private/cfullspeed.h"
#include "speedtestsupport.h"
#include "waitfor.h"

namespace {

using orvane::localserver::EchoFault;
using orvane::localserver::EchoMode;
using orvane::localserver::MediaRelay;
using orvane::localserver::RelayCounter;
using zuva::CFullSpeed;
using zuva::stServer;
using zvtest::candidate;
using zvtest::Clock;
using zvtest::milliseconds;
using zvtest::msSince;
using zvtest::RecordingSpeedCallback;
using zvtest::SpeedResult;

constexpr int kHosts = 3;
constexpr int kSize = 1200;
constexpr int kTag = 1;
constexpr int kRate = 100;
// Shortened waits for probe answers and late echoes: well above the delayed host's 100 ms.
constexpr int kShortWaitMs = 400;
constexpr int kDelayMs = 100;
// An upper limit for the waits, not an expected duration.
constexpr milliseconds kRunLimit{60000};

EchoFault fault(EchoMode mode, int delayMs = 0) {
    EchoFault made;
    made.mode = mode;
    made.delayMs = delayMs;
    return made;
}

// A callback that runs a step when the ranking arrives (on the engine's send thread).
class RankingHook : public RecordingSpeedCallback {
public:
    // Runs before the base class records the ranking, so a change made here is in force before the
    // test thread can see the ranking and before the bursts begin. It may stay empty.
    std::function<void()> onRanking;
    void OnFirstTest(std::list<stServer> servers) override {
        if (onRanking) onRanking();
        RecordingSpeedCallback::OnFirstTest(std::move(servers));
    }
};

// Starts a local server with relays on three loopback hosts and an engine with shortened waits. A
// test sets the faults of its hosts first, then calls runOver() and compares ranking and results;
// the tests that stop a run midway start the engine themselves.
class SpeedAgainstRelays : public ::testing::Test {
protected:
    void SetUp() override {
        orvane::localserver::LocalServerOptions options;
        options.media = true;
        options.mediaHosts = kHosts;
        std::string error;
        server = zvtest::startServer(options, error);
        ASSERT_TRUE(server) << error;
    }
    void TearDown() override {
        // The engine stops before the server, so its threads are finished with the relays by the
        // time these close.
        engine.StopFullSpeed();
        // Null when the server failed to start, since gtest runs TearDown even after a fatal
        // failure in SetUp.
        if (server) server->stop();
    }

    // The host must be one of the addresses the server was started with, because the returned
    // pointer is dereferenced directly.
    MediaRelay& relay(const std::string& host) { return *server->media().relay(host); }
    // Runs the engine over the hosts in this order and waits for its end.
    void runOver(const std::vector<std::string>& hosts, int seconds = 1) {
        std::list<stServer> servers;
        // The candidates share one port and differ only in their loopback address.
        for (const std::string& host : hosts) servers.push_back(candidate(host, server->media().port()));
        ASSERT_EQ(engine.SetFullSpeed(servers, kRate, seconds, kSize, &callback, kTag), 0);
        ASSERT_EQ(engine.StartFullSpeed(), 0);
        ASSERT_TRUE(callback.waitFinished(kRunLimit));
    }
    std::vector<std::string> rankedHosts() const {
        std::vector<std::string> hosts;
        for (const stServer& ranked : callback.ranked()) hosts.push_back(ranked.host);
        return hosts;
    }
    // Keyed by host, because the order of the results follows the ranking, which may vary between
    // equally fast hosts.
    std::map<std::string, SpeedResult> resultsByHost() const {
        std::map<std::string, SpeedResult> byHost;
        for (const SpeedResult& result : callback.results()) byHost[result.host] = result;
        return byHost;
    }

    std::unique_ptr<orvane::localserver::LocalServer> server;
    // Declared before the engine, so it is still alive while the engine is being destroyed.
    RankingHook callback;
    // The two values are the wait for probe answers and the wait for late echoes. Tests of the
    // real durations build an engine of their own.
    CFullSpeed engine{CFullSpeed::Timings{kShortWaitMs, kShortWaitMs}};
};

// Accepts rates from half to double the target, 50 to 200 kB/s, since timing varies from machine
// to machine. A round trip of 0 ms is fine on loopback, whereas -1 means that nothing was
// measured.
void expectHealthy(const SpeedResult& result) {
    SCOPED_TRACE(result.host);
    EXPECT_EQ(result.loss, 0);
    EXPECT_GE(result.rtt, 0);
    EXPECT_GE(result.jitter, 0);
    EXPECT_GE(result.up, kRate / 2);
    EXPECT_LE(result.up, kRate * 2);
    EXPECT_GE(result.down, kRate / 2);
    EXPECT_LE(result.down, kRate * 2);
}

TEST_F(SpeedAgainstRelays, AnsweringHostsAreRankedAndAHostThatDropsIsAbsent) {
    relay("127.0.0.2").setEchoFault(fault(EchoMode::Drop));
    runOver({"127.0.0.1", "127.0.0.2", "127.0.0.3"});

    const std::vector<std::string> ranked = rankedHosts();
    ASSERT_EQ(ranked.size(), 2u);
    EXPECT_EQ(std::count(ranked.begin(), ranked.end(), "127.0.0.2"), 0);
    const auto results = resultsByHost();
    // A host that is missing from the ranking gets no burst and therefore no result.
    ASSERT_EQ(results.size(), 2u);
    expectHealthy(results.at("127.0.0.1"));
    expectHealthy(results.at("127.0.0.3"));
    // Results come in ranked order.
    EXPECT_EQ(callback.results().front().host, ranked.front());
}

TEST_F(SpeedAgainstRelays, DelayedHostRanksBehind) {
    // The slow host is listed first, so a ranking that merely kept the given order would fail. Its
    // 100 ms stay well inside the 400 ms probe wait, so it still counts as answering.
    relay("127.0.0.1").setEchoFault(fault(EchoMode::Delay, kDelayMs));
    runOver({"127.0.0.1", "127.0.0.2"});

    EXPECT_EQ(rankedHosts(), (std::vector<std::string>{"127.0.0.2", "127.0.0.1"}));
    EXPECT_GE(callback.ranked().back().rtt, kDelayMs);
    const auto results = resultsByHost();
    EXPECT_EQ(results.at("127.0.0.1").loss, 0);
    EXPECT_GE(results.at("127.0.0.1").rtt, kDelayMs);
}

TEST_F(SpeedAgainstRelays, DuplicatingHostReportsNegativeLoss) {
    relay("127.0.0.3").setEchoFault(fault(EchoMode::Duplicate));
    runOver({"127.0.0.3"});
    ASSERT_EQ(callback.results().size(), 1u);
    // Duplicates count as received and the loss is not cut off at zero: with 10 packets sent and
    // 20 echoes back, (10 - 20) * 100 / 10 gives -100.
    EXPECT_EQ(callback.results()[0].loss, -100);
}

TEST_F(SpeedAgainstRelays, HostAnsweringOnlyTheSecondProbeIsRankedByThatEcho) {
    relay("127.0.0.2").setEchoFault(fault(EchoMode::SecondProbe));
    runOver({"127.0.0.2"});
    // Counted over the whole run, so the first probe was the only packet dropped; the burst came
    // back in full, as the loss of 0 below confirms.
    EXPECT_EQ(relay("127.0.0.2").count(RelayCounter::EchoDropped), 1u);
    ASSERT_EQ(rankedHosts(), std::vector<std::string>{"127.0.0.2"});
    const stServer ranked = callback.ranked().front();
    EXPECT_TRUE(ranked.answered);
    EXPECT_GE(ranked.recvTime, ranked.sendTime);
    EXPECT_EQ(ranked.rtt, ranked.recvTime - ranked.sendTime);
    EXPECT_EQ(callback.results().at(0).loss, 0);
}

TEST_F(SpeedAgainstRelays, HostThatStopsEchoingAfterTheProbeLosesEverything) {
    // Dropping starts between the ranking and the burst, so the host answers its probes and is
    // ranked but returns nothing of the burst.
    callback.onRanking = [this] { relay("127.0.0.1").setEchoFault(fault(EchoMode::Drop)); };
    runOver({"127.0.0.1"});
    ASSERT_EQ(rankedHosts(), std::vector<std::string>{"127.0.0.1"});
    ASSERT_EQ(callback.results().size(), 1u);
    EXPECT_EQ(callback.results()[0].loss, 100);
    // With no echo there is no round trip to report, which -1 marks.
    EXPECT_EQ(callback.results()[0].rtt, -1);
}

// At the real probe wait: the stop waits for it, and the ranking still comes.
TEST_F(SpeedAgainstRelays, StopDuringTheProbeLetsTheWaitEndAndTheRankingCome) {
    CFullSpeed realEngine;
    std::list<stServer> servers = {candidate("127.0.0.1", server->media().port())};
    ASSERT_EQ(realEngine.SetFullSpeed(servers, kRate, 2, kSize, &callback, kTag), 0);
    const auto start = Clock::now();
    ASSERT_EQ(realEngine.StartFullSpeed(), 0);
    // Each host gets two probes. Once both are echoed, the engine has nothing left to do in this
    // stage but wait.
    ASSERT_TRUE(zvtest::waitFor([&] { return relay("127.0.0.1").count(RelayCounter::Echoed) == 2; }));
    realEngine.StopFullSpeed();
    // The 20 ms allow for rounding between the two clocks.
    EXPECT_GE(msSince(start), CFullSpeed::kProbeWaitMs - 20);
    // No "one" entry stands between ranking and end, so the stopped run reported no server.
    EXPECT_EQ(callback.journal.all(),
              (std::vector<std::string>{"first 127.0.0.1:" + std::to_string(server->media().port()), "all"}));
    // Still only the two probes: the burst did not start after the stop.
    EXPECT_EQ(relay("127.0.0.1").count(RelayCounter::Echoed), 2u);
}

TEST_F(SpeedAgainstRelays, StopDuringTheBurstsReportsNoServer) {
    std::list<stServer> servers = {candidate("127.0.0.1", server->media().port())};
    ASSERT_EQ(engine.SetFullSpeed(servers, kRate, 2, kSize, &callback, kTag), 0);
    ASSERT_EQ(engine.StartFullSpeed(), 0);
    // Two of these echoes are probes, so at ten the burst is under way, with most of its two
    // seconds still ahead.
    ASSERT_TRUE(zvtest::waitFor([&] { return relay("127.0.0.1").count(RelayCounter::Echoed) >= 10; }, kRunLimit));
    engine.StopFullSpeed();
    // A host measured only in part is not reported, yet the end of the run is still announced,
    // once.
    EXPECT_TRUE(callback.results().empty());
    EXPECT_EQ(callback.journal.count("all"), 1u);
}

TEST_F(SpeedAgainstRelays, StopDuringTheLateEchoWaitStillReportsThatServer) {
    // The second host is there to show that a stop keeps the engine from moving on to it.
    std::list<stServer> servers = {candidate("127.0.0.1", server->media().port()),
                                   candidate("127.0.0.2", server->media().port())};
    ASSERT_EQ(engine.SetFullSpeed(servers, kRate, 1, kSize, &callback, kTag), 0);
    ASSERT_EQ(engine.StartFullSpeed(), 0);
    ASSERT_TRUE(zvtest::waitFor([&] { return engine.inLateEchoWait(); }, kRunLimit));
    engine.StopFullSpeed();
    // The first host's burst was already complete, so its result is still delivered; the other
    // host has none.
    ASSERT_EQ(callback.results().size(), 1u);
    expectHealthy(callback.results()[0]);
    EXPECT_EQ(callback.journal.count("all"), 1u);
}

// The helper's automatic test at the real waits: 2 s at 100 kB/s, 1.5 s for probe answers and
// late echoes.
TEST_F(SpeedAgainstRelays, WholeRunAtTheRealValues) {
    CFullSpeed realEngine;
    RecordingSpeedCallback realCallback;
    std::list<stServer> servers = {candidate("127.0.0.1", server->media().port())};
    ASSERT_EQ(realEngine.SetFullSpeed(servers, kRate, 2, kSize, &realCallback, kTag), 0);
    const auto start = Clock::now();
    ASSERT_EQ(realEngine.StartFullSpeed(), 0);
    // 100 kB/s for 2 s is 200000 bytes; divided by 1200 bytes per packet that is 166.67, rounded
    // down to 166.
    EXPECT_EQ(realEngine.pacing().count, 166);
    ASSERT_TRUE(zvtest::waitFor([&] { return realCallback.journal.contains("first"); }, kRunLimit));
    EXPECT_GE(msSince(start), CFullSpeed::kProbeWaitMs - 20);
    ASSERT_TRUE(realCallback.waitFinished(kRunLimit));
    // Both waits are served in full. The 1600 ms are a lower bound for a burst of nominally 2000
    // ms, which leaves room for uneven pacing.
    EXPECT_GE(msSince(start), CFullSpeed::kProbeWaitMs + CFullSpeed::kLateEchoWaitMs + 1600);
    // Stopping a run that has already ended adds no callback: the journal compared below still has
    // a single "all".
    realEngine.StopFullSpeed();

    // Two probes and 166 burst packets, each echoed once.
    EXPECT_EQ(relay("127.0.0.1").count(RelayCounter::Echoed), 2u + 166u);
    ASSERT_EQ(realCallback.results().size(), 1u);
    const SpeedResult result = realCallback.results()[0];
    std::printf("whole run: rtt %d ms, loss %d %%, jitter %d ms, up %d kB/s, down %d kB/s\n", result.rtt, result.loss,
                result.jitter, result.up, result.down);
    expectHealthy(result);
    EXPECT_EQ(realCallback.journal.all(),
              (std::vector<std::string>{"first 127.0.0.1:" + std::to_string(server->media().port()),
                                        "one 127.0.0.1:" + std::to_string(server->media().port()), "all"}));
}

}  // namespace
