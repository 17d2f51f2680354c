// The audio mixer on system audio kept in memory: one table of devices and what the mixer does
// with them.

#include "private/device/zvaudiomixermanagermac.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <memory>

#include "private/device/memorysystemaudio.h"

namespace {

using zuva::AudioProperty;
using zuva::AudioScope;
using zuva::MemorySystemAudio;
using zuva::ZvAudioMixerManagerMac;
using Device = MemorySystemAudio::Device;
using Element = MemorySystemAudio::Element;
using Call = MemorySystemAudio::Call;

// The two ids differ, so a call that used the wrong side's id would find no device.
constexpr uint32_t kSpeaker = 7;
constexpr uint32_t kMicrophone = 9;

// Mute stays unset, so the element has no mute property at all, which is not the same as being
// unmuted. The availability case relies on that.
Element volume(float scalar, bool settable = true) {
    Element element;
    element.volume = scalar;
    element.volumeSettable = settable;
    return element;
}

// The counterpart of volume(): the element has a mute state and no volume.
Element mute(bool muted) {
    Element element;
    element.mute = muted;
    return element;
}

// A device nobody owns with the given elements and as many channels as it has channel elements.
Device device(std::map<uint32_t, Element> elements, std::optional<uint32_t> channels = std::nullopt) {
    Device made;
    made.owner = -1;
    uint32_t channelElements = 0;
    // The master is not a channel. Elements 0, 1 and 2 make two channels, and element 0 alone
    // makes none.
    for (const auto& entry : elements) channelElements += entry.first == zuva::kMasterElement ? 0 : 1;
    // A given count wins over the counted one, so a case can have a stereo device with no
    // elements, as in device({}, 2).
    made.channelCount = channels ? *channels : channelElements;
    made.elements = std::move(elements);
    return made;
}

// The audio object is declared first because the mixer is built from it. Calling speaker() or
// microphone() again replaces the device under the same id, which cases use to change the hardware
// behind a mixer that is already open.
struct Machine {
    std::shared_ptr<MemorySystemAudio> audio = std::make_shared<MemorySystemAudio>();
    ZvAudioMixerManagerMac mixer{audio};

    void speaker(Device made) { audio->putDevice(kSpeaker, AudioScope::Output, std::move(made)); }
    void microphone(Device made) { audio->putDevice(kMicrophone, AudioScope::Input, std::move(made)); }
    // Reads the stored value past the mixer, so a write is not judged by the mixer's own reading.
    // The device must exist and the element must have a volume.
    float speakerVolumeAt(uint32_t element) const {
        return *audio->device(kSpeaker, AudioScope::Output)->elements.at(element).volume;
    }
};

// The name serves as the gtest test name too, so it has to be unique and made of letters and
// digits.
struct MixerCase {
    const char* name;
    std::function<void(Machine&)> check;
};

const MixerCase kCases[] = {
    {"MasterVolumeIsWrittenOnElementZeroOnly",
     [](Machine& m) {
         // When the master can be set, it is the only element written: 50 becomes 50 / 100 = 0.5
         // on element 0. The in-memory device does not pass it on, so channel 1 still shows 0.2,
         // which proves that the mixer left it alone.
         m.speaker(device({{0, volume(0.2f)}, {1, volume(0.2f)}, {2, volume(0.2f)}}));
         ASSERT_EQ(m.mixer.OpenSpeaker(kSpeaker), 0);
         EXPECT_EQ(m.mixer.SetSpeakerVolume(50), 0);
         const auto writes = m.audio->writes();
         ASSERT_EQ(writes.size(), 1u);
         EXPECT_EQ(writes[0].element, 0u);
         EXPECT_EQ(writes[0].property, AudioProperty::Volume);
         EXPECT_FLOAT_EQ(writes[0].value, 0.5f);
         EXPECT_FLOAT_EQ(m.speakerVolumeAt(1), 0.2f);
     }},
    {"WithoutMasterBothSettableChannelsAreWrittenAndReadBack",
     [](Machine& m) {
         // With no element 0 the mixer falls back to the channels, in the order 1 then 2, and
         // writes 0.6 to both. Reading takes the same way back and gives 60.
         m.microphone(device({{1, volume(0.1f)}, {2, volume(0.1f)}}));
         ASSERT_EQ(m.mixer.OpenMicrophone(kMicrophone), 0);
         EXPECT_EQ(m.mixer.SetMicrophoneVolume(60), 0);
         const auto writes = m.audio->writes();
         ASSERT_EQ(writes.size(), 2u);
         EXPECT_EQ(writes[0].element, 1u);
         EXPECT_EQ(writes[1].element, 2u);
         EXPECT_FLOAT_EQ(writes[0].value, 0.6f);
         EXPECT_FLOAT_EQ(writes[1].value, 0.6f);
         uint32_t read = 0;
         EXPECT_EQ(m.mixer.MicrophoneVolume(read), 0);
         EXPECT_EQ(read, 60u);
     }},
    {"ChannelsAreAveraged",
     [](Machine& m) {
         // (0.3 + 0.6) / 2 = 0.45, read as 45. The average is the mixer's own rule for a device
         // without a master.
         m.speaker(device({{1, volume(0.3f)}, {2, volume(0.6f)}}));
         ASSERT_EQ(m.mixer.OpenSpeaker(kSpeaker), 0);
         uint32_t read = 0;
         EXPECT_EQ(m.mixer.SpeakerVolume(read), 0);
         EXPECT_EQ(read, 45u);
     }},
    {"MasterScalarRoundsHalfUp",
     [](Machine& m) {
         // 0.994 gives 99.4 and so 99, while 0.996 gives 99.6 and so 100. Cutting off the fraction
         // would give 99 for both.
         for (const auto& [scalar, percent] : {std::pair{0.25f, 25u}, {0.994f, 99u}, {0.996f, 100u}}) {
             m.speaker(device({{0, volume(scalar)}}));
             ASSERT_EQ(m.mixer.OpenSpeaker(kSpeaker), 0);
             uint32_t read = 0;
             EXPECT_EQ(m.mixer.SpeakerVolume(read), 0);
             EXPECT_EQ(read, percent) << scalar;
         }
     }},
    {"MutedOnlyWhenEveryChannelIs",
     [](Machine& m) {
         m.speaker(device({{1, mute(true)}, {2, mute(false)}}));
         ASSERT_EQ(m.mixer.OpenSpeaker(kSpeaker), 0);
         bool muted = true;
         EXPECT_EQ(m.mixer.SpeakerMute(muted), 0);
         EXPECT_FALSE(muted);
         // The device is replaced without opening it again. The new state must show all the same,
         // so mute is read from the device on each call and not kept from the opening.
         m.speaker(device({{1, mute(true)}, {2, mute(true)}}));
         EXPECT_EQ(m.mixer.SpeakerMute(muted), 0);
         EXPECT_TRUE(muted);
     }},
    {"ReadBeforeOpenFailsAndLeavesTheValue",
     [](Machine& m) {
         // The device exists but was not opened. Reads must fail without touching the caller's
         // variable, and the refused write must not reach the audio layer at all.
         m.speaker(device({{0, volume(0.5f)}}));
         uint32_t read = 77;
         EXPECT_EQ(m.mixer.SpeakerVolume(read), -1);
         EXPECT_EQ(read, 77u);
         bool muted = true;
         EXPECT_EQ(m.mixer.MicrophoneMute(muted), -1);
         EXPECT_TRUE(muted);
         EXPECT_EQ(m.mixer.SetSpeakerVolume(10), -1);
         EXPECT_TRUE(m.audio->writes().empty());
     }},
    {"DeviceHeldByAnotherProcessFailsToOpenButIsTaken",
     [](Machine& m) {
         Device held = device({{0, volume(0.5f)}});
         // Any process id other than our own will do; nobody has to be running under it.
         held.owner = getpid() + 1;
         m.speaker(held);
         EXPECT_EQ(m.mixer.OpenSpeaker(kSpeaker), -1);
         // The id is kept although the open failed, so being initialized says that a device was
         // chosen, not that it opened well.
         EXPECT_TRUE(m.mixer.SpeakerIsInitialized());
     }},
    {"DeviceHeldByThisProcessOpens",
     [](Machine& m) {
         Device held = device({{0, volume(0.5f)}});
         held.owner = getpid();
         m.speaker(held);
         EXPECT_EQ(m.mixer.OpenSpeaker(kSpeaker), 0);
     }},
    {"MicrophoneWithoutOwnerPropertyFailsAfterTakingTheId",
     [](Machine& m) {
         Device ownerless = device({{0, volume(0.5f)}});
         // No owner property at all, unlike an owner of -1, which is a valid answer meaning that
         // nobody holds the device. A microphone's owner is read outright, so the missing property
         // makes the open fail, but only after the id was stored.
         ownerless.owner.reset();
         m.microphone(ownerless);
         EXPECT_EQ(m.mixer.OpenMicrophone(kMicrophone), -1);
         EXPECT_TRUE(m.mixer.MicrophoneIsInitialized());
         // A speaker is asked first whether it has an owner.
         m.speaker(ownerless);
         EXPECT_EQ(m.mixer.OpenSpeaker(kSpeaker), 0);
     }},
    {"WriteErrorOnChannelTwoLeavesChannelOneChanged",
     [](Machine& m) {
         m.speaker(device({{1, volume(0.1f)}, {2, volume(0.1f)}}));
         // Only writing channel 2 fails. Channel 1 comes first and already has 0.4 by then; the
         // call returns -1 and does not put the old value back.
         m.audio->failCall(kSpeaker, {AudioProperty::Volume, AudioScope::Output, 2}, Call::Set, zuva::kAudioTimedOut);
         ASSERT_EQ(m.mixer.OpenSpeaker(kSpeaker), 0);
         EXPECT_EQ(m.mixer.SetSpeakerVolume(40), -1);
         EXPECT_FLOAT_EQ(m.speakerVolumeAt(1), 0.4f);
         EXPECT_FLOAT_EQ(m.speakerVolumeAt(2), 0.1f);
     }},
    {"ChannelsThatCannotBeSetArePassedOver",
     [](Machine& m) {
         // A channel marked as not settable is skipped and is no error, unlike a settable one
         // whose write fails. The call succeeds and channel 2 keeps 0.1.
         m.speaker(device({{1, volume(0.1f)}, {2, volume(0.1f, false)}}));
         ASSERT_EQ(m.mixer.OpenSpeaker(kSpeaker), 0);
         EXPECT_EQ(m.mixer.SetSpeakerVolume(30), 0);
         EXPECT_FLOAT_EQ(m.speakerVolumeAt(1), 0.3f);
         EXPECT_FLOAT_EQ(m.speakerVolumeAt(2), 0.1f);
     }},
    {"VolumeAboveOneHundredIsTakenAsOneHundred",
     [](Machine& m) {
         m.speaker(device({{0, volume(0.2f)}}));
         ASSERT_EQ(m.mixer.OpenSpeaker(kSpeaker), 0);
         EXPECT_EQ(m.mixer.SetSpeakerVolume(250), 0);
         EXPECT_FLOAT_EQ(m.speakerVolumeAt(0), 1.0f);
         // As an unsigned number -5 is 4294967291, so it is cut down to 100 like any other value
         // that is too large. A caller passing a negative volume gets the loudest setting.
         EXPECT_EQ(m.mixer.SetSpeakerVolume(static_cast<uint32_t>(-5)), 0);
         EXPECT_FLOAT_EQ(m.speakerVolumeAt(0), 1.0f);
     }},
    {"MaxAndMinWhateverTheDevice",
     [](Machine& m) {
         // This device has no volume element, yet the bounds are 0 and 100, since they are fixed
         // and not asked of the device. An opened device is still required, so the speaker side,
         // which was not opened, fails.
         m.microphone(device({}, 1));
         ASSERT_EQ(m.mixer.OpenMicrophone(kMicrophone), 0);
         uint32_t bound = 0;
         EXPECT_EQ(m.mixer.MaxMicrophoneVolume(bound), 0);
         EXPECT_EQ(bound, 100u);
         EXPECT_EQ(m.mixer.MinMicrophoneVolume(bound), 0);
         EXPECT_EQ(bound, 0u);
         EXPECT_EQ(m.mixer.MaxSpeakerVolume(bound), -1);
     }},
    {"NoMasterAndNoChannelsFails",
     [](Machine& m) {
         // The device opens, but there is no element to read or write. All four calls fail, where
         // a loop over no channels might have reported success, and the outputs keep their values.
         m.speaker(device({}, 0));
         ASSERT_EQ(m.mixer.OpenSpeaker(kSpeaker), 0);
         uint32_t read = 5;
         bool muted = true;
         EXPECT_EQ(m.mixer.SetSpeakerVolume(30), -1);
         EXPECT_EQ(m.mixer.SetSpeakerMute(true), -1);
         EXPECT_EQ(m.mixer.SpeakerVolume(read), -1);
         EXPECT_EQ(m.mixer.SpeakerMute(muted), -1);
         EXPECT_EQ(read, 5u);
         EXPECT_TRUE(muted);
     }},
    {"MuteOnTheMaster",
     [](Machine& m) {
         m.speaker(device({{0, mute(false)}}));
         ASSERT_EQ(m.mixer.OpenSpeaker(kSpeaker), 0);
         EXPECT_EQ(m.mixer.SetSpeakerMute(true), 0);
         bool muted = false;
         EXPECT_EQ(m.mixer.SpeakerMute(muted), 0);
         EXPECT_TRUE(muted);
         // The mute goes to element 0 as the first write, just as a volume does when there is a
         // master.
         EXPECT_EQ(m.audio->writes().at(0).element, 0u);
     }},
    {"AvailabilityFromMasterOrEveryChannel",
     [](Machine& m) {
         bool available = false;
         m.speaker(device({{0, volume(0.5f)}}));
         ASSERT_EQ(m.mixer.OpenSpeaker(kSpeaker), 0);
         EXPECT_EQ(m.mixer.SpeakerVolumeIsAvailable(available), 0);
         EXPECT_TRUE(available);
         m.speaker(device({{1, volume(0.5f)}, {2, volume(0.5f, false)}}));
         // The channel count is read when a device is opened, so a replacement with a different
         // number of channels has to be opened again.
         ASSERT_EQ(m.mixer.OpenSpeaker(kSpeaker), 0);
         // One channel that cannot be set is enough to make the volume unavailable. The call then
         // returns -1 and also clears the flag that was true before.
         EXPECT_EQ(m.mixer.SpeakerVolumeIsAvailable(available), -1);
         EXPECT_FALSE(available);
         // A channel without the property cannot be set either.
         EXPECT_EQ(m.mixer.SpeakerMuteIsAvailable(available), -1);
         // With no channels, the condition that every channel can be set holds trivially, so the
         // answer is available with a return of 0, even though setting the volume of such a device
         // fails.
         m.speaker(device({}, 0));
         ASSERT_EQ(m.mixer.OpenSpeaker(kSpeaker), 0);
         EXPECT_EQ(m.mixer.SpeakerVolumeIsAvailable(available), 0);
         EXPECT_TRUE(available);
     }},
    {"StereoMeansExactlyTwoChannels",
     [](Machine& m) {
         bool stereo = false;
         // Only the channel count matters here, so the devices have no elements. The second device
         // must be opened again for its count of 1 to be seen.
         m.microphone(device({}, 2));
         ASSERT_EQ(m.mixer.OpenMicrophone(kMicrophone), 0);
         EXPECT_EQ(m.mixer.StereoRecordingIsAvailable(stereo), 0);
         EXPECT_TRUE(stereo);
         m.microphone(device({}, 1));
         ASSERT_EQ(m.mixer.OpenMicrophone(kMicrophone), 0);
         EXPECT_EQ(m.mixer.StereoRecordingIsAvailable(stereo), 0);
         EXPECT_FALSE(stereo);
     }},
    {"FailedReadsAndOpensReportMinusOne",
     [](Machine& m) {
         m.speaker(device({{0, volume(0.5f)}}));
         m.audio->failCall(kSpeaker, {AudioProperty::Volume, AudioScope::Output, 0}, Call::Get, zuva::kAudioNoServer);
         ASSERT_EQ(m.mixer.OpenSpeaker(kSpeaker), 0);
         uint32_t read = 3;
         EXPECT_EQ(m.mixer.SpeakerVolume(read), -1);
         EXPECT_EQ(read, 3u);
         // Opening reads the channel count, so a failure there fails the open even though the
         // device is present and unowned.
         m.audio->failCall(kSpeaker, {AudioProperty::ChannelCount, AudioScope::Output, 0}, Call::Get,
                           zuva::kAudioNoServer);
         EXPECT_EQ(m.mixer.OpenSpeaker(kSpeaker), -1);
         m.audio->removeDevice(kSpeaker, AudioScope::Output);
         // The planned failures are cleared so that the errors below can come only from the device
         // being gone.
         m.audio->clearFailures();
         EXPECT_EQ(m.mixer.SpeakerVolume(read), -1);
         // A device that cannot be asked is not written "successfully".
         EXPECT_EQ(m.mixer.SetSpeakerVolume(10), -1);
         EXPECT_EQ(m.mixer.SetSpeakerMute(true), -1);
     }},
    {"CloseForgetsBothSides",
     [](Machine& m) {
         m.speaker(device({{0, volume(0.5f)}}));
         m.microphone(device({{0, volume(0.5f)}}));
         ASSERT_EQ(m.mixer.OpenSpeaker(kSpeaker), 0);
         ASSERT_EQ(m.mixer.OpenMicrophone(kMicrophone), 0);
         // Closing one side leaves the other open, while Close() covers both and still returns 0
         // with the microphone already closed. Afterwards the speaker refuses writes as if it had
         // never been opened.
         EXPECT_EQ(m.mixer.CloseMicrophone(), 0);
         EXPECT_FALSE(m.mixer.MicrophoneIsInitialized());
         EXPECT_TRUE(m.mixer.SpeakerIsInitialized());
         EXPECT_EQ(m.mixer.Close(), 0);
         EXPECT_FALSE(m.mixer.SpeakerIsInitialized());
         EXPECT_EQ(m.mixer.SetSpeakerVolume(10), -1);
     }},
    {"UnsetDeviceIsTracedOncePerSideUntilOneOpens",
     [](Machine& m) {
         // Counts how often the text appears in the captured output, moving on one character past
         // each match to look for the next.
         auto count = [](const std::string& text) {
             size_t found = 0;
             for (size_t at = text.find("device ID has not been set"); at != std::string::npos;
                  at = text.find("device ID has not been set", at + 1)) {
                 ++found;
             }
             return found;
         };
         uint32_t percent = 0;
         bool muted = false;
         ::testing::internal::CaptureStdout();
         // Thirty refusals, twenty for the speaker and ten for the microphone, must leave two
         // lines. Volume and mute share one mark per side, so the speaker's two calls do not
         // produce a line each.
         for (int i = 0; i < 10; ++i) {
             EXPECT_EQ(m.mixer.SpeakerVolume(percent), -1);
             EXPECT_EQ(m.mixer.SpeakerMute(muted), -1);
             EXPECT_EQ(m.mixer.MicrophoneVolume(percent), -1);
         }
         EXPECT_EQ(count(::testing::internal::GetCapturedStdout()), 2u);  // one per side
         // Once a device has opened and gone again, the first refusal is written again.
         m.speaker(device({{0, volume(0.5f)}}));
         ASSERT_EQ(m.mixer.OpenSpeaker(kSpeaker), 0);
         // The open is what allows the speaker's message to be written again. Both calls come
         // before the second capture starts, so nothing they print is counted.
         EXPECT_EQ(m.mixer.CloseSpeaker(), 0);
         ::testing::internal::CaptureStdout();
         for (int i = 0; i < 10; ++i) {
             EXPECT_EQ(m.mixer.SpeakerVolume(percent), -1);
             EXPECT_EQ(m.mixer.MicrophoneVolume(percent), -1);
         }
         // Only the speaker's message returns. The microphone was not opened in between, so it
         // stays silent and the count is one, not two.
         EXPECT_EQ(count(::testing::internal::GetCapturedStdout()), 1u);
     }},
};

// gtest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// MixerCase. Without it a failing case would be printed as raw bytes instead of its name.
void PrintTo(const MixerCase& mixerCase, std::ostream* out) { *out << mixerCase.name; }

class MixerTable : public ::testing::TestWithParam<MixerCase> {};

// Each case gets a fresh Machine, so recorded writes, planned failures and the once-only messages
// do not carry over from one case to the next.
TEST_P(MixerTable, Case) {
    Machine machine;
    GetParam().check(machine);
}

// The last argument takes each test's name from the table in place of a running number, so a
// single case can be selected by name in a gtest filter.
INSTANTIATE_TEST_SUITE_P(InMemory, MixerTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MixerCase>& info) { return std::string(info.param.name); });

}  // namespace
