// The class operations of ZvDeviceInfo and the defaults of a new ZvMediaProfile that go through the
// media helper, with its engine up (see mediaengineenvironment.cpp): the engine's synthetic devices
// as lists, defaults and look-ups; volume setters that answer true only when the engine accepted;
// the microphone mute task.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "avesdk.h"
#include "avetestcontrol.h"
#include "private/zvmediahelper.h"
#include "zvdeviceinfo.h"
#include "zvmediaprofile.h"

namespace {

using zuva::ZvDeviceInfo;

// Keeps the list's order, so the comparisons below check the order of the devices as well as their
// ids.
std::vector<std::string> uniqueIdsOf(const std::vector<ZvDeviceInfo>& list) {
    std::vector<std::string> ids;
    for (const ZvDeviceInfo& device : list) ids.push_back(device.deviceUuid());
    return ids;
}

// The raw volume of the latest call, as the journal's text. "none" stands for no call, since
// back() on an empty vector is undefined.
std::string lastMicVolumeSent() {
    const auto calls = avetest::journalOf("AveSetMicVolume");
    return calls.empty() ? std::string("none") : calls.back().arguments.at(0);
}

// One helper serves every case of the program, so a chosen or refused microphone carries over to
// the next case. Cases that need a usable microphone choose index 0 first.
zuva::ZvMediaHelper* helper() { return zuva::ZvMediaHelper::getInstance(); }

}  // namespace

TEST(ZvDeviceInfoHelperTest, ListsDefaultsAndLookUpsAreTheEnginesDevices) {
    // The start-up enumerated every kind and took the defaults.
    EXPECT_EQ(helper()->getLastCameraList().size(), 1u);
    EXPECT_EQ(helper()->getUserMicDevice().deviceUuid(), "zv-tone-microphone-1");

    // Changed while the engine runs: the lists below must show the new devices without a restart.
    // The speaker list stays at its one entry.
    avetest::setSyntheticDeviceCount(2, 2);
    EXPECT_EQ(uniqueIdsOf(ZvDeviceInfo::getMicList()),
              (std::vector<std::string>{"zv-tone-microphone-1", "zv-tone-microphone-2"}));
    EXPECT_EQ(uniqueIdsOf(ZvDeviceInfo::getSoundList()), std::vector<std::string>{"zv-null-speaker"});
    const auto cameras = ZvDeviceInfo::getCameraList();
    // Fatal, because cameras[1] is read next.
    ASSERT_EQ(cameras.size(), 2u);
    EXPECT_EQ(cameras[1].deviceType(), ZvDeviceInfo::Device_Camera);
    EXPECT_EQ(cameras[1].deviceIndex(), 1);

    EXPECT_EQ(ZvDeviceInfo::getDefaultMic().deviceIndex(), 0);
    EXPECT_EQ(ZvDeviceInfo::getDefaultSound().deviceType(), ZvDeviceInfo::Device_Sound);
    EXPECT_EQ(ZvDeviceInfo::getMicInfo("Tone microphone 2").deviceIndex(), 1);
    // The name for "no microphone" gives an empty record even though microphones exist; it does
    // not fall back to the default as an unknown uuid does on the next line.
    EXPECT_EQ(ZvDeviceInfo::getMicInfo(ZvDeviceInfo::kNoMicName).deviceIndex(), -1);
    EXPECT_EQ(ZvDeviceInfo::getMicInfoByUuid("nobody").deviceIndex(), 0);  // the default
    EXPECT_EQ(ZvDeviceInfo::getSoundInfoByUuid("zv-null-speaker").deviceName(), "Null speaker");
    EXPECT_EQ(ZvDeviceInfo::getCameraInfoByUuid("zv-test-camera-2").deviceIndex(), 1);
    EXPECT_EQ(ZvDeviceInfo::getCameraInfo("nobody").deviceIndex(), 0);  // the first camera

    // A new profile takes the defaults.
    const zuva::ZvMediaProfile profile;
    EXPECT_EQ(profile.micInfo().deviceUuid(), "zv-tone-microphone-1");
    EXPECT_EQ(profile.soundInfo().deviceUuid(), "zv-null-speaker");

    // No device at all: empty records.
    avetest::setSyntheticDeviceCount(0, 0);
    EXPECT_EQ(ZvDeviceInfo::getDefaultMic().deviceIndex(), -1);
    // This id was found while the device existed. With an empty list the answer is index -1, not a
    // remembered default.
    EXPECT_EQ(ZvDeviceInfo::getMicInfoByUuid("zv-tone-microphone-1").deviceIndex(), -1);
    // An empty camera record still carries the camera type, whereas a plain new record says
    // Device_Mic.
    EXPECT_EQ(ZvDeviceInfo::getCameraInfo("any").deviceType(), ZvDeviceInfo::Device_Camera);
    EXPECT_EQ(ZvDeviceInfo::getCameraInfo("any").deviceIndex(), -1);
    // Puts one device of each kind back for the cases that follow in this process; they choose
    // microphone 0.
    avetest::setSyntheticDeviceCount(1, 1);
}

TEST(ZvDeviceInfoHelperTest, VolumeSettersAreTrueOnlyWhenTheEngineAccepted) {
    // A refused microphone would make the setters answer false without reaching the engine, so a
    // usable one is chosen first.
    ASSERT_EQ(helper()->setMicDevice(0, true, ""), 0);
    avetest::clearJournal();
    struct Case {
        const char* what;
        bool (*set)(int);
        int value;
        bool accepted;
        const char* call;
        const char* sent;
    };
    // Values go out unclamped and the engine decides: 101 % becomes 101 x 255 / 100 = 257, which
    // it refuses, as it does raw 256 and 300. 100 % is sent as 254.
    const Case cases[] = {
        {"mic 50 %", &ZvDeviceInfo::setMicVolume, 50, true, "AveSetMicVolume", "127"},
        {"mic 101 %", &ZvDeviceInfo::setMicVolume, 101, false, "AveSetMicVolume", "257"},
        {"mic raw 200", &ZvDeviceInfo::setRealMicVolume, 200, true, "AveSetMicVolume", "200"},
        {"mic raw 300", &ZvDeviceInfo::setRealMicVolume, 300, false, "AveSetMicVolume", "300"},
        {"speaker 100 %", &ZvDeviceInfo::setSoundVolume, 100, true, "AveSetSpeakerVolume", "254"},
        {"speaker raw 256", &ZvDeviceInfo::setRealSoundVolume, 256, false, "AveSetSpeakerVolume", "256"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.set(c.value), c.accepted) << c.what;
        // The journal is not cleared between rows, so the last call is the row's own. Neighbouring
        // rows of one call send different values, so a row that sent nothing would show the
        // earlier value and fail.
        const auto calls = avetest::journalOf(c.call);
        ASSERT_FALSE(calls.empty()) << c.what;
        EXPECT_EQ(calls.back().arguments.at(0), c.sent) << c.what;
    }
}

TEST(ZvDeviceInfoHelperTest, ARefusedMicrophoneChoiceRefusesVolumesWithoutAnEngineCall) {
    EXPECT_NE(helper()->setMicDevice(5, true, ""), 0);  // the engine has no index 5
    EXPECT_FALSE(helper()->isMicCanUse());
    EXPECT_EQ(helper()->getMicDevice(), "");
    // The refused choice above may have left calls behind; from here on, no microphone volume may
    // reach the engine.
    avetest::clearJournal();
    EXPECT_FALSE(ZvDeviceInfo::setMicVolume(50));
    EXPECT_FALSE(ZvDeviceInfo::setRealMicVolume(50));
    EXPECT_TRUE(avetest::journalOf("AveSetMicVolume").empty());
    // The speaker was never refused.
    EXPECT_TRUE(ZvDeviceInfo::setSoundVolume(50));
}

TEST(ZvDeviceInfoHelperTest, MicrophoneMuteIsAQueuedEngineVolumeAndReadsFalse) {
    ASSERT_EQ(helper()->setMicDevice(0, true, ""), 0);
    ASSERT_EQ(AveSetMicVolume(127), 0);  // 49 %
    avetest::clearJournal();
    ZvDeviceInfo::setSystemMicMute(true);
    // The mute only queues a task. Without waiting for the queue, the journal could be read before
    // the engine call was made.
    helper()->devices().drainTasksForTest();
    EXPECT_EQ(lastMicVolumeSent(), "0");
    EXPECT_FALSE(ZvDeviceInfo::systemMicMute());
    ZvDeviceInfo::setSystemMicMute(false);
    helper()->devices().drainTasksForTest();
    // The volume is restored through percent, so it does not return exactly: raw 127 reads as 49,
    // and 49 x 255 / 100 = 124.95 is sent as 124.
    EXPECT_EQ(lastMicVolumeSent(), "124");  // 49 % again
}
