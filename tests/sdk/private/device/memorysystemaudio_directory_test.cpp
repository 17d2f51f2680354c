// The in-memory system audio's device lists, unique ids, defaults and notices.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "private/device/memorysystemaudio.h"

namespace {

using zuva::AudioNotice;
using zuva::AudioScope;
using zuva::MemorySystemAudio;

// Only the unique id is set and the other fields keep their defaults, as these directory tests
// never ask for volume, mute or owner.
MemorySystemAudio::Device named(const std::string& uniqueId) {
    MemorySystemAudio::Device device;
    device.uniqueId = uniqueId;
    return device;
}

}  // namespace

// The ids are put in out of order, 5 before 2, to show that a list comes back in ascending id
// order and holds one direction only.
TEST(MemorySystemAudioDirectoryTest, ListsPerDirectionUniqueIdsAndDefaults) {
    MemorySystemAudio audio;
    audio.putDevice(5, AudioScope::Input, named("mic-b"));
    audio.putDevice(2, AudioScope::Input, named("mic-a"));
    audio.putDevice(3, AudioScope::Output, named("speaker"));
    std::vector<zuva::AudioDeviceId> inputs, outputs;
    ASSERT_EQ(audio.listDevices(AudioScope::Input, inputs), zuva::kAudioOk);
    ASSERT_EQ(audio.listDevices(AudioScope::Output, outputs), zuva::kAudioOk);
    EXPECT_EQ(inputs, (std::vector<zuva::AudioDeviceId>{2, 5}));
    EXPECT_EQ(outputs, (std::vector<zuva::AudioDeviceId>{3}));
    std::string uniqueId;
    ASSERT_EQ(audio.getUniqueId(5, AudioScope::Input, uniqueId), zuva::kAudioOk);
    EXPECT_EQ(uniqueId, "mic-b");
    // A device is known by id and direction together. Id 5 exists as an input, so asking for it as
    // an output finds nothing.
    EXPECT_EQ(audio.getUniqueId(5, AudioScope::Output, uniqueId), zuva::kAudioNoDevice);

    zuva::AudioDeviceId device = 0;
    // Adding devices does not choose a default; until one is set, the query reports that there is
    // no device.
    EXPECT_EQ(audio.getDefaultDevice(AudioScope::Input, device), zuva::kAudioNoDevice);
    EXPECT_EQ(audio.setDefaultDevice(AudioScope::Input, 3), zuva::kAudioNoDevice);  // an output
    ASSERT_EQ(audio.setDefaultDevice(AudioScope::Input, 5), zuva::kAudioOk);
    ASSERT_EQ(audio.getDefaultDevice(AudioScope::Input, device), zuva::kAudioOk);
    EXPECT_EQ(device, 5u);

    // From here the list, default and unique id queries all return the given status, even though
    // device 5 is still there and is still the default.
    audio.failDirectory(zuva::kAudioTimedOut);
    EXPECT_EQ(audio.listDevices(AudioScope::Input, inputs), zuva::kAudioTimedOut);
    EXPECT_EQ(audio.getDefaultDevice(AudioScope::Input, device), zuva::kAudioTimedOut);
    EXPECT_EQ(audio.getUniqueId(5, AudioScope::Input, uniqueId), zuva::kAudioTimedOut);
}

// Notices are gathered as short texts, so that order, kind, direction and device are compared in
// one go. Setting the default that is already set must add no entry, and neither must anything
// after the subscriber has left.
TEST(MemorySystemAudioDirectoryTest, NoticesGoToTheSubscriberUntilItLeaves) {
    MemorySystemAudio audio;
    audio.putDevice(1, AudioScope::Input, named("mic"));
    audio.putDevice(2, AudioScope::Output, named("speaker"));
    std::vector<std::string> heard;
    // The handler writes into heard by reference, so heard has to outlive the subscription.
    ASSERT_EQ(audio.subscribe([&](const AudioNotice& notice) {
        heard.push_back(std::string(notice.kind == AudioNotice::Kind::DeviceRemoved ? "removed " : "default ") +
                        (notice.scope == AudioScope::Input ? "in " : "out ") + std::to_string(notice.device));
    }),
              zuva::kAudioOk);
    audio.setDefaultDevice(AudioScope::Output, 2);
    audio.setDefaultDevice(AudioScope::Output, 2);  // no change
    audio.removeDevice(1, AudioScope::Input);
    // A notice can also be sent by hand, without any change to the devices behind it.
    audio.notify({AudioNotice::Kind::DefaultChanged, AudioScope::Input, 0});
    // A null handler ends the subscription. The removal that follows is therefore missing from the
    // expected list, which stops at three entries.
    ASSERT_EQ(audio.subscribe(nullptr), zuva::kAudioOk);
    audio.removeDevice(2, AudioScope::Output);
    EXPECT_EQ(heard, (std::vector<std::string>{"default out 2", "removed in 1", "default in 0"}));

    audio.failSubscribe(zuva::kAudioNoServer);
    EXPECT_EQ(audio.subscribe([](const AudioNotice&) {}), zuva::kAudioNoServer);
    // The failure set above applies to subscribing; leaving still succeeds while it is in force.
    EXPECT_EQ(audio.subscribe(nullptr), zuva::kAudioOk);
}
