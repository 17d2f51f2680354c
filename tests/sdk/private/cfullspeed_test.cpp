// The speed-test engine: pacing, parameters, datagram layouts, echoes from where they must not come,
// a stop from the engine's own thread, a socket that cannot be made, and the ranking step. Runs
// against the local server's relays are in cfullspeed_relay_test.cpp.

#include "private/cfullspeed.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "speedtestsupport.h"
#include "waitfor.h"

namespace {

using zuva::CFullSpeed;
using zuva::stServer;
using zvtest::candidate;
using zvtest::Clock;
using zvtest::milliseconds;
using zvtest::msSince;
using zvtest::RecordingSpeedCallback;
using zvtest::UdpEchoStandIn;
using Answer = UdpEchoStandIn::Answer;

// Every burst datagram in these tests has this size; the pacing table's counts and the offsets in
// the layout test are worked out from it, so changing it means recomputing both.
constexpr int kSize = 1200;
constexpr int kTag = 1;
// Shortened waits for probe answers and late echoes.
constexpr int kShortWaitMs = 400;
// The same short value fills both timings. Cases that wait for silent servers would otherwise sit
// through the default waits.
constexpr CFullSpeed::Timings kShortWaits{kShortWaitMs, kShortWaitMs};
// A whole run of a few servers on a loaded machine under sanitizers.
constexpr milliseconds kRunLimit{30000};

struct PacingRow {
    int rate;
    int seconds;
    int count;
    int burstSize;
    int intervalMs;
};

// The expected count is the number of whole datagrams that fit in rate * 1000 * seconds bytes,
// rounded down. For 100 kB/s over 2 s that is 200000 / 1200 = 166.67, so 166; for 5000 kB/s over 1
// s it is 4166. Each row is checked on the free function first and then on an engine given the
// same values, so the two cannot drift apart.
TEST(FullSpeedPacing, Table) {
    const PacingRow rows[] = {
        {100, 2, 166, 2, 20}, {100, 5, 416, 2, 20}, {10, 2, 16, 1, 20}, {1000, 2, 1666, 4, 5}, {5000, 1, 4166, 10, 2},
    };
    for (const PacingRow& row : rows) {
        SCOPED_TRACE(std::to_string(row.rate) + " kB/s for " + std::to_string(row.seconds) + " s");
        const zuva::FullSpeedPacing pacing = zuva::fullSpeedPacing(row.rate, row.seconds, kSize);
        EXPECT_EQ(pacing.count, row.count);
        EXPECT_EQ(pacing.burstSize, row.burstSize);
        EXPECT_EQ(pacing.intervalMs, row.intervalMs);

        // The engine paces a run the same way, and forgets it when stopped.
        CFullSpeed engine(kShortWaits);
        RecordingSpeedCallback callback;
        // An empty list is accepted, which lets the engine be started for its pacing alone, with
        // no server to probe.
        std::list<stServer> none;
        ASSERT_EQ(engine.SetFullSpeed(none, row.rate, row.seconds, kSize, &callback, kTag), 0);
        ASSERT_EQ(engine.StartFullSpeed(), 0);
        // The pacing has to be read between start and stop, because the stop sets it back to
        // zeros.
        EXPECT_EQ(engine.pacing().count, row.count);
        EXPECT_EQ(engine.pacing().burstSize, row.burstSize);
        EXPECT_EQ(engine.pacing().intervalMs, row.intervalMs);
        engine.StopFullSpeed();
        EXPECT_EQ(engine.pacing().count, 0);
        EXPECT_EQ(engine.pacing().intervalMs, 0);
    }
}

// One kB/s for one second allows 1000 bytes, less than a single 1200-byte datagram, so the count
// rounds down to 0. SetFullSpeed still accepts the values, as each is positive by itself; it is
// the start that refuses, and the phase stays Idle.
TEST(FullSpeedParameters, NoDatagramToSendRefusesTheStart) {
    CFullSpeed engine;
    RecordingSpeedCallback callback;
    std::list<stServer> servers = {candidate("127.0.0.1", 9)};
    ASSERT_EQ(engine.SetFullSpeed(servers, 1, 1, kSize, &callback, kTag), 0);
    EXPECT_EQ(engine.StartFullSpeed(), -1);
    EXPECT_EQ(engine.phase(), CFullSpeed::Idle);
}

TEST(FullSpeedParameters, NonPositiveParameterRefusedWithTheListEmptied) {
    struct Row {
        int rate, seconds, size, tag;
    };
    // Each row spoils one parameter and keeps the others good, so a refusal can be pinned on that
    // one. The last row's size of 5 is positive but still refused: the trailer starts six bytes
    // before the end of a datagram and would not fit.
    const Row rows[] = {{0, 2, kSize, 1},   {100, 0, kSize, 1},  {100, 2, 0, 1},
                        {100, 2, kSize, 0}, {-1, 2, kSize, 1},   {100, -2, kSize, 1},
                        {100, 2, -5, 1},    {100, 2, kSize, -1}, {100, 2, 5, 1}};
    for (const Row& row : rows) {
        CFullSpeed engine;
        RecordingSpeedCallback callback;
        std::list<stServer> servers = {candidate("127.0.0.1", 9), candidate("127.0.0.2", 9)};
        EXPECT_EQ(engine.SetFullSpeed(servers, row.rate, row.seconds, row.size, &callback, row.tag), -1);
        // The list is passed by reference and a bad parameter empties it. A refusal because a run
        // still holds the engine leaves the list as it was; SpeedStop checks that side.
        EXPECT_TRUE(servers.empty());
        // A refused SetFullSpeed leaves nothing to run, so the start fails as well.
        EXPECT_EQ(engine.StartFullSpeed(), -1);
    }
    CFullSpeed engine;
    std::list<stServer> servers = {candidate("127.0.0.1", 9)};
    // The numbers are all good here, so only the null callback can cause the refusal.
    EXPECT_EQ(engine.SetFullSpeed(servers, 100, 2, kSize, nullptr, kTag), -1);
}

// A run with shortened waits over the given servers.
class SpeedRun : public ::testing::Test {
protected:
    // The list is taken by value so that tests can pass a temporary, while SetFullSpeed gets a
    // named list it may change. The defaults give 10 * 1000 * 1 / 1200 = 8 burst datagrams per
    // server. A failed ASSERT leaves only this helper, not the test that called it.
    void start(std::list<stServer> servers, int rate = 10, int seconds = 1) {
        ASSERT_EQ(engine.SetFullSpeed(servers, rate, seconds, kSize, &callback, kTag), 0);
        ASSERT_EQ(engine.StartFullSpeed(), 0);
    }
    void TearDown() override { engine.StopFullSpeed(); }

    // The engine is given a pointer to this callback. Members are destroyed in reverse order, so
    // declaring the callback first keeps it alive until the engine is gone.
    RecordingSpeedCallback callback;
    CFullSpeed engine{kShortWaits};
};

TEST_F(SpeedRun, DatagramsCarryTheirTrailerAndNothingElse) {
    UdpEchoStandIn first("127.0.0.1", Answer::Echo);
    UdpEchoStandIn second("127.0.0.1", Answer::Echo);
    ASSERT_TRUE(first.ok() && second.ok());
    start({candidate("127.0.0.1", first.port()), candidate("127.0.0.1", second.port())});
    ASSERT_TRUE(callback.waitFinished(kRunLimit));

    const int count = zuva::fullSpeedPacing(10, 1, kSize).count;
    for (int index = 0; index < 2; ++index) {
        const auto received = (index == 0 ? first : second).received();
        // Two probes come first, then the burst: 2 + 8 = 10 datagrams at the default rate.
        ASSERT_EQ(received.size(), static_cast<size_t>(2 + count));
        for (int copy = 0; copy < 2; ++copy) {
            const std::vector<uint8_t>& probe = received[copy];
            // Probes and burst datagrams share one trailer layout, counted from the end. In a
            // 20-byte probe, byte 14 (size - 6) is 1, byte 15 (size - 5) is the server's position
            // in the list, and byte 19 (size - 1) is 0xFF. Everything else is zero.
            std::vector<uint8_t> expected(20, 0);
            expected[14] = 1;
            expected[15] = static_cast<uint8_t>(index);
            expected[19] = 0xFF;
            EXPECT_EQ(probe, expected);
        }
        for (int sequence = 0; sequence < count; ++sequence) {
            // A burst datagram carries its sequence number where a probe carries the server's
            // position. Sequences start at 0 and end at 7 here, so the low byte is enough to tell
            // them apart.
            std::vector<uint8_t> expected(kSize, 0);
            expected[kSize - 6] = kTag;
            expected[kSize - 5] = static_cast<uint8_t>(sequence);
            expected[kSize - 1] = 0xFF;
            EXPECT_EQ(received[2 + sequence], expected) << sequence;
        }
    }
    EXPECT_EQ(callback.results().size(), 2u);
}

TEST_F(SpeedRun, EchoesFromWhereNothingWasSentAreIgnored) {
    UdpEchoStandIn honest("127.0.0.1", Answer::Echo);
    UdpEchoStandIn otherPort("127.0.0.1", Answer::FromOtherPort);
    UdpEchoStandIn otherAddress("127.0.0.1", Answer::FromOtherAddress);
    UdpEchoStandIn cutShort("127.0.0.1", Answer::CutShort);
    UdpEchoStandIn probesOnly("127.0.0.1", Answer::ProbesOnly);
    for (const UdpEchoStandIn* standIn : {&honest, &otherPort, &otherAddress, &cutShort, &probesOnly})
        ASSERT_TRUE(standIn->ok());
    start({candidate("127.0.0.1", otherPort.port()), candidate("127.0.0.1", otherAddress.port()),
           candidate("127.0.0.1", cutShort.port()), candidate("127.0.0.1", probesOnly.port()),
           candidate("127.0.0.1", honest.port())});
    ASSERT_TRUE(callback.waitFinished(kRunLimit));

    // Every stand-in got its probes, yet only the two that echoed them from the probed port count.
    for (const UdpEchoStandIn* standIn : {&otherPort, &otherAddress, &cutShort})
        EXPECT_EQ(standIn->receivedOfSize(CFullSpeed::kProbeSize), 2u);
    // The order of the ranking depends on measured round trips, which vary from run to run, so
    // both lists are sorted and only membership is compared.
    std::vector<int> rankedPorts;
    for (const stServer& server : callback.ranked()) rankedPorts.push_back(server.port);
    std::sort(rankedPorts.begin(), rankedPorts.end());
    std::vector<int> expected = {honest.port(), probesOnly.port()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(rankedPorts, expected);

    // The server whose burst echoes come from elsewhere lost everything.
    for (const zvtest::SpeedResult& result : callback.results()) {
        if (result.port == probesOnly.port()) {
            EXPECT_EQ(result.loss, 100);
            // With no burst echo accepted there is no round trip to report, and -1 stands in for
            // it.
            EXPECT_EQ(result.rtt, -1);
        } else {
            EXPECT_EQ(result.port, honest.port());
            EXPECT_EQ(result.loss, 0);
        }
    }
    // Servers left out of the ranking get no result at all, not even one with full loss: two
    // results for five candidates.
    EXPECT_EQ(callback.results().size(), 2u);
}

// A callback that stops the engine on the engine's own thread.
class StoppingCallback : public RecordingSpeedCallback {
public:
    explicit StoppingCallback(CFullSpeed& engine) : engine(engine) {}
    // The stop comes first and the end is recorded after it, so waitFinished returns only once the
    // inner stop has returned. A stop that waited here for the run to end would be waiting for its
    // own thread, and the test would run into its limit.
    void OnAllServerFinished() override {
        engine.StopFullSpeed();
        RecordingSpeedCallback::OnAllServerFinished();
    }
    CFullSpeed& engine;
};

// A stop from inside the run only asks it to end. The engine stays taken until a stop from
// outside, after which the same engine and callback serve a second run.
TEST(SpeedStop, FromACallbackAsksTheRunToEndAndAnotherRunFollows) {
    UdpEchoStandIn server("127.0.0.1", Answer::Echo);
    CFullSpeed engine(kShortWaits);
    StoppingCallback callback(engine);
    std::list<stServer> servers = {candidate("127.0.0.1", server.port())};
    ASSERT_EQ(engine.SetFullSpeed(servers, 10, 1, kSize, &callback, kTag), 0);
    ASSERT_EQ(engine.StartFullSpeed(), 0);
    ASSERT_TRUE(callback.waitFinished(kRunLimit));
    // Not stopped from outside yet: the run still holds the engine.
    std::list<stServer> again = {candidate("127.0.0.1", server.port())};
    // The parameters are good, so this refusal comes from the earlier run alone, and the list
    // keeps its one server for the later attempt.
    EXPECT_EQ(engine.SetFullSpeed(again, 10, 1, kSize, &callback, kTag), -1);
    EXPECT_EQ(again.size(), 1u);
    EXPECT_EQ(engine.StartFullSpeed(), -1);
    engine.StopFullSpeed();

    ASSERT_EQ(engine.SetFullSpeed(again, 10, 1, kSize, &callback, kTag), 0);
    ASSERT_EQ(engine.StartFullSpeed(), 0);
    // The journal still holds the first run's "all", so the wait has to count to two.
    ASSERT_TRUE(callback.journal.waitCount("all", 2, kRunLimit));
    engine.StopFullSpeed();
    // The callback gathers results over both runs, one server in each.
    EXPECT_EQ(callback.results().size(), 2u);
}

// Making the socket is part of the run, not of the start. The start therefore still returns 0, and
// the failure shows only in the journal: the end is reported without any ranking or result before
// it, so a caller waiting for the end is not left hanging.
TEST(SpeedSocket, ThatCannotBeMadeEndsTheRunWithTheEndAlone) {
    RecordingSpeedCallback callback;
    CFullSpeed engine;
    std::list<stServer> servers = {candidate("127.0.0.1", 9)};
    ASSERT_EQ(engine.SetFullSpeed(servers, 10, 1, kSize, &callback, kTag), 0);
    // The refusal must be switched on before the start, since the run may make its socket at once.
    engine.refuseSocketsForTest(true);
    ASSERT_EQ(engine.StartFullSpeed(), 0);
    ASSERT_TRUE(callback.waitFinished(kRunLimit));
    engine.StopFullSpeed();
    EXPECT_EQ(callback.journal.all(), std::vector<std::string>{"all"});
}

// Candidates are named a, b, c and so on by position, so the expected order reads directly as
// positions. With round trips {20, 5, 20, 5}, b and d tie at 5 and come first, then a and c at 20,
// each pair in its original order. An unstable sort could swap them.
TEST(ServerRanking, EqualRoundTripsKeepCandidateOrder) {
    struct Row {
        std::vector<int64_t> rtts;
        std::vector<std::string> order;
    };
    // A round trip of 0 counts as the smallest value, not as a missing one: {0, 7, 0} gives a, c,
    // b.
    const Row rows[] = {
        {{30, 10, 20}, {"b", "c", "a"}},
        {{10, 10, 10}, {"a", "b", "c"}},
        {{20, 5, 20, 5}, {"b", "d", "a", "c"}},
        {{0, 7, 0}, {"a", "c", "b"}},
    };
    for (const Row& row : rows) {
        std::list<stServer> servers;
        for (size_t index = 0; index < row.rtts.size(); ++index) {
            stServer server = candidate(std::string(1, static_cast<char>('a' + index)), 1);
            server.rtt = row.rtts[index];
            servers.push_back(server);
        }
        zuva::rankByRoundTrip(servers);
        std::vector<std::string> order;
        for (const stServer& server : servers) order.push_back(server.host);
        EXPECT_EQ(order, row.order);
    }
}

}  // namespace
