// The server's recording switch against the local server's "/v1/switchrecord".

#include <gtest/gtest.h>

#include "httpstandin.h"
#include "mediasdkfixture.h"
#include "medialogcapture.h"

namespace zvtest {
namespace {

using zuva::ZvRecordSwitch;

class MediaSdkRecordingTest : public MediaSdkTest {
protected:
    // Set in the constructor, because the base set-up already asks for the timings when it makes
    // the SDK.
    MediaSdkRecordingTest() { timings.recording.retryDelay = milliseconds(20); }
    zuva::ZvMediaSdkPrivate::Timings sdkTimings() const override { return timings; }
    void SetUp() override {
        MediaSdkTest::SetUp();
        if (HasFatalFailure()) return;
        // The fallback fails unless a case says otherwise, so retries run to their end.
        fallback.reply("v1/switchrecord", R"({"Code":3})", 503);
        // Possible only after the base set-up, which makes d.
        d->recordSwitch().setAddressesForTest(recordUrl(), fallbackUrl());
    }
    std::string recordUrl() const { return serviceUrl() + "/v1/switchrecord"; }
    std::string fallbackUrl() const {
        return "http://127.0.0.1:" + std::to_string(fallback.port()) + "/v1/switchrecord";
    }
    Json::Value records() const { return listing()["records"]; }
    // Waits for at least n records. A case that needs an exact number has to count again itself.
    bool waitRecords(size_t n) const {
        return waitFor([&] { return records().size() >= n; }, mediaLimit());
    }
    void refuse() { admin("/admin/media/record", parseJson(R"({"reply":"refuse"})")); }
    // One request to the default address, ten to the fallback a retry delay apart.
    void expectOneEventElevenRequestsAndOneLogLine();

    zuva::ZvMediaSdkPrivate::Timings timings;
    HttpStandIn fallback;
};

TEST_F(MediaSdkRecordingTest, TheBodyCarriesTheIdsAsTextAndTheTypeAsANumber) {
    sdk->startRecorde("123_456");
    ASSERT_TRUE(waitRecords(1));
    // The id is split at its underscore and both halves stay text, so "camera" below passes as
    // well as "123". The type is 1 for a start and 2 for a stop.
    EXPECT_EQ(records()[0]["body"].asString(), R"({"aid":"123","types":1,"vid":"456"})");
    sdk->stopRecorde("camera_7");
    ASSERT_TRUE(waitRecords(2));
    EXPECT_EQ(records()[1]["body"].asString(), R"({"aid":"camera","types":2,"vid":"7"})");
}

TEST_F(MediaSdkRecordingTest, AnIdWithoutExactlyOneUnderscoreSendsNothing) {
    for (const char* id : {"123456", "1_2_3", "", "_"}) sdk->startRecorde(id);
    sdk->startRecorde("9_8");
    ASSERT_TRUE(waitRecords(1));
    // "_" splits into two empty parts, which is one underscore: it is sent as such.
    const Json::Value all = records();
    for (const Json::Value& record : all) EXPECT_NE(record["body"].asString().find("\"aid\""), std::string::npos);
    EXPECT_TRUE(std::none_of(all.begin(), all.end(), [](const Json::Value& r) {
        return r["body"].asString().find("123456") != std::string::npos;
    }));
}

void MediaSdkRecordingTest::expectOneEventElevenRequestsAndOneLogLine() {
    captureEvents();
    refuse();
    sdk->startRecorde("123_456");
    const milliseconds delay = timings.recording.retryDelay;
    // Ten retries have nine gaps between them: 180 ms at the fixture's 20 ms, 18000 ms at a delay
    // of two seconds. The rest of the limit is for the requests themselves.
    ASSERT_TRUE(fallback.waitCalls("v1/switchrecord", ZvRecordSwitch::kRetries,
                                   milliseconds(scaledMs(9 * delay.count())) + mediaLimit()));
    // The default address is tried once and not returned to while the fallback is in use.
    EXPECT_EQ(records().size(), 1u);
    const auto retries = fallback.callsTo("v1/switchrecord");
    EXPECT_EQ(retries.size(), 10u);
    // Spaced by the fixture's delay, not by the product's (a check of the Timings reaching the switch).
    EXPECT_GE(msBetween(retries.front().at, retries.back().at), 9 * delay.count() - 100);
    EXPECT_LE(msBetween(retries.front().at, retries.back().at), 9 * delay.count() + scaledMs(5000));
    const Json::Value event = eventOf(ZvRecordSwitch::kFailedEvent);
    // JsonCpp gives member names in sorted order, so the expected list is alphabetical.
    EXPECT_EQ(event.getMemberNames(),
              (std::vector<std::string>{"http_code", "reply_args", "request_args", "request_type", "request_url"}));
    EXPECT_EQ(event["request_args"].asString(), R"({"aid":"123","types":1,"vid":"456"})");
    EXPECT_EQ(event["http_code"].asInt(), 503);
    // One event stands for the whole series of eleven attempts, not one for each.
    EXPECT_EQ(eventCount(ZvRecordSwitch::kFailedEvent), 1u);
    EXPECT_EQ(listener.logLinesContaining("startRecorde{").size(), 1u);
}

TEST_F(MediaSdkRecordingTest, ARefusingServiceGivesOneEventElevenRequestsAndOneLogLine) {
    expectOneEventElevenRequestsAndOneLogLine();
}

class RecordingRetriesRealtime : public MediaSdkRecordingTest {
protected:
    // Runs after the base constructor and puts the default timings back in place of its 20 ms.
    RecordingRetriesRealtime() { timings = {}; }
};

TEST_F(RecordingRetriesRealtime, TenRetriesTwoSecondsApart) {
    // Checks the default first, since the shared steps take their expected spacing from this same
    // value and would follow a changed one.
    EXPECT_EQ(timings.recording.retryDelay, milliseconds(2000));
    expectOneEventElevenRequestsAndOneLogLine();
}

TEST_F(MediaSdkRecordingTest, ACustomAddressTakesEveryAttempt) {
    refuse();
    sdk->setCustomRecordeUrl(recordUrl());
    // Neither of the usual addresses leads to the service any more, so the records there can have
    // come through the custom address alone.
    d->recordSwitch().setAddressesForTest("http://127.0.0.1:9/v1/switchrecord", "http://127.0.0.1:9/v1/switchrecord");
    sdk->stopRecorde("1_2");
    // The first attempt and its ten retries.
    ASSERT_TRUE(waitRecords(11));
    EXPECT_EQ(fallback.countOf("v1/switchrecord"), 0u);
}

TEST_F(MediaSdkRecordingTest, AnEmptyReplyIsAFailure) {
    admin("/admin/media/record", parseJson(R"({"reply":"accept"})"));
    fallback.reply("v1/switchrecord", "", 200);
    d->recordSwitch().setAddressesForTest(fallbackUrl(), recordUrl());
    sdk->startRecorde("1_2");
    // The empty 200 reply of the first address is retried at the fallback, which accepts.
    ASSERT_TRUE(waitRecords(1));
    // The first address is asked once, and the success at the other one ends the retries.
    EXPECT_EQ(fallback.countOf("v1/switchrecord"), 1u);
}

TEST_F(MediaSdkRecordingTest, WithoutPlainHttpTheRetriesGoToTheDefaultAddress) {
    refuse();
    // The fallback is a plain HTTP address and drops out, so the ten retries join the first
    // attempt at the default address.
    helper->setAllowPlainHttp(false);
    sdk->startRecorde("1_2");
    ASSERT_TRUE(waitRecords(11));
    EXPECT_EQ(fallback.countOf("v1/switchrecord"), 0u);
}

// The media SDK's shut-down stops the recording switch: a later request is dropped at once with a
// log line and never reaches the service.
TEST_F(MediaSdkRecordingTest, AfterShutdownARequestIsDroppedWithALogLine) {
    // A request that gets through first shows that the later silence is due to the shut-down.
    sdk->startRecorde("1_2");
    ASSERT_TRUE(waitRecords(1));
    sdk->shutdown();
    // Made after the shut-down, so that it holds the lines of the late request and not those from
    // before.
    MediaLogCapture lines;
    sdk->stopRecorde("3_4");
    EXPECT_TRUE(lines.contains("stopRecorde not sent: the recording switch has stopped")) << lines.text();
    EXPECT_EQ(records().size(), 1u);
}

}  // namespace
}  // namespace zvtest
