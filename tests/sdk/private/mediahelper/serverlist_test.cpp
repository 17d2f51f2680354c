// The media-server list request against the local server: where it goes, what it sends, what a
// reply does to the lists, and the retries, rotation and http fall-back on failures.

#include <gtest/gtest.h>

#include "Sdk/utils/jsonutil.h"
#include "httpstandin.h"
#include "mediahelperfixture.h"

using zuva::ZvMediaHelper;
using zuva::ZvServerList;
using namespace zvtest;

namespace {

// Base for the tests of one getServers() call at a time. The tests set what the local service
// answers, make the call and then wait on the log or the received lists, because the reply is
// handled in the background. The retry and TLS fixtures below derive from it.
class MediaHelperServerListTest : public MediaHelperTest {
protected:
    // Settings add up within a test: a key left out keeps the value of an earlier call, so a test
    // has to undo a setting by name, as with "text_ports":false.
    void listSettings(const std::string& json) { admin("/admin/media/list", parseJson(json)); }
    // Makes the service take list requests without answering. Call it before getServers(), and
    // call releaseListCalls() when a reply is wanted again.
    void holdListCalls() {
        admin("/admin/fault", parseJson(R"({"all":true,"mode":"noreply","path":"v1/server/group"})"));
    }
    void releaseListCalls() { admin("/admin/fault", parseJson(R"({"all":true,"mode":"clear"})")); }
    zuva::ZvServerSet received() const { return helper->serverLists().received(); }
    // Two addresses of the same service, so a rotation shows in the first one.
    void twoAddresses() {
        // The order counts: serviceUrl() is asked first, and after one rotation getMediaUrl()
        // returns the localhost spelling.
        helper->setServerAddrList({serviceUrl(), "http://localhost:" + std::to_string(server->httpPort())});
    }
    // The time the n-th line containing the text came.
    Clock::time_point lineTime(const std::string& text, size_t n = 0) const {
        // n counts from 0. With too few matching lines the result is the clock's epoch, so check
        // that the line is there before measuring from it.
        const auto times = mediaLog.timesOf(text);
        return times.size() > n ? times[n] : Clock::time_point();
    }
};

}  // namespace

TEST_F(MediaHelperServerListTest, GoodReplyFillsTheListsAndStartsTheTest) {
    helper->getServers();
    ASSERT_TRUE(waitReceivedPublish(relays()));
    const zuva::ZvServerSet lists = received();
    EXPECT_EQ(lists.play, relays());
    EXPECT_EQ(addressText(lists.rtmp), addressText({rtmp("127.0.0.1"), rtmp("127.0.0.2"), rtmp("127.0.0.3")}));
    EXPECT_EQ(helper->getRtmpList().size(), 3u);
    // The automatic test: 2 s at 100 kB/s in 1200-byte datagrams.
    EXPECT_TRUE(mediaLog.waitContains("speed test: 3 hosts at 100 kB/s for 2 s"));
    EXPECT_TRUE(mediaLog.contains("getServers server----"));
    ASSERT_TRUE(waitSpeedResults(1));
    // The whole vector is compared, so a second result would fail here just as a wrong one would.
    EXPECT_EQ(receiver.speedResults(), (std::vector<std::pair<int, int>>{{0, 0}}));
}

TEST_F(MediaHelperServerListTest, RequestGoesToTheFullAddressWhenSetElseToBasePlusPath) {
    // A server of the test's own, because the check needs the raw path and body of each request.
    LocalHttpServer<> service;
    // The handlers run on the server's threads while the test thread polls count().
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> requests;  // path, body
    const auto record = [&](const httplib::Request& request, httplib::Response& response) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            requests.emplace_back(request.path, request.body);
        }
        // Code 0 with a Data object counts as a good reply. A failure would be retried, and the
        // extra request would upset the exact counts below.
        response.set_content(R"({"Code":0,"Data":{"server_map":{"rtppub":{},"rtpsub":{}}}})", "application/json");
    };
    service.routes().Post("/lists/all", record);
    service.routes().Post("/v1/server/group", record);
    service.start();
    const auto count = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return requests.size();
    };

    // Both addresses lead to the same server, so only the recorded path shows which one was used.
    helper->setServerAddr(service.url("http", ""));
    helper->setNameSpace("orvane");
    helper->setFullServerAddr(service.url("http", "/lists/all"));
    helper->getServers();
    // The first request must have arrived before the full address is cleared; this also fixes the
    // order of the two records.
    ASSERT_TRUE(waitFor([&] { return count() == 1; }));
    helper->setFullServerAddr("");
    helper->getServers();
    ASSERT_TRUE(waitFor([&] { return count() == 2; }));
    // Held to the end of the test for the direct reads of the vector. Calling count() from here on
    // would deadlock, since the mutex is not recursive.
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(requests[0], std::make_pair(std::string("/lists/all"), std::string(R"({"namespace":"orvane"})")));
    EXPECT_EQ(requests[1], std::make_pair(std::string("/v1/server/group"), std::string(R"({"namespace":"orvane"})")));
    EXPECT_EQ(ZvMediaHelper::kServerListTimeoutSeconds, 5);
}

TEST_F(MediaHelperServerListTest, PortsAsTextEqualPortsAsNumbersAndBadPortsAreSkipped) {
    listSettings(R"({"text_ports":true})");
    helper->getServers();
    ASSERT_TRUE(waitReceivedPublish(relays()));
    EXPECT_EQ(received().play, relays());
    // Waits out the speed test that the first reply started, so it does not run into the second
    // request.
    ASSERT_TRUE(waitSpeedResults(1));

    const std::string port = std::to_string(mediaPort());
    listSettings(R"({"rtppub":{"127.0.0.1":"x","127.0.0.2":)" + port + R"(,"127.0.0.3":"99999"},"text_ports":false})");
    helper->getServers();
    ASSERT_TRUE(waitReceivedPublish({relay(2)}));
    EXPECT_TRUE(mediaLog.waitContains("getServers skipped bad entry rtppub:127.0.0.1 \"x\""));
    EXPECT_TRUE(mediaLog.contains("getServers skipped bad entry rtppub:127.0.0.3"));
}

TEST_F(MediaHelperServerListTest, EmptyPlayObjectKeepsThePlayListsAndStartsNoTest) {
    helper->getServers();
    ASSERT_TRUE(waitReceivedPublish(relays()));
    ASSERT_TRUE(waitSpeedResults(1));

    listSettings(R"({"rtppub":["127.0.0.2"],"rtpsub":[],"rtppub_live":false})");
    helper->getServers();
    // The changed publish list is the sign that the reply was applied; only then does an unchanged
    // play list prove anything.
    ASSERT_TRUE(waitReceivedPublish({relay(2)}));
    EXPECT_EQ(received().play, relays());
    // No "rtppub_live": the RTMP lists stay.
    EXPECT_EQ(received().rtmp.size(), 3u);
    EXPECT_FALSE(helper->isSpeedRunning());
    // The one result is from the first reply.
    EXPECT_EQ(receiver.speedCount(), 1u);
}

TEST_F(MediaHelperServerListTest, ReplyWithoutDataIsRetriedAndLeavesTheLists) {
    helper->getServers();
    ASSERT_TRUE(waitReceivedPublish(relays()));
    ASSERT_TRUE(waitSpeedResults(1));

    listSettings(R"({"reply":"nodata","rtppub":["127.0.0.3"]})");
    helper->getServers();
    // Three lines mean the first reply and two retries all came without data, so the lists had
    // three chances to be damaged.
    ASSERT_TRUE(mediaLog.waitCount("getServers server is Null", 3));
    EXPECT_EQ(received().publish, relays());
    // No new getServers() here: the next retry picks up the normal reply. The "rtppub" set above
    // still holds, hence relay(3).
    listSettings(R"({"reply":"normal"})");
    EXPECT_TRUE(waitReceivedPublish({relay(3)}));
}

namespace {

// The retry and time-out checks, run at the timings the fixture gives the helper.
class MediaHelperRetryTest : public MediaHelperServerListTest {
protected:
    // "count":1 makes only the first reply carry code 7. The helper turns to the second address,
    // waits out the retry delay and gets a good reply there.
    void nonZeroCodeRotatesAndRetries() {
        twoAddresses();
        listSettings(R"({"reply":"code","code":7,"count":1})");
        helper->getServers();
        ASSERT_TRUE(waitReceivedPublish(relays()));
        const Clock::time_point filled = Clock::now();
        ASSERT_TRUE(mediaLog.contains("getServers:"));
        // A lower bound with a tenth of slack: a 1000 ms delay must show at least 900 ms. No upper
        // bound, so a slow machine does not fail the test.
        EXPECT_GE(msBetween(lineTime("getServers:"), filled), helperTimings().serverListRetryDelay.count() * 9 / 10);
        EXPECT_EQ(helper->getMediaUrl(), "http://localhost:" + std::to_string(server->httpPort()));
        EXPECT_EQ(mediaLog.count("getServers server"), 1u);
        // The good reply started a speed test that this check does not need.
        helper->stopSpeed();
    }
    void silenceTimesOutThenRotatesAndRetries() {
        const int timeoutMs = helperTimings().serverListTimeoutSeconds * 1000;
        twoAddresses();
        holdListCalls();
        helper->getServers();
        // 28 is curl's code for a time-out. The limit grows with the setting: 8 s for a one-second
        // time-out, 20 s for five seconds.
        ASSERT_TRUE(mediaLog.waitContains("curl code:28", milliseconds(3 * timeoutMs + 5000)));
        EXPECT_GE(msBetween(lineTime("getServers server----"), lineTime("curl code:28")), timeoutMs * 9 / 10);
        // The time-out is logged before the helper turns to the next address.
        const std::string next = "http://localhost:" + std::to_string(server->httpPort());
        EXPECT_TRUE(waitFor([&] { return helper->getMediaUrl() == next; })) << helper->getMediaUrl();
        releaseListCalls();
        // A retry sent before the release may have to time out first, so the limit leaves room for
        // more than one time-out.
        EXPECT_TRUE(waitReceivedPublish(relays(), milliseconds(3 * timeoutMs + 5000)));
        helper->stopSpeed();
    }
};

// A one-second time-out (the shortest the transfer takes) and short retries.
class MediaHelperShortRetryTest : public MediaHelperRetryTest {
protected:
    // The checks read their expected times from this same function, so changing a value here moves
    // the bounds with it.
    zuva::ZvMediaHelper::Timings helperTimings() const override {
        zuva::ZvMediaHelper::Timings timings = shortTimings();
        timings.serverListTimeoutSeconds = 1;
        return timings;
    }
};

class MediaHelperServerListRealtime : public MediaHelperRetryTest {
protected:
    // An empty initializer keeps the default timings of the helper.
    zuva::ZvMediaHelper::Timings helperTimings() const override { return {}; }
};

}  // namespace

TEST_F(MediaHelperShortRetryTest, NonZeroCodeRotatesAndRetriesAfterTheRetryDelay) { nonZeroCodeRotatesAndRetries(); }

TEST_F(MediaHelperShortRetryTest, SilenceTimesOutThenRotatesAndRetries) { silenceTimesOutThenRotatesAndRetries(); }

// At the real retry delay (1 s) and time-out (5 s).
TEST_F(MediaHelperServerListRealtime, NonZeroCodeRotatesAndRetriesAfterOneSecond) { nonZeroCodeRotatesAndRetries(); }

TEST_F(MediaHelperServerListRealtime, SilenceTimesOutAfterFiveSecondsThenRotatesAndRetries) {
    silenceTimesOutThenRotatesAndRetries();
}

struct TlsCase {
    bool allowPlainHttp;
};

class MediaHelperTlsTest : public MediaHelperServerListTest, public ::testing::WithParamInterface<TlsCase> {};

// The service's address over https meets a plain listener: the TLS connect fails (curl 35).
TEST_P(MediaHelperTlsTest, TlsConnectFailureFallsBackToHttpOnlyWhileAllowed) {
    helper->setAllowPlainHttp(GetParam().allowPlainHttp);
    // Same host and port as serviceUrl(), only with the https scheme.
    const std::string https = url("", "https");
    helper->setServerAddr(https);
    helper->getServers();
    ASSERT_TRUE(mediaLog.waitContains("curl code:35"));
    if (GetParam().allowPlainHttp) {
        ASSERT_TRUE(waitReceivedPublish(relays()));
        // The fall-back changed the scheme of the stored address itself, so it now equals
        // serviceUrl().
        EXPECT_EQ(helper->getMediaUrl(), serviceUrl());
        EXPECT_EQ(mediaLog.containing("warning: media addresses use plain http").size(), 1u);
    } else {
        // Waits for repeated attempts, so that the checks below cover the retries as well as the
        // first failure.
        ASSERT_TRUE(mediaLog.waitCount("getServers server", 3));
        EXPECT_EQ(helper->getMediaUrl(), https);
        EXPECT_TRUE(received().publish.empty());
        EXPECT_TRUE(mediaLog.containing("warning: media addresses use plain http").empty());
        EXPECT_FALSE(mediaLog.containing("plain http not allowed").empty());
        EXPECT_TRUE(mediaLog.containing("url:http:").empty());
    }
}

INSTANTIATE_TEST_SUITE_P(PlainHttp, MediaHelperTlsTest, ::testing::Values(TlsCase{true}, TlsCase{false}),
                         [](const ::testing::TestParamInfo<TlsCase>& info) {
                             // gtest builds the test name from this text, so it must be unique and
                             // hold no spaces or dashes.
                             return info.param.allowPlainHttp ? "Allowed" : "NotAllowed";
                         });
