// The media helper on the real engine listing the real devices of a private PulseAudio daemon:
// each engine entry is tied to the PulseAudio device behind it, the chosen devices' volume and mute
// reach the daemon, and the microphone chosen from that list is the one whose removal is reported.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "avetestcontrol.h"
#include "mediaengine.h"
#include "private/device/pulsesystemaudio.h"
#include "private/zvhotplug.h"
#include "private/zvmediahelper.h"
#include "pulsedaemon.h"
#include "recordinghotlistener.h"
#include "waitfor.h"

namespace {

using zuva::PulseSystemAudio;
using zuva::ZvDeviceInfo;
using zvtest::PulseDaemon;
using zvtest::RecordingHotListener;

// The entry of the list with that unique id; index -1 when there is none.
ZvDeviceInfo entryOf(const std::vector<ZvDeviceInfo>& list, const std::string& uniqueId) {
    for (const ZvDeviceInfo& device : list) {
        if (device.deviceUuid() == uniqueId) return device;
    }
    return ZvDeviceInfo();
}

}  // namespace

TEST(ZvMediaDevicesPulseTest, EngineEntriesAreTiedToTheirPulseAudioDevices) {
    PulseDaemon daemon({"zvspeaker"});
    if (!daemon.ok()) GTEST_SKIP() << "no private PulseAudio daemon could start here: " << daemon.error();
    std::string module;
    ASSERT_EQ(daemon.pactl({"load-module", "module-null-source", "source_name=zvmic"}, module), 0);
    const long micIndex = daemon.indexOf("sources", "zvmic");
    const long speakerIndex = daemon.indexOf("sinks", "zvspeaker");
    ASSERT_GE(micIndex, 0);
    ASSERT_GE(speakerIndex, 0);

    // The engine and the process's system audio both use the user's default server: this
    // program's is the daemon.
    ASSERT_EQ(setenv("PULSE_SERVER", daemon.server().c_str(), 1), 0);
    avetest::setSyntheticDeviceCount(0, 1);
    ASSERT_TRUE(zvtest::startMediaEngine());
    zuva::ZvMediaHelper* helper = zuva::ZvMediaHelper::getInstance();
    RecordingHotListener listener;
    zuva::ZvHotPlug::getInstance()->setListener(&listener);

    ZvDeviceInfo mic;
    ASSERT_TRUE(zvtest::waitFor(
        [&] {
            mic = entryOf(ZvDeviceInfo::getMicList(), "pulse:zvmic");
            return mic.deviceIndex() >= 0;
        },
        zvtest::milliseconds(10000)));
    EXPECT_EQ(mic.deviceId(), PulseSystemAudio::idOfIndex(static_cast<uint32_t>(micIndex)));
    const ZvDeviceInfo speaker = entryOf(ZvDeviceInfo::getSoundList(), "pulse:zvspeaker");
    ASSERT_GE(speaker.deviceIndex(), 0);
    EXPECT_EQ(speaker.deviceId(), PulseSystemAudio::idOfIndex(static_cast<uint32_t>(speakerIndex)));
    // No entry says "default": the first, the only real source, stands for the default.
    EXPECT_EQ(ZvDeviceInfo::getDefaultMic().deviceUuid(), "pulse:zvmic");
    // The synthetic microphone has no PulseAudio device behind it.
    EXPECT_EQ(entryOf(ZvDeviceInfo::getMicList(), "zv-tone-microphone-1").deviceId(), 0u);

    // The chosen devices' own volume and mute, through the mixer.
    ASSERT_EQ(helper->startPlayout(speaker.deviceIndex(), true, ""), 0);
    ASSERT_EQ(helper->setMicDevice(static_cast<unsigned>(mic.deviceIndex()), false, ""), 0);
    EXPECT_EQ(helper->getUserMicDevice().deviceId(), mic.deviceId());
    EXPECT_TRUE(ZvDeviceInfo::setSysSoundVolume(40));
    EXPECT_EQ(ZvDeviceInfo::getSysSoundVolume(), 40);
    EXPECT_EQ(ZvDeviceInfo::getMixSoundVolume(), 40);
    ZvDeviceInfo::setSystemSoundMute(true);
    EXPECT_TRUE(ZvDeviceInfo::systemSoundMute());
    EXPECT_TRUE(ZvDeviceInfo::setSysSoundVolume(45));  // unmutes first
    EXPECT_FALSE(ZvDeviceInfo::systemSoundMute());
    EXPECT_TRUE(ZvDeviceInfo::setMixSoundVolume(30));
    EXPECT_EQ(ZvDeviceInfo::getSysSoundVolume(), 30);
    EXPECT_TRUE(ZvDeviceInfo::setSysMicVolume(60));
    EXPECT_EQ(ZvDeviceInfo::getSysMicVolume(), 60);

    // Removing the chosen microphone is reported with the engine's unique id.
    std::string ignored;
    ASSERT_EQ(daemon.pactl({"unload-module", module.substr(0, module.find('\n'))}, ignored), 0);
    EXPECT_TRUE(listener.waitContains("audio out pulse:zvmic", zvtest::milliseconds(10000)));
    zuva::ZvHotPlug::getInstance()->removeListener();
}
