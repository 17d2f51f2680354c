/*
 * Checks the two reports the log sends by itself: the device report, event 500, and the resource
 * report, event 614. The device report is held back until the media side says it has started,
 * which a test controls through media.ready. Resource samples pile up in buffers that
 * takeResourceReport() turns into JSON and empties. Short timings let the timers run within a
 * test, very long ones keep them out of the way so that samples can be taken by hand, and the last
 * test runs with the default timings.
 */
#include <gtest/gtest.h>

#include "Sdk/utils/zvsysteminfo.h"
#include "eventlog_support.h"

using zuva::ZuvaLogPrivate;
using zuva::ZuvaLogReports;
using namespace zvtest;

namespace {

// The log starts its timers as it is built, so the options must be complete by then. The ready
// flag is shared and can be set later, but side() copies the device lists: a device added to media
// after this call isn't seen.
ZuvaLogPrivate::Options reportingOptions(const LogSink& sink, const FakeMediaSide& media,
                                         ZuvaLogReports::Timings timings) {
    ZuvaLogPrivate::Options options = logOptions({sink.url()}, true);
    options.mediaSide = media.side();
    options.reportTimings = timings;
    return options;
}

// With the defaults a resource report holds about 400 / 20 = 20 samples.
ZuvaLogReports::Timings fast(int deviceDelayMs = 50, int sampleMs = 20, int reportMs = 400) {
    ZuvaLogReports::Timings timings;
    timings.deviceReportDelayMs = deviceDelayMs;
    timings.sampleIntervalMs = sampleMs;
    timings.resourceReportIntervalMs = reportMs;
    return timings;
}

// No device report and no resource report within the test's time.
ZuvaLogReports::Timings never() { return fast(600000, 600000, 600000); }

// Text that doesn't parse fails the test but doesn't stop it.
Json::Value parsed(const std::string& text) {
    Json::Value value;
    EXPECT_TRUE(zuva::json::parse(text, value)) << text;
    return value;
}

// The reports write an empty list as null, which counts as 0 here.
int arraySize(const Json::Value& value) { return value.isArray() ? static_cast<int>(value.size()) : 0; }

}  // namespace

TEST(ZuvaLogReportsTest, DeviceReportDescribesMachineAndDevices) {
    LogSink sink;
    FakeMediaSide media;
    media.mics = {device(0, "Built-in Microphone", "mic-0"), device(3, "USB Mic", "mic-3")};
    media.cameras = {device(1, "FaceTime HD", "cam-1")};
    ZuvaLogPrivate::Options options = reportingOptions(sink, media, fast(50, 600000, 600000));
    // The report reads the versions before it waits for the media side: they are set before its
    // timer starts, so a slow start (the sanitizers) cannot let the report run ahead of them.
    options.startReports = false;
    ZuvaLogPrivate log(options);
    log.setClientVersion("6.1.2");
    log.setClientVersionNum("612");
    // Starts by hand the timers that the constructor was told to leave alone.
    log.reports().start(options.reportTimings);
    *media.ready = true;

    ASSERT_TRUE(sink.waitForRecordOf(500));
    const Json::Value record = sink.recordsOf(500).front();
    EXPECT_EQ(record["level"].asInt(), 1);
    EXPECT_EQ(record["sdkVersion"].asString(), "rtc-3.2.1");
    const std::string text = record["msg"].asString();
    // The text sent is also kept in the log, where later setUserInfo calls pick it up.
    EXPECT_EQ(log.deviceReport(), text);
    const Json::Value report = parsed(text);

    zuva::ZvSystemInfo* system = zuva::ZvSystemInfo::instance();
    EXPECT_EQ(report["cpu"].asString(), system->getCpuInfo());
    EXPECT_EQ(report["memTotal"].asInt64(), static_cast<int64_t>(system->getMemTotal()));
    EXPECT_EQ(report["memFree"].asInt(), 0);
    EXPECT_TRUE(report["screenWidth"].isIntegral());
    EXPECT_TRUE(report["screenHeight"].isIntegral());
    EXPECT_TRUE(report["dpi"].isDouble());
    EXPECT_EQ(report["dpi"].asDouble(), 1.0);
    EXPECT_EQ(report["gpu"].asString(), system->getGpu());
    EXPECT_EQ(report["os"].asString(), system->getOs());
    EXPECT_EQ(report["systemName"].asString(), system->getSystemName());
    EXPECT_EQ(report["version"].asString(), "6.1.2");
    EXPECT_EQ(report["versionNum"].asString(), "612");
    EXPECT_EQ(report["sdkVersion"].asString(), "rtc-3.2.1");
    EXPECT_EQ(report["sdkVersion1"].asString(), "1.0.0.0_2024-05-06-10:11:12");
    // The thirteen single values above and the three device lists below; a member added to the
    // report has to be added here too.
    EXPECT_EQ(report.size(), 16u);

    ASSERT_EQ(arraySize(report["mic"]), 2);
    // index is the device's own number, not its place in the list: the second microphone has 3.
    EXPECT_EQ(zuva::json::write(report["mic"]),
              "[{\"index\":0,\"name\":\"Built-in Microphone\",\"uuid\":\"mic-0\"},"
              "{\"index\":3,\"name\":\"USB Mic\",\"uuid\":\"mic-3\"}]");
    EXPECT_TRUE(report["sound"].isNull()) << "an empty list is null";
    EXPECT_NE(text.find("\"sound\":null"), std::string::npos);
    EXPECT_EQ(zuva::json::write(report["camera"]), "[{\"index\":1,\"name\":\"FaceTime HD\",\"uuid\":\"cam-1\"}]");

    // From now on every record carries the engine's version, and the resource report the memory.
    log.logError(7, "later");
    ASSERT_TRUE(sink.waitForRecordOf(7));
    EXPECT_EQ(sink.recordsOf(7).front()["sdkVersion"].asString(), "rtc-3.2.1");
    // totalMem is filled in by the device report and stays 0 until that has run.
    EXPECT_EQ(parsed(log.reports().takeResourceReport())["totalMem"].asInt64(),
              static_cast<int64_t>(system->getMemTotal()));
}

TEST(ZuvaLogReportsTest, DeviceReportWaitsForTheMediaSide) {
    LogSink sink;
    FakeMediaSide media;  // no devices at all
    // The report is due after 20 ms, so by the end of the 200 ms sleep only the media side can be
    // holding it back.
    ZuvaLogPrivate log(reportingOptions(sink, media, fast(20, 600000, 600000)));

    // Before the report: nothing sent, empty engine version.
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(sink.recordsOf(500).empty());
    log.logError(1, "before");
    ASSERT_TRUE(sink.waitForRecordOf(1));
    // Records don't wait for the media side: they go out with an empty engine version until the
    // report has read it.
    EXPECT_EQ(sink.recordsOf(1).front()["sdkVersion"].asString(), "");
    EXPECT_EQ(log.deviceReport(), "");

    const auto ready = Clock::now();
    *media.ready = true;
    ASSERT_TRUE(sink.waitForRecordOf(500));
    EXPECT_LT(Clock::now() - ready, 1s) << "polled in short steps";
    const Json::Value report = parsed(sink.recordsOf(500).front()["msg"].asString());
    EXPECT_TRUE(report["mic"].isNull());
    EXPECT_TRUE(report["sound"].isNull());
    EXPECT_TRUE(report["camera"].isNull()) << "a machine without camera";
}

TEST(ZuvaLogReportsTest, ResourceReportDrainsTheSamples) {
    LogSink sink;
    // The long timings keep the sampling timer quiet, so the buffers hold exactly what the test
    // puts in. The temporary media side may go, as its callbacks hold their own share of the flag.
    ZuvaLogPrivate log(reportingOptions(sink, FakeMediaSide(), never()));
    ZuvaLogReports& reports = log.reports();
    for (int i = 0; i < 3; ++i) reports.sample();

    const Json::Value first = parsed(reports.takeResourceReport());
    // getMemberNames() sorts, so this pins which members exist; the text compared below pins how
    // they are written.
    EXPECT_EQ(first.getMemberNames(), (std::vector<std::string>{"cpu", "mem", "sCpu", "sMem", "totalMem"}));
    for (const char* key : {"cpu", "sCpu", "mem", "sMem"}) {
        ASSERT_EQ(arraySize(first[key]), 3) << key;
        for (const Json::Value& value : first[key]) EXPECT_TRUE(value.isIntegral()) << key;
    }
    // Only memory has to be above zero, since a CPU load can read 0.
    EXPECT_GT(first["mem"][0].asInt(), 0);
    EXPECT_GT(first["sMem"][0].asInt(), 0);
    EXPECT_EQ(first["totalMem"].asInt(), 0);

    // Taking the first report emptied the buffers, and an empty buffer is written as null.
    EXPECT_EQ(reports.takeResourceReport(), "{\"cpu\":null,\"mem\":null,\"sCpu\":null,\"sMem\":null,\"totalMem\":0}");
    reports.sample();
    EXPECT_EQ(arraySize(parsed(reports.takeResourceReport())["cpu"]), 1) << "only what was sampled since";
}

// One thread samples while this one drains. A sample lost between the two would leave a total
// below 300, one reported twice would push it above, and each of the four lists is counted on its
// own.
TEST(ZuvaLogReportsTest, SamplerAndReportShareTheBuffersSafely) {
    LogSink sink;
    ZuvaLogPrivate log(reportingOptions(sink, FakeMediaSide(), never()));
    ZuvaLogReports& reports = log.reports();
    constexpr int kSamples = 300;
    std::thread sampler([&] {
        for (int i = 0; i < kSamples; ++i) reports.sample();
    });
    int drained[4] = {0, 0, 0, 0};
    auto drain = [&] {
        const Json::Value report = parsed(reports.takeResourceReport());
        const char* keys[] = {"cpu", "sCpu", "mem", "sMem"};
        for (int k = 0; k < 4; ++k) drained[k] += arraySize(report[keys[k]]);
    };
    for (int i = 0; i < 50; ++i) {
        drain();
        std::this_thread::sleep_for(1ms);
    }
    // Join first, then drain once more: samples added after the last pass of the loop would
    // otherwise be missing from the totals.
    sampler.join();
    drain();
    for (int count : drained) EXPECT_EQ(count, kSamples);
}

TEST(ZuvaLogReportsTest, TimedReportsSendSamplesAndRetryFailedUploads) {
    LogSink sink;
    sink.reply(500, "down");
    ZuvaLogPrivate log(reportingOptions(sink, FakeMediaSide(), fast(600000, 20, 400)));
    log.logError(9, "kept for the report");
    // The service may recover only once the failed body has been kept; switched earlier, the first
    // upload could succeed and leave nothing to retry.
    ASSERT_TRUE(waitFor([&] { return log.retainedBodies().size() == 1; }));
    sink.reply(200, "ok");

    ASSERT_TRUE(sink.waitForRecordOf(614, 5000ms, 2));
    const auto reports = sink.recordsOf(614);
    for (const Json::Value& record : reports) {
        const Json::Value report = parsed(record["msg"].asString());
        // About 20 samples are due in each report. Five leaves room for a slow machine, while a
        // second report that still held the first one's samples would have about 40 and break the
        // upper limit.
        EXPECT_GE(arraySize(report["cpu"]), 5);
        EXPECT_LE(arraySize(report["cpu"]), 30) << "only the samples since the last report";
        EXPECT_EQ(arraySize(report["cpu"]), arraySize(report["sMem"]));
    }
    // Two arrivals are needed because the sink also counts the upload it answered with 500.
    ASSERT_TRUE(sink.waitForRecordOf(9, 5000ms, 2)) << "the failed upload went out again with the report";
    EXPECT_TRUE(waitFor([&] { return log.retainedBodies().empty(); }));
}

TEST(ZuvaLogReportsTest, ShutdownEndsAWaitingDeviceReport) {
    LogSink sink;
    auto log = std::make_unique<ZuvaLogPrivate>(reportingOptions(sink, FakeMediaSide(), fast(10, 20, 50)));
    std::this_thread::sleep_for(150ms);  // the device report is now waiting for a media side that never starts
    const auto start = Clock::now();
    // The destructor has to break off the wait for the media side as well as stop the running
    // timers; if it didn't, this line would hang.
    log.reset();
    EXPECT_LT(Clock::now() - start, 1s);
    EXPECT_TRUE(sink.recordsOf(500).empty());
}

namespace {

// With the real timings, the first record of `code` comes at least `earliest` and less than
// `latest` after the start; checkRecord (when given) looks into that record.
struct RealTimeCase {
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    uint32_t code;
    std::chrono::seconds earliest;
    std::chrono::seconds latest;
    // Null when the time of arrival is all there is to check.
    void (*checkRecord)(const Json::Value& record);
};

// A sample each second since the start, and the machine's memory from the device report.
void samplesOfEachSecond(const Json::Value& record) {
    const Json::Value report = parsed(record["msg"].asString());
    for (const char* key : {"cpu", "sCpu", "mem", "sMem"}) {
        // One sample a second gives at most 30 in the first 30 s; up to three may be missing on a
        // slow machine.
        EXPECT_GE(arraySize(report[key]), 27) << key;
        EXPECT_LE(arraySize(report[key]), 30) << key;
    }
    EXPECT_EQ(report["totalMem"].asInt64(), static_cast<int64_t>(zuva::ZvSystemInfo::instance()->getMemTotal()))
        << "the device report ran at 10 s";
}

// Empty on purpose: it exists to give TEST_P its parameter type.
class ZuvaLogReportsRealtime : public ::testing::TestWithParam<RealTimeCase> {};

}  // namespace

TEST_P(ZuvaLogReportsRealtime, FirstRecordOnTime) {
    const RealTimeCase& c = GetParam();
    LogSink sink;
    FakeMediaSide media;
    *media.ready = true;
    // Taken before the log is built, because the timers start in its constructor; taken
    // afterwards, the measured time could fall short of the earliest limit.
    const auto start = Clock::now();
    ZuvaLogPrivate log(reportingOptions(sink, media, ZuvaLogReports::Timings()));
    // Waits a second past the limit, so a slightly late record still arrives and fails on the
    // measured time below.
    ASSERT_TRUE(sink.waitForRecordOf(c.code, c.latest + 1s));
    const auto after = Clock::now() - start;
    EXPECT_GE(after, c.earliest);
    EXPECT_LT(after, c.latest);
    if (c.checkRecord) c.checkRecord(sink.recordsOf(c.code).front());
}

// Event 500 about 10 s after the start, event 614 every 30 s.
INSTANTIATE_TEST_SUITE_P(
    ProductTimings, ZuvaLogReportsRealtime,
    ::testing::Values(RealTimeCase{"DeviceReportAboutTenSecondsAfterStart", 500, 10s, 12s, nullptr},
                      RealTimeCase{"ResourceReportEveryThirtySecondsWithASampleEachSecond", 614, 30s, 32s,
                                   samplesOfEachSecond}),
    [](const ::testing::TestParamInfo<RealTimeCase>& info) { return std::string(info.param.name); });
