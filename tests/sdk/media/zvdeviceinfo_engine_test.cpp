// The class operations of ZvDeviceInfo that only call the real-time engine, against the real engine.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "avesdk.h"
#include "avetestcontrol.h"
#include "zvdeviceinfo.h"

using zuva::ZvDeviceInfo;

namespace {

// Each case starts with a newly created engine and an empty journal, so what it reads there comes
// from its own calls.
class ZvDeviceInfoEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        avetest::reset();
        ASSERT_EQ(AveCreate(0, 1, 3), 0);
        // Cleared after AveCreate, so that nothing the creation may journal is counted by
        // onlyCall.
        avetest::clearJournal();
    }
    void TearDown() override { avetest::reset(); }

    // The arguments of the only call of that name since SetUp, made on this thread.
    static std::vector<std::string> onlyCall(const std::string& name) {
        const std::vector<avetest::JournalEntry> calls = avetest::journalOf(name);
        EXPECT_EQ(calls.size(), 1u) << name;
        // EXPECT_EQ above does not leave the function, so calls[0] needs this guard; the empty
        // result then fails the caller's comparison too.
        if (calls.size() != 1) return {};
        EXPECT_EQ(calls[0].thread, std::this_thread::get_id()) << name;
        return calls[0].arguments;
    }
};

}  // namespace

TEST_F(ZvDeviceInfoEngineTest, MicrophoneVolumeReadsBackInPercentAndRaw) {
    struct Case {
        unsigned raw;
        int percent;
    };
    // Percent is raw x 100 / 255 rounded down: 127 gives 49.8, so 49, and 254 gives 99.6, so 99.
    // Of these values only 255 reads as 100.
    for (const Case& c : {Case{0, 0}, Case{127, 49}, Case{254, 99}, Case{255, 100}}) {
        avetest::setStartingMicVolume(c.raw);
        EXPECT_EQ(ZvDeviceInfo::getMicVolume(), c.percent) << c.raw;
        EXPECT_EQ(ZvDeviceInfo::getRealMicVolume(), static_cast<int>(c.raw)) << c.raw;
    }
}

TEST_F(ZvDeviceInfoEngineTest, SpeakerVolumeReadsBackInPercentAndRaw) {
    EXPECT_EQ(ZvDeviceInfo::getSoundVolume(), 100);
    ASSERT_EQ(AveSetSpeakerVolume(254), 0);
    EXPECT_EQ(ZvDeviceInfo::getSoundVolume(), 99);
    EXPECT_EQ(ZvDeviceInfo::getRealSoundVolume(), 254);
}

TEST_F(ZvDeviceInfoEngineTest, ProcessingSwitchesGoToTheEngine) {
    EXPECT_TRUE(ZvDeviceInfo::setAgcStatus(true, 3));
    EXPECT_TRUE(ZvDeviceInfo::setNsStatus(false, 1));
    EXPECT_FALSE(ZvDeviceInfo::setEcStatus(true, 0)) << "the engine has no echo canceller and says so";
    // The journal holds just the switch, as 1 or 0; the second number given to each setter is not
    // among the arguments. The echo call is journalled although the engine refused it.
    EXPECT_EQ(onlyCall("AveSetAgcStatus"), std::vector<std::string>{"1"});
    EXPECT_EQ(onlyCall("AveSetNsStatus"), std::vector<std::string>{"0"});
    EXPECT_EQ(onlyCall("AveSetEcStatus"), std::vector<std::string>{"1"});
}

TEST_F(ZvDeviceInfoEngineTest, MicrophoneGainGoesToTheEngineAndAutoDtdDoesNothing) {
    EXPECT_EQ(ZvDeviceInfo::setMicVolumeScale(1.5f), 0);
    EXPECT_EQ(onlyCall("AveSetAudioDigitalAgc"), std::vector<std::string>{"1.5"});
    // Without this the gain call would still be listed and the empty check below would fail.
    avetest::clearJournal();
    EXPECT_TRUE(ZvDeviceInfo::setAutoDtd(true, 2));
    EXPECT_TRUE(avetest::journal().empty());
}
