// The media statistics: frame rates, picture sizes and the system volumes in the periodic report
// (event 618).

#include <gtest/gtest.h>

#include "mediasdkfixture.h"

namespace zvtest {
namespace {

using zuva::ZvMediaSdkPrivate;

class MediaSdkStatisticsTest : public MediaSdkTest {
protected:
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

// At the real periods: one report after 30.2 s, with about 30 system volume samples per name.
TEST_F(MediaSdkStatisticsTest, AnIdleReportHasTheSystemVolumesAndNullForTheRest) {
    captureEvents();
    const Json::Value record = eventOf(ZvMediaSdkPrivate::kStatisticsEvent, 1, milliseconds(scaledMs(45000)));
    for (const char* name : {"loss", "size", "fps", "band", "volume"}) EXPECT_TRUE(record[name].isNull()) << name;
    for (const char* name : {"mic", "sound", "mixsound"}) {
        EXPECT_GE(record["sysvolume"][name].size(), 25u) << name;
        EXPECT_LE(record["sysvolume"][name].size(), 31u) << name;
    }
}

}  // namespace
}  // namespace zvtest
