// The media statistics: frame rates, picture sizes and the system volumes in the periodic report
// (event 618).

#include <gtest/gtest.h>

#include "mediasdkfixture.h"

namespace zvtest {
namespace {

using zuva::ZvMediaSdkPrivate;

// The statistics are sampled and reported by hand: the periodic ones come after the case.
class MediaSdkStatisticsTest : public MediaSdkTest {
protected:
    ZvMediaSdkPrivate::Timings sdkTimings() const override {
        ZvMediaSdkPrivate::Timings timings;
        timings.samplerPeriodMs = 3600 * 1000;
        timings.reportPeriodMs = 3600 * 1000;
        return timings;
    }
    void frame(const std::string& id, int width, int height) {
        std::vector<unsigned char> data(static_cast<size_t>(width) * height * 3 / 2);
        d->yuvChange(id, data.data(), static_cast<int>(data.size()), width, height);
    }
    Json::Value report() {
        d->reportStatistics();
        return eventOf(ZvMediaSdkPrivate::kStatisticsEvent);
    }
};

TEST_F(MediaSdkStatisticsTest, SizesAreRecordedWhenTheyChange) {
    captureEvents();
    frame("1_2", 640, 360);
    frame("1_2", 1280, 720);
    frame("1_2", 1280, 720);
    const Json::Value sizes = report()["size"]["1_2"];
    ASSERT_EQ(sizes.size(), 2u) << sizes;
    EXPECT_EQ(sizes[0]["width"].asInt(), 640);
    EXPECT_EQ(sizes[0]["height"].asInt(), 360);
    EXPECT_EQ(sizes[1]["width"].asInt(), 1280);
    EXPECT_EQ(sizes[1]["height"].asInt(), 720);
    EXPECT_EQ(listener.frames("1_2"), 3);
}

TEST_F(MediaSdkStatisticsTest, AnIdWhoseFramesStopLeavesTheFrameRates) {
    captureEvents();
    // The first frame of an id counts 0.
    for (int i = 0; i < 4; ++i) frame("1_2", 640, 360);
    frame("3_4", 640, 360);
    d->sampleStatistics();
    frame("3_4", 640, 360);
    d->sampleStatistics();
    const Json::Value fps = report()["fps"];
    EXPECT_EQ(fps["1_2"].size(), 1u) << fps;
    EXPECT_EQ(fps["3_4"].size(), 2u) << fps;
    EXPECT_TRUE(d->statisticsForTest().frameCountsForTest().empty());
}

TEST_F(MediaSdkStatisticsTest, EchoSamplesAreEmptiedAtEachReportButNotReported) {
    captureEvents();
    d->OnAecStatus(1, 1, 1, 1, 0);
    EXPECT_EQ(d->statisticsForTest().echoSamplesForTest(), 1u);
    const Json::Value record = report();
    EXPECT_EQ(d->statisticsForTest().echoSamplesForTest(), 0u);
    EXPECT_EQ(record.getMemberNames(),
              (std::vector<std::string>{"band", "fps", "loss", "size", "sysvolume", "volume"}));
}

// The periodic report without anything to report: the system volumes sampled since the start
// (about report / sampler samples per name) and null for the rest.
class StatisticsReportTest : public MediaSdkTest {
protected:
    ZvMediaSdkPrivate::Timings sdkTimings() const override { return timings; }
    void expectIdleReport(size_t fewest, size_t most) {
        captureEvents();
        const auto limit = milliseconds(scaledMs(timings.reportPeriodMs * 3 / 2));
        const Json::Value record = eventOf(ZvMediaSdkPrivate::kStatisticsEvent, 1, limit);
        for (const char* name : {"loss", "size", "fps", "band", "volume"}) EXPECT_TRUE(record[name].isNull()) << name;
        for (const char* name : {"mic", "sound", "mixsound"}) {
            EXPECT_GE(record["sysvolume"][name].size(), fewest) << name;
            EXPECT_LE(record["sysvolume"][name].size(), most) << name;
        }
    }

    ZvMediaSdkPrivate::Timings timings;
};

class StatisticsReportShortTest : public StatisticsReportTest {
protected:
    StatisticsReportShortTest() {
        // The product's ratio of 30.2 samples per report, 20 times faster.
        timings.samplerPeriodMs = 50;
        timings.reportPeriodMs = 1510;
    }
};

TEST_F(StatisticsReportShortTest, AnIdleReportHasTheSystemVolumesAndNullForTheRest) {
    // Fewer under a loaded sanitizer pass (each sample waits its full period after the last one).
    expectIdleReport(10u, 31u);
}

// The real sampler (a sample each second); the report's 30.2 s is checked as the default and
// run at 3.02 s here.
class StatisticsReportRealtime : public StatisticsReportTest {
protected:
    StatisticsReportRealtime() { timings.reportPeriodMs = 3020; }
};

TEST_F(StatisticsReportRealtime, ASampleEachSecondAndAReportEvery30Point2Seconds) {
    EXPECT_EQ(ZvMediaSdkPrivate::Timings().samplerPeriodMs, 1000);
    EXPECT_EQ(ZvMediaSdkPrivate::Timings().reportPeriodMs, 30200);
    expectIdleReport(2u, 3u);
}

}  // namespace
}  // namespace zvtest
