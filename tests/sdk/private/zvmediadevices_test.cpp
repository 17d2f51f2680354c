// The media helper's devices on the real engine (its synthetic devices, its test control failing
// enumeration) and the in-memory system audio: enumerations and their error rules, matching and
// defaults, choices, volume tasks, external PCM.

#include "private/zvmediadevices.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "avesdk.h"
#include "avetestcontrol.h"
#include "medialogcapture.h"
#include "private/device/memorysystemaudio.h"
#include "private/zvdevicematching.h"
#include "waitfor.h"

namespace {

using avetest::DeviceKind;
using zuva::AudioScope;
using zuva::MemorySystemAudio;
using zuva::ZvDeviceInfo;
using zuva::ZvDeviceMatching;
using zuva::ZvMediaDevices;
using zuva::ZvSystemDevice;

ZvDeviceInfo entry(int index, const std::string& uniqueId) {
    ZvDeviceInfo device;
    device.setDeviceIndex(index);
    device.setDeviceUuid(uniqueId);
    return device;
}

MemorySystemAudio::Device systemDevice(const std::string& uniqueId) {
    MemorySystemAudio::Device device;
    device.uniqueId = uniqueId;
    return device;
}

// Takes the second argument of each call, which for AveInPutPCMToMix is the piece's length in
// bytes. The journal keeps arguments as text, so lengths are compared as strings.
std::vector<std::string> lengthsOf(const std::vector<avetest::JournalEntry>& calls) {
    std::vector<std::string> lengths;
    for (const auto& call : calls) lengths.push_back(call.arguments.at(1));
    return lengths;
}

class ZvMediaDevicesTest : public ::testing::Test {
protected:
    // The counts are set before AveCreate so that the engine starts with synthetic devices: the
    // first count is cameras, the second microphones. The journal is cleared last, so that a test
    // counts its own calls and not those of the setup.
    void SetUp() override {
        avetest::reset();
        avetest::setRealDevicesListed(false);
        avetest::setSyntheticDeviceCount(2, 2);
        ASSERT_EQ(AveCreate(0, 1, 3), 0);
        // System input 7 sits behind the engine's second tone microphone; the first has none.
        audio->putDevice(7, AudioScope::Input, systemDevice("tone-microphone-2"));
        audio->putDevice(8, AudioScope::Input, systemDevice(""));  // unreadable: never matched
        // The unique id need only lie inside the engine's: "null-speaker" is part of
        // "zv-null-speaker", as "tone-microphone-2" is part of "zv-tone-microphone-2".
        audio->putDevice(9, AudioScope::Output, systemDevice("null-speaker"));
        audio->setDefaultDevice(AudioScope::Input, 7);
        audio->setDefaultDevice(AudioScope::Output, 9);
        devices = std::make_unique<ZvMediaDevices>(audio, watcher, [] { return true; });
        avetest::clearJournal();
    }
    void TearDown() override {
        devices.reset();
        avetest::reset();
    }

    std::shared_ptr<MemorySystemAudio> audio = std::make_shared<MemorySystemAudio>();
    // The tests read back through this watcher what the helper tells it. It is declared before
    // devices, so it is destroyed after the helper that uses it.
    zuva::ZvHotPlug watcher{audio};
    std::unique_ptr<ZvMediaDevices> devices;
};

}  // namespace

TEST(ZvDeviceMatchingTest, FirstSystemUniqueIdInsideTheEngineUniqueId) {
    // The order of this list decides: "alsa:usb-mic:0" holds both "usb-mic" and "mic", and 3 wins
    // because it comes first, while "pulse:mic" holds just "mic" and gives 4.
    const std::vector<ZvSystemDevice> system = {{3, "usb-mic"}, {4, "mic"}, {5, "built-in"}};
    struct Case {
        std::string engineUniqueId;
        zuva::AudioDeviceId expected;
    };
    for (const Case& c : {Case{"alsa:usb-mic:0", 3}, Case{"pulse:mic", 4}, Case{"built-in.default", 5},
                          Case{"camera", 0}, Case{"", 0}}) {
        const ZvSystemDevice* found = ZvDeviceMatching::systemDeviceOf(c.engineUniqueId, system);
        EXPECT_EQ(found ? found->id : 0u, c.expected) << c.engineUniqueId;
    }
}

// An entry's unique id must hold both the system's id and "default"; failing that the first entry
// is taken, and an empty list gives index -1. In the third case the first entry returns its own
// index 4, not its position 0.
TEST(ZvDeviceMatchingTest, DefaultEntryHoldsTheSystemUniqueIdAndDefault) {
    struct Case {
        const char* what;
        std::vector<ZvDeviceInfo> list;
        std::string systemDefault;
        int expectedIndex;
    };
    const std::vector<Case> cases = {
        {"the default entry wins over an earlier one with only the id",
         {entry(0, "usb-mic"), entry(1, "default:usb-mic")},
         "usb-mic",
         1},
        {"\"default\" without the id does not count", {entry(0, "usb-mic"), entry(1, "default:other")}, "usb-mic", 0},
        {"none such: the first entry", {entry(4, "a"), entry(5, "b")}, "usb-mic", 4},
        {"empty list: no device", {}, "usb-mic", -1},
    };
    for (const Case& c : cases) {
        const ZvDeviceInfo chosen = ZvDeviceMatching::defaultOf(c.list, c.systemDefault);
        EXPECT_EQ(chosen.deviceIndex(), c.expectedIndex) << c.what;
        // Even the record for no device carries a type, the microphone one, so a caller has to
        // look at the index to tell that nothing was found.
        if (c.list.empty()) EXPECT_EQ(chosen.deviceType(), ZvDeviceInfo::Device_Mic) << c.what;
    }
}

TEST_F(ZvMediaDevicesTest, EnumerationsGiveEngineRecordsTiedToSystemDevices) {
    // The change flags are raised first, so that finding them down at the end shows that a
    // successful enumeration lowers them.
    devices->micChanged();
    devices->soundChanged();
    devices->cameraChanged();
    const auto mics = devices->getMicList();
    const auto speakers = devices->getSoundList();
    const auto cameras = devices->getCameraList();
    ASSERT_EQ(mics.size(), 2u);
    ASSERT_EQ(speakers.size(), 1u);
    ASSERT_EQ(cameras.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(mics[i].deviceType(), ZvDeviceInfo::Device_Mic);
        EXPECT_EQ(mics[i].deviceIndex(), i);
        EXPECT_EQ(cameras[i].deviceType(), ZvDeviceInfo::Device_Camera);
        EXPECT_EQ(cameras[i].deviceIndex(), i);
        EXPECT_EQ(cameras[i].deviceId(), 0u);
    }
    EXPECT_EQ(mics[0].deviceUuid(), "zv-tone-microphone-1");
    EXPECT_EQ(mics[0].deviceId(), 0u);  // unmatched
    EXPECT_EQ(mics[1].deviceId(), 7u);
    EXPECT_EQ(speakers[0].deviceType(), ZvDeviceInfo::Device_Sound);
    EXPECT_EQ(speakers[0].deviceId(), 9u);
    EXPECT_EQ(cameras[1].deviceName(), "Test pattern camera 2");
    EXPECT_FALSE(devices->isMicChanged());
    EXPECT_FALSE(devices->isSoundChanged());
    EXPECT_FALSE(devices->isCameraChanged());
}

TEST_F(ZvMediaDevicesTest, FailedCountsKeepMicrophonesEmptySpeakersAndNegativeCameraCountEmptiesCameras) {
    devices->getMicList();
    devices->getSoundList();
    devices->getCameraList();
    devices->micChanged();
    devices->soundChanged();
    devices->cameraChanged();
    zvtest::MediaLogCapture log;
    // The same error is given to the three kinds, but they react differently: microphones keep the
    // two remembered entries, while speakers and cameras come back empty. The microphone and
    // camera flags stay raised, so the change still counts as not taken in.
    avetest::failDeviceEnumeration(DeviceKind::Recording, AVE_ERR_DEVICE);
    avetest::failDeviceEnumeration(DeviceKind::Playout, AVE_ERR_DEVICE);
    avetest::failDeviceEnumeration(DeviceKind::Capture, AVE_ERR_DEVICE);
    EXPECT_EQ(devices->getMicList().size(), 2u);
    EXPECT_TRUE(log.contains("getMicList ret failed nums:2 mic is Changed:1"));
    EXPECT_TRUE(devices->getSoundList().empty());
    EXPECT_TRUE(devices->getCameraList().empty());
    EXPECT_TRUE(devices->isMicChanged());
    EXPECT_TRUE(devices->isCameraChanged());
    EXPECT_EQ(devices->getLastMicList().size(), 2u);
    EXPECT_TRUE(devices->getLastSoundList().empty());

    // Names beyond the real list fail and are skipped.
    avetest::reset();
    avetest::setRealDevicesListed(false);
    avetest::setSyntheticDeviceCount(1, 1);
    // One microphone exists but three are reported, so the names of indexes 1 and 2 fail and one
    // entry is left.
    avetest::setReportedDeviceCount(DeviceKind::Recording, 3);
    EXPECT_EQ(devices->getMicList().size(), 1u);
    EXPECT_TRUE(log.contains("Error in AveGetRecordingDeviceName: "));
}

TEST_F(ZvMediaDevicesTest, DefaultsFollowTheSystemDefaultOrFallBackToTheFirst) {
    // The system default is input 7, behind the second microphone, yet index 0 comes back: that
    // microphone's engine id holds "tone-microphone-2" but not "default", so the first entry is
    // taken.
    EXPECT_EQ(devices->getDefaultMic().deviceIndex(), 0);  // no engine entry says "default"
    EXPECT_EQ(devices->getDefaultSound().deviceId(), 9u);
    // The system audio now answers with a timeout, so the system default is unknown; the call logs
    // this and still gives the first engine entry.
    audio->failDirectory(zuva::kAudioTimedOut);
    zvtest::MediaLogCapture log;
    EXPECT_EQ(devices->getDefaultMic().deviceIndex(), 0);
    EXPECT_TRUE(log.contains("Error in AudioObjectGetPropertyDataSize: "));
    audio->failDirectory(zuva::kAudioOk);
    avetest::setSyntheticDeviceCount(2, 0);
    const ZvDeviceInfo none = devices->getDefaultMic();
    EXPECT_EQ(none.deviceIndex(), -1);
    EXPECT_EQ(none.deviceType(), ZvDeviceInfo::Device_Mic);

    devices->setDefaultSound(devices->getSoundList()[0]);
    zuva::AudioDeviceId output = 0;
    ASSERT_EQ(audio->getDefaultDevice(AudioScope::Output, output), zuva::kAudioOk);
    EXPECT_EQ(output, 9u);
}

TEST_F(ZvMediaDevicesTest, TheSameMicrophoneTwiceAsksTheEngineOnceAndReappliesTheVolume) {
    zvtest::MediaLogCapture log;
    EXPECT_EQ(devices->setMicDevice(0, false, ""), 0);
    EXPECT_EQ(devices->getMicDevice(), "zv-tone-microphone-1");
    EXPECT_EQ(watcher.micInfo().deviceUuid(), "zv-tone-microphone-1");
    EXPECT_EQ(devices->rememberedMicVolume(), 0);  // no system device behind it to read
    // Choosing the same microphone again skips AveSetRecordingDevice and leaves the volume to a
    // task. Nothing was remembered, so the task uses 30; without the drain the checks below would
    // race with it.
    EXPECT_EQ(devices->setMicDevice(0, false, ""), 0);
    devices->drainTasksForTest();
    EXPECT_TRUE(log.contains("mic samezv-tone-microphone-1"));
    EXPECT_EQ(devices->rememberedMicVolume(), 30);
    EXPECT_EQ(avetest::journalOf("AveSetRecordingDevice").size(), 1u);
    const auto volumes = avetest::journalOf("AveSetMicVolume");
    ASSERT_EQ(volumes.size(), 1u);
    // The percentage is scaled to 255 and rounded down: 30 * 255 / 100 = 76.5 gives 76.
    EXPECT_EQ(volumes[0].arguments.at(0), "76");  // 30 %

    // Another one by unique id: the engine is asked again, for the caller's index.
    EXPECT_EQ(devices->setMicDevice(0, false, "zv-tone-microphone-2"), 0);
    EXPECT_TRUE(log.contains("change miczv-tone-microphone-2"));
    EXPECT_EQ(devices->getUserMicDevice().deviceId(), 7u);
    EXPECT_EQ(avetest::journalOf("AveSetRecordingDevice").size(), 2u);
}

TEST_F(ZvMediaDevicesTest, ARefusedMicrophoneClearsTheChoiceAndVolumesAreRefusedWithoutTheEngine) {
    zvtest::MediaLogCapture log;
    EXPECT_NE(devices->setMicDevice(5, false, ""), 0);  // the engine has no index 5
    EXPECT_TRUE(log.contains("setMicDevice index error:5"));
    EXPECT_EQ(devices->getMicDevice(), "");
    EXPECT_FALSE(devices->isMicCanUse());
    // From here the journal holds just what the two volume calls cause. With no usable microphone
    // they return false without reaching AveSetMicVolume.
    avetest::clearJournal();
    EXPECT_FALSE(devices->setEngineMicVolume(50));
    EXPECT_FALSE(devices->setEngineRealMicVolume(50));
    EXPECT_TRUE(avetest::journalOf("AveSetMicVolume").empty());

    // The next choice calls the engine again and makes it usable.
    EXPECT_EQ(devices->setMicDevice(1, false, ""), 0);
    EXPECT_TRUE(devices->isMicCanUse());
    EXPECT_TRUE(devices->setEngineMicVolume(50));
    EXPECT_EQ(avetest::journalOf("AveSetMicVolume").at(0).arguments.at(0), "127");
}

TEST_F(ZvMediaDevicesTest, SpeakerChoicesSameForcedAndBeyondTheList) {
    zvtest::MediaLogCapture log;
    EXPECT_EQ(devices->startPlayout(0, false, ""), 0);
    EXPECT_TRUE(log.contains("first set sound0uid:zv-null-speaker"));
    // A speaker already in use is answered with 0 and no engine call; the second argument set to
    // true makes the helper ask the engine again for the same one.
    EXPECT_EQ(devices->startPlayout(0, false, ""), 0);
    EXPECT_TRUE(log.contains("sound same0uid:zv-null-speaker"));
    EXPECT_EQ(avetest::journalOf("AveSetPlayoutDevice").size(), 1u);
    EXPECT_EQ(devices->startPlayout(0, true, ""), 0);
    EXPECT_TRUE(log.contains("change sound0uid:zv-null-speaker"));
    EXPECT_EQ(avetest::journalOf("AveSetPlayoutDevice").size(), 2u);

    // Beyond the list: the default speaker's record and index.
    EXPECT_EQ(devices->startPlayout(4, true, ""), 0);
    EXPECT_TRUE(log.contains("index error index:4 size:1"));
    const auto calls = avetest::journalOf("AveSetPlayoutDevice");
    EXPECT_EQ(calls.back().arguments.at(0), "0");
    EXPECT_EQ(devices->getUserSoundDevice().deviceId(), 9u);

    // No speaker at all: the engine is not asked.
    avetest::failDeviceEnumeration(DeviceKind::Playout, AVE_ERR_DEVICE);
    // The failing enumeration leaves no default to fall back to, hence -1. The count stays at 3:
    // the first choice, the forced one and the one beyond the list.
    EXPECT_EQ(devices->startPlayout(4, true, ""), -1);
    EXPECT_EQ(avetest::journalOf("AveSetPlayoutDevice").size(), 3u);
}

TEST_F(ZvMediaDevicesTest, MuteRemembersTheEngineVolumeAndUnmuteWithNothingRememberedSetsThirty) {
    ASSERT_EQ(devices->setMicDevice(0, false, ""), 0);
    // This call has taken effect when it returns, while setMicMute below needs a drain first. The
    // 30 percent it sets are 76 for the engine.
    devices->setSystemMicMute(false);  // nothing remembered
    EXPECT_EQ(avetest::journalOf("AveSetMicVolume").back().arguments.at(0), "76");
    // The volume is changed without the helper, so the 49 remembered below has to come from
    // reading the engine at the mute: 127 * 100 / 255 = 49.8, rounded down.
    ASSERT_EQ(AveSetMicVolume(127), 0);  // 49 %
    devices->setMicMute(true);
    devices->drainTasksForTest();
    EXPECT_EQ(devices->rememberedMicVolume(), 49);
    EXPECT_EQ(avetest::journalOf("AveSetMicVolume").back().arguments.at(0), "0");
    // Both conversions round down, so the way back does not restore 127: 49 * 255 / 100 = 124.95
    // gives 124.
    devices->setMicMute(false);
    devices->drainTasksForTest();
    EXPECT_EQ(avetest::journalOf("AveSetMicVolume").back().arguments.at(0), "124");  // 49 %
    EXPECT_FALSE(devices->getMicMute());
}

TEST_F(ZvMediaDevicesTest, ExternalPcmGoesInPiecesOfAtMost8192Bytes) {
    struct Case {
        int length;
        std::vector<std::string> pieces;
    };
    // 20000 bytes are two full pieces and a rest of 20000 - 2 * 8192 = 3616. 16384 is an exact
    // multiple and must not be followed by an empty piece; 1 shows that a piece may be shorter
    // than one sample.
    for (const Case& c :
         {Case{20000, {"8192", "8192", "3616"}}, Case{16384, {"8192", "8192"}}, Case{8192, {"8192"}}, Case{1, {"1"}}}) {
        std::vector<unsigned char> pcm(static_cast<size_t>(c.length));
        avetest::clearJournal();
        devices->audioFrameCallback(48000, 2, pcm.data(), c.length);
        const auto calls = avetest::journalOf("AveInPutPCMToMix");
        EXPECT_EQ(lengthsOf(calls), c.pieces) << c.length;
        if (!calls.empty()) {
            EXPECT_EQ(calls[0].arguments.at(2), "2");      // channels
            EXPECT_EQ(calls[0].arguments.at(3), "48000");  // rate
            EXPECT_EQ(calls[0].arguments.at(4), "2");      // bytes per sample
        }
    }
    avetest::clearJournal();
    EXPECT_NE(devices->audioFrameCallback(48000, 2, nullptr, 100), 0);
    EXPECT_TRUE(avetest::journalOf("AveInPutPCMToMix").empty());
}

TEST_F(ZvMediaDevicesTest, PcmCaptureSwitchesTheEngineOncePerChange) {
    devices->setPcmCapture(true);
    // The state is already on, so this call must not reach the engine: three calls give two
    // entries, 1 and then 0.
    devices->setPcmCapture(true);
    devices->setPcmCapture(false);
    const auto calls = avetest::journalOf("AveExternalMeidaAudioInput");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].arguments.at(0), "1");
    EXPECT_EQ(calls[1].arguments.at(0), "0");
    EXPECT_EQ(avetest::journalOf("AveSetPlayoutDevice").size(), 1u);  // then the same speaker
    EXPECT_EQ(devices->setPcmVolume(50), 0);
}

TEST_F(ZvMediaDevicesTest, StartDevicesAreTheDefaultsOpenedInTheMixer) {
    // No device is named, so the helper picks the defaults itself. The first microphone is taken
    // because no engine id holds "default"; the speaker is the one tied to output 9.
    devices->openStartDevices();
    EXPECT_EQ(devices->getLastCameraList().size(), 2u);
    EXPECT_EQ(devices->getUserSoundDevice().deviceId(), 9u);
    EXPECT_EQ(devices->getUserMicDevice().deviceIndex(), 0);
}

// At quit a mute queued before is dropped or, already running, given the deadline (a stopped
// pool's drop of queued tasks is a thread pool case); later ones are dropped with a log line.
TEST_F(ZvMediaDevicesTest, StoppedTasksEndByTheDeadlineAndDropWhatComesLater) {
    ASSERT_EQ(devices->setMicDevice(0, false, ""), 0);
    avetest::clearJournal();
    devices->setMicMute(true);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(devices->stopTasks(start + std::chrono::seconds(5)).empty());
    // Whether the mute began before the stop is a matter of timing: 0 calls if it was dropped, 1
    // if it ran.
    EXPECT_LE(avetest::journalOf("AveSetMicVolume").size(), 1u);
    const size_t before = avetest::journalOf("AveSetMicVolume").size();
    zvtest::MediaLogCapture log;
    devices->setMicMute(false);
    EXPECT_TRUE(devices->stopTasks(std::chrono::steady_clock::now()).empty());
    EXPECT_TRUE(log.contains("mic mute dropped: the device tasks have stopped"));
    EXPECT_EQ(avetest::journalOf("AveSetMicVolume").size(), before);
}
