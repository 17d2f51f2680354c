// Server ranking: the order rules, then the speed test over the local server's relays (echoes with
// faults) and silent hosts, its events and results, and server re-fetches.

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "Sdk/utils/jsonutil.h"
#include "Sdk/utils/zuvalog.h"
#include "eventlog_support.h"
#include "mediahelperfixture.h"

using zuva::ZvServerInfo;
using zuva::ZvServerList;
using zuva::ZvSpeedServer;
using namespace zvtest;

namespace {

ZvServerInfo at(const std::string& host, int port) { return {host, port}; }

std::string candidateHosts(const std::list<zuva::stServer>& candidates) {
    std::string text;
    for (const auto& c : candidates) text += (text.empty() ? "" : " ") + c.host + ":" + std::to_string(c.port);
    return text;
}

// Only the host is filled in; the ordering checked with it goes by host.
zuva::stServer ranked(const std::string& host) {
    zuva::stServer server;
    server.host = host;
    return server;
}

}  // namespace

// The fields after the port are loss, jitter and rtt, as the JSON check at the end shows: 0, 3 and
// 20 come out under those names. Rtt is thus compared before jitter although it stands behind it.
TEST(MediaHelperRankingRulesTest, SpeedLessThanOrdersByLossThenRttThenJitterKeepingTies) {
    struct Case {
        std::vector<ZvSpeedServer> in;
        std::vector<std::string> expected;
    };
    // In the first row c has the best rtt, 10, but its loss of 5 puts it last. In the second, loss
    // and rtt are equal, so jitter 3 beats 9, and b stays before c because they tie.
    const Case cases[] = {
        {{{"a", 1, 0, 0, 30}, {"b", 1, 0, 0, 20}, {"c", 1, 5, 0, 10}}, {"b", "a", "c"}},
        {{{"a", 1, 0, 9, 20}, {"b", 1, 0, 3, 20}, {"c", 1, 0, 3, 20}}, {"b", "c", "a"}},
        {{{"a", 1, 2, 1, 1}, {"b", 1, 2, 1, 1}}, {"a", "b"}},
    };
    for (const Case& c : cases) {
        std::vector<ZvSpeedServer> results = c.in;
        zuva::sortSpeedResults(results);
        std::vector<std::string> order;
        for (const auto& r : results) order.push_back(r.ip);
        EXPECT_EQ(order, c.expected);
    }
    EXPECT_EQ(zuva::speedResultsJson({{"127.0.0.2", 9, 0, 3, 20}}),
              R"([{"ip":"127.0.0.2","jitter":3,"loss":0,"port":9,"rtt":20}])");
}

// B is in both lists and is taken once, with the publish port 2 and not the play port 3. With
// seven different hosts the second argument decides on the cut: 2 keeps them all, 5 keeps the
// first five.
TEST(MediaHelperRankingRulesTest, CandidatesArePublishThenPlayHostsOnceEach) {
    zuva::ZvServerSet lists;
    lists.publish = {at("A", 1), at("B", 2)};
    lists.play = {at("B", 3), at("C", 4)};
    EXPECT_EQ(candidateHosts(zuva::speedCandidates(lists, 2)), "A:1 B:2 C:4");
    lists.play = {at("C", 4), at("D", 5), at("E", 6), at("F", 7), at("G", 8)};
    EXPECT_EQ(candidateHosts(zuva::speedCandidates(lists, 2)), "A:1 B:2 C:4 D:5 E:6 F:7 G:8");
    EXPECT_EQ(candidateHosts(zuva::speedCandidates(lists, 5)), "A:1 B:2 C:4 D:5 E:6");
}

TEST(MediaHelperRankingRulesTest, RtmpAddressesFollowTheirHostBySubstring) {
    zuva::ZvServerSet lists;
    lists.publish = {at("127.0.0.1", 1), at("127.0.0.2", 1), at("127.0.0.12", 1)};
    lists.play = lists.publish;
    lists.rtmp = {"rtmp://127.0.0.2:1935/live", "rtmp://127.0.0.12:1935/live", "rtmp://127.0.0.1:1935/live"};
    const zuva::ZvServerSet probed = zuva::orderAfterProbe(lists, {ranked("127.0.0.1"), ranked("127.0.0.2")});
    EXPECT_EQ(hostsText(probed.publish), "127.0.0.1:1 127.0.0.2:1");
    EXPECT_EQ(addressText(probed.rtmp),
              "rtmp://127.0.0.12:1935/live rtmp://127.0.0.1:1935/live rtmp://127.0.0.2:1935/live");

    // With 0 as the last argument the named host goes to the front, with 3 to the back; the other
    // hosts keep their order.
    const zuva::ZvServerSet front = zuva::orderAfterServer(lists, "127.0.0.2", 0);
    EXPECT_EQ(hostsText(front.play), "127.0.0.2:1 127.0.0.1:1 127.0.0.12:1");
    // The first 26 characters are exactly the first address.
    EXPECT_EQ(addressText(front.rtmp).substr(0, 26), "rtmp://127.0.0.2:1935/live");
    const zuva::ZvServerSet back = zuva::orderAfterServer(lists, "127.0.0.1", 3);
    EXPECT_EQ(hostsText(back.publish), "127.0.0.2:1 127.0.0.12:1 127.0.0.1:1");
    EXPECT_EQ(back.rtmp.front(), "rtmp://127.0.0.2:1935/live");

    const zuva::ZvServerSet end = zuva::orderAtEnd(lists, {{"127.0.0.12", 1, 0, 0, 1}, {"127.0.0.1", 1, 0, 0, 2}});
    EXPECT_EQ(hostsText(end.publish), "127.0.0.12:1 127.0.0.1:1 127.0.0.2:1");
    EXPECT_EQ(addressText(end.rtmp),
              "rtmp://127.0.0.12:1935/live rtmp://127.0.0.1:1935/live rtmp://127.0.0.2:1935/live");
}

namespace {

// Adds a log sink to the media fixture, so that a case can check the events a speed test records
// as well as the order of the lists.
class MediaHelperRankingTest : public MediaHelperTest {
protected:
    void SetUp() override {
        MediaHelperTest::SetUp();
        if (HasFatalFailure()) return;
        log = zuva::ZuvaLog::getInstance();
        // The base set-up has just switched the log to test mode, so this has to come after it for
        // records to reach the sink.
        log->setIsTest(false);
        log->setLogUrl(sink.url());
    }
    void TearDown() override {
        // The pointer is null when the set-up stopped early. Uploading ends before the base takes
        // its server down.
        if (log) log->setIsTest(true);
        MediaHelperTest::TearDown();
    }
    // Tells the server how one relay is to answer: the last number of the address picks the relay
    // and the JSON gives the fault.
    void echo(int host, const std::string& json) {
        Json::Value body = parseJson(json);
        body["host"] = "127.0.0." + std::to_string(host);
        admin("/admin/media/host", body);
    }
    void listSettings(const std::string& json) { admin("/admin/media/list", parseJson(json)); }
    Json::Value eventOf(uint32_t code) {
        // Records are uploaded on request, so nothing would arrive without this call. The newest
        // record counts, and its message is itself JSON text that needs a second parse. A missing
        // record fails the check and gives a null value instead of reading from an empty list.
        log->uploadAllLog();
        EXPECT_TRUE(sink.waitForRecordOf(code, milliseconds(10000))) << code;
        const auto records = sink.recordsOf(code);
        return records.empty() ? Json::Value() : parseJson(records.back()["msg"].asString());
    }
    static std::vector<std::string> hostsOf(const Json::Value& results) {
        std::vector<std::string> hosts;
        for (const Json::Value& r : results) hosts.push_back(r["ip"].asString());
        return hosts;
    }
    // Received from the relays' host on the relays' port.
    long received(int host) {
        const Json::Value all = listing();
        for (const Json::Value& relay : all["relays"]) {
            if (relay["host"].asString() == "127.0.0." + std::to_string(host))
                return relay["counters"]["received"].asInt64();
        }
        // An unknown relay is a failure that prints the whole listing; the -1 cannot be mistaken
        // for a count.
        ADD_FAILURE() << zuva::json::write(all);
        return -1;
    }
    std::string ordered(const ZvServerList& list) const { return hostsText(list); }

    LogSink sink;
    zuva::ZuvaLog* log = nullptr;
};

}  // namespace

// The relays answer in three ways: 127.0.0.1 echoes twice (loss below zero counts as 100),
// 127.0.0.3 late; 127.0.0.2 at once. 127.0.0.9 is a silent host that only the lists name, and
// 127.0.0.12 has an RTMP entry only.
TEST_F(MediaHelperRankingTest, ResultsReorderEveryListAndAreRecorded) {
    echo(1, R"({"echo":"duplicate"})");
    echo(3, R"({"echo":"delay","delay_ms":60})");
    listSettings(R"({"rtppub":["127.0.0.1","127.0.0.2","127.0.0.3","127.0.0.9"],)"
                 R"("rtppub_live":["127.0.0.1","127.0.0.12","127.0.0.2","127.0.0.3","127.0.0.9"]})");
    helper->getServers();
    ASSERT_TRUE(waitFor([&] { return receiver.speedCount() == 1; }, kRunLimit));
    const std::string port = ":" + std::to_string(mediaPort());
    EXPECT_EQ(ordered(helper->getPublishServerList()), "127.0.0.2" + port + " 127.0.0.3" + port + " 127.0.0.1" + port);
    EXPECT_EQ(ordered(helper->getPlayServerList()), "127.0.0.2" + port + " 127.0.0.3" + port + " 127.0.0.1" + port);
    EXPECT_EQ(addressText(helper->getRtmpList()),
              addressText({rtmp("127.0.0.2"), rtmp("127.0.0.3"), rtmp("127.0.0.1"), rtmp("127.0.0.12")}));
    // The received lists keep the silent host.
    EXPECT_EQ(helper->serverLists().received().publish.size(), 4u);
    // An automatic test tells its receiver 0 and 0 whatever was measured, even with a relay at
    // loss 100; the measured values are in the event.
    EXPECT_EQ(receiver.speedResults().front(), std::make_pair(0, 0));
    EXPECT_TRUE(helper->isMeidaSpeedFinished());

    const Json::Value results = eventOf(622);
    EXPECT_EQ(hostsOf(results), (std::vector<std::string>{"127.0.0.2", "127.0.0.3", "127.0.0.1"}));
    EXPECT_EQ(results[2]["loss"].asInt(), 100);
    EXPECT_EQ(results[0]["loss"].asInt(), 0);
    // The relay holds each echo back for 60 ms, so the rtt cannot be lower.
    EXPECT_GE(results[1]["rtt"].asInt(), 60);
    // This code belongs to tests that follow a re-fetch, which a plain fetch is not.
    EXPECT_TRUE(sink.recordsOf(637).empty());
}

TEST_F(MediaHelperRankingTest, LossFreeServerEndsAheadOfLossyOnes) {
    echo(1, R"({"echo":"drop-share","percent":30})");
    echo(2, R"({"echo":"drop-share","percent":30})");
    listSettings(R"({"rtppub":["127.0.0.1","127.0.0.2","127.0.0.3"],"rtpsub":["127.0.0.1","127.0.0.2","127.0.0.3"]})");
    helper->getServers();
    ASSERT_TRUE(waitFor([&] { return receiver.speedCount() == 1; }, kRunLimit));
    // Only the front is checked: both other relays drop the same share, and their order between
    // themselves is left open.
    EXPECT_EQ(helper->getPublishServerList().front().host, "127.0.0.3");
    EXPECT_EQ(helper->getPlayServerList().front().host, "127.0.0.3");
    EXPECT_EQ(helper->getRtmpList().front(), rtmp("127.0.0.3"));
}

TEST_F(MediaHelperRankingTest, FiveSecondTestProbesTheFirstFiveOfSevenHosts) {
    zuva::ZvServerList seven;
    // The order of the hosts is the point: the cut after five leaves 4, 5, 6, 1 and 2. Of these
    // only 1 and 2 are relays that answer, and relay 3, in sixth place, must receive nothing.
    for (int host : {4, 5, 6, 1, 2, 3, 7}) seven.push_back(at("127.0.0." + std::to_string(host), mediaPort()));
    helper->setPublishServerList(seven);
    helper->startSpeed(5, 100);
    EXPECT_TRUE(mediaLog.waitContains("speed test: 5 hosts at 100 kB/s for 5 s"));
    ASSERT_TRUE(waitFor([&] { return receiver.speedCount() == 1; }, kRunLimit));
    EXPECT_GT(received(1), 0);
    EXPECT_GT(received(2), 0);
    EXPECT_EQ(received(3), 0);
    // Only hosts that answered the probe are left.
    std::set<std::string> hosts;
    // A set is compared because either of the two relays may come first; the size check below
    // rules out duplicates.
    for (const ZvServerInfo& server : helper->getPublishServerList()) hosts.insert(server.host);
    EXPECT_EQ(hosts, (std::set<std::string>{"127.0.0.1", "127.0.0.2"}));
    EXPECT_EQ(helper->getPublishServerList().size(), 2u);
}

TEST_F(MediaHelperRankingTest, UserTestWithoutAnswerReportsFullLossAutomaticReportsNothing) {
    helper->setPublishServerList({at("127.0.0.9", mediaPort())});
    helper->startSpeadTest();
    ASSERT_TRUE(waitFor([&] { return receiver.speedCount() == 1; }, kRunLimit));
    // A test the user started must show that nothing answered, hence loss 100 with rtt 0. The
    // automatic test on the same silent host reports 0 and 0 instead.
    EXPECT_EQ(receiver.speedResults().back(), std::make_pair(100, 0));
    // Without a single result there is no ranking to record, so the event must stay away.
    EXPECT_FALSE(sink.waitForRecordOf(622, milliseconds(200)));

    helper->startSpeed(2, 100);
    ASSERT_TRUE(waitFor([&] { return receiver.speedCount() == 2; }, kRunLimit));
    EXPECT_EQ(receiver.speedResults().back(), std::make_pair(0, 0));

    helper->setPublishServerList({relay(2)});
    helper->startSpeadTest();
    ASSERT_TRUE(waitFor([&] { return receiver.speedCount() == 3; }, kRunLimit));
    EXPECT_EQ(receiver.speedResults().back().first, 0);
    EXPECT_GE(receiver.speedResults().back().second, 0);
}

namespace {

// The results one who asked for a user's test hears.
class AskerResults {
public:
    // The returned function keeps a pointer to this object, which must therefore outlive the test
    // it is passed to. It may be called while the case reads the results, hence the mutex and the
    // copy.
    zuva::ZvMediaHelper::SpeedDone done() {
        return [this](int loss, int rtt) {
            std::lock_guard<std::mutex> lock(mutex);
            heard.emplace_back(loss, rtt);
        };
    }
    std::vector<std::pair<int, int>> results() const {
        std::lock_guard<std::mutex> lock(mutex);
        return heard;
    }

private:
    mutable std::mutex mutex;
    std::vector<std::pair<int, int>> heard;
};

}  // namespace

// Who asks hears the result of the test asked for alone: not the end of an automatic test that was
// over before the ask; an ask while an automatic test runs joins that test.
TEST_F(MediaHelperRankingTest, WhoAsksHearsOnlyTheTestAskedFor) {
    helper->setPublishServerList({at("127.0.0.9", mediaPort())});
    helper->startSpeed(2, 100);
    ASSERT_TRUE(waitFor([&] { return receiver.speedCount() == 1; }, kRunLimit));
    AskerResults after;
    helper->startSpeadTest(after.done());
    // Every listener is told first, then who asked: wait for both.
    ASSERT_TRUE(waitFor([&] { return receiver.speedCount() == 2 && !after.results().empty(); }, kRunLimit));
    EXPECT_EQ(after.results(), (std::vector<std::pair<int, int>>{{100, 0}}));
    EXPECT_EQ(receiver.speedResults(), (std::vector<std::pair<int, int>>{{0, 0}, {100, 0}}));

    // A relay that answers gives the joined test a real result, which both the receiver and the
    // asker must hear alike.
    helper->setPublishServerList({relay(2)});
    helper->startSpeed(2, 100);
    AskerResults during;
    helper->startSpeadTest(during.done());
    ASSERT_TRUE(waitFor([&] { return !during.results().empty(); }, kRunLimit));
    // Waiting for the end makes the count below meaningful: had the ask started a test of its own,
    // there would be a fourth result instead of three.
    ASSERT_TRUE(waitSpeedIdle());
    EXPECT_EQ(receiver.speedCount(), 3u);
    EXPECT_EQ(during.results(), (std::vector<std::pair<int, int>>{receiver.speedResults().back()}));
    EXPECT_EQ(during.results().front().first, 0);
    // The first asker was called once and is not told about the later test.
    EXPECT_EQ(after.results().size(), 1u);
}

namespace {

class MediaHelperRankingRealtime : public MediaHelperRankingTest {
protected:
    // Default timings replace the fixture's short ones, which makes this the slow case.
    zuva::ZvMediaHelper::Timings helperTimings() const override { return {}; }
};

// A re-fetch's test at its own length (2 s at 10 kB/s), the other waits short.
class MediaHelperReFetchTest : public MediaHelperRankingTest {
protected:
    zuva::ZvMediaHelper::Timings helperTimings() const override {
        zuva::ZvMediaHelper::Timings timings = shortTimings();
        // The short timings fix bursts at one second; 0 lifts that, so the length the re-fetch
        // asks for applies.
        timings.burstSeconds = 0;
        return timings;
    }
};

}  // namespace

// At the real probe and late-echo waits and the real test length.
TEST_F(MediaHelperRankingRealtime, AutomaticTestAfterTheList) {
    echo(2, R"({"echo":"delay","delay_ms":60})");
    const Clock::time_point start = Clock::now();
    helper->getServers();
    ASSERT_TRUE(waitFor([&] { return receiver.speedCount() == 1; }, milliseconds(60000)));
    // Probe 1.5 s, then per relay 83 bursts 20 ms apart and 1.5 s for late echoes.
    EXPECT_GE(msSince(start), 10000);
    // The late relay ends behind the two prompt ones.
    EXPECT_EQ(helper->getPublishServerList().back().host, "127.0.0.2");
    EXPECT_EQ(helper->getPlayServerList().back().host, "127.0.0.2");
    EXPECT_EQ(helper->getRtmpList().back(), rtmp("127.0.0.2"));
    EXPECT_EQ(eventOf(622).size(), 3u);
    EXPECT_EQ(receiver.speedResults().front(), std::make_pair(0, 0));
}

TEST_F(MediaHelperReFetchTest, ReFetchTestsSlowlyRecordsItAndEndsOnce) {
    listSettings(R"({"rtppub":["127.0.0.2"],"rtpsub":["127.0.0.2"]})");
    helper->reGetServers(2, 0);
    // The flag is up as soon as the call returns, and this is what makes the next call an ignored
    // one.
    EXPECT_TRUE(helper->isGetServers());
    helper->reGetServers(0, 7);  // ignored: one is in progress
    EXPECT_TRUE(mediaLog.waitContains("speed test: 1 hosts at 10 kB/s for 2 s"));
    ASSERT_TRUE(waitFor([&] { return receiver.reGets == 1; }, kRunLimit));
    EXPECT_FALSE(helper->isGetServers());
    const Json::Value detail = eventOf(637);
    EXPECT_EQ(detail["type"], Json::Value(true));
    // The value matches the 0 of the accepted call and not the 7 of the ignored one.
    EXPECT_EQ(detail["lost"].asInt(), 0);
    EXPECT_EQ(hostsOf(detail["result"]), std::vector<std::string>{"127.0.0.2"});
    // One log line, one end and one speed result together show that the second call started
    // nothing.
    EXPECT_EQ(mediaLog.containing("regetserver type:").size(), 1u);
    EXPECT_EQ(receiver.reGets, 1);
    EXPECT_EQ(receiver.speedCount(), 1u);
}

enum class ReGetEnd { NoTest, NoSocket, Stopped };

// Whoever waits for a re-fetch depends on its end being told, so each value stands for a way in
// which no test runs to its normal finish.
class MediaHelperReGetEndTest : public MediaHelperRankingTest, public ::testing::WithParamInterface<ReGetEnd> {
protected:
    // A probe wait long enough to stop the test during it.
    zuva::ZvMediaHelper::Timings helperTimings() const override {
        zuva::ZvMediaHelper::Timings timings = shortTimings();
        // The usual short wait is 400 ms; 3000 gives the case time to see the probing phase and
        // stop the test within it.
        if (GetParam() == ReGetEnd::Stopped) timings.speed.probeWaitMs = 3000;
        return timings;
    }
};

TEST_P(MediaHelperReGetEndTest, ReFetchEndsAlsoWithoutAFinishedTest) {
    switch (GetParam()) {
        case ReGetEnd::NoTest:
            listSettings(R"({"rtpsub":[]})");
            break;
        case ReGetEnd::NoSocket:
            helper->speedEngineForTest().refuseSocketsForTest(true);
            break;
        case ReGetEnd::Stopped:
            break;
    }
    helper->reGetServers(1, 3);
    if (GetParam() == ReGetEnd::Stopped) {
        // Stopping too early would find no test to stop, so the case first waits until probing has
        // begun.
        ASSERT_TRUE(waitFor([&] { return helper->speedEngineForTest().phase() == zuva::CFullSpeed::Probing; }));
        helper->stopSpeadTest();
    }
    ASSERT_TRUE(waitFor([&] { return receiver.reGets == 1; }, kRunLimit));
    EXPECT_FALSE(helper->isGetServers());
    EXPECT_TRUE(waitSpeedIdle());
    // A stopped test reports nothing; the others end like a test without results.
    EXPECT_EQ(receiver.speedCount(), GetParam() == ReGetEnd::Stopped || GetParam() == ReGetEnd::NoTest ? 0u : 1u);
    // The next re-fetch is taken again: it runs to its own end (a refused one would end nothing).
    // Its flag is not read here: without a test it may be over before the call returns.
    helper->speedEngineForTest().refuseSocketsForTest(false);
    // Sockets are allowed again before this call, so the second run does not meet the refusal of
    // the first.
    helper->reGetServers(1, 3);
    EXPECT_TRUE(waitFor([&] { return receiver.reGets == 2; }, kRunLimit));
}

INSTANTIATE_TEST_SUITE_P(Ends, MediaHelperReGetEndTest,
                         ::testing::Values(ReGetEnd::NoTest, ReGetEnd::NoSocket, ReGetEnd::Stopped),
                         [](const ::testing::TestParamInfo<ReGetEnd>& info) {
                             // The names become part of the test names, so they must be unique and
                             // free of spaces. The default branch serves the stopped case and
                             // gives every path a return value.
                             switch (info.param) {
                                 case ReGetEnd::NoTest:
                                     return "NewListStartsNoTest";
                                 case ReGetEnd::NoSocket:
                                     return "TestCannotStart";
                                 default:
                                     return "TestStopped";
                             }
                         });
