// The audio device watcher on the in-memory system audio: default changes, the watched microphone
// going away, the watch moving with the chosen microphone, and no listener.

#include "private/zvhotplug.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "private/device/memorysystemaudio.h"
#include "recordinghotlistener.h"
#include "waitfor.h"

namespace {

using zuva::AudioNotice;
using zuva::AudioScope;
using zuva::MemorySystemAudio;
using zuva::ZvDeviceInfo;
using zuva::ZvHotPlug;
using zvtest::RecordingHotListener;

// The system id and the unique id are kept apart on purpose: the tests remove a device by its
// system id and expect the report to carry its unique id.
ZvDeviceInfo mic(int index, unsigned systemId, const std::string& uniqueId) {
    ZvDeviceInfo device;
    device.setDeviceIndex(index);
    device.setDeviceId(systemId);
    device.setDeviceUuid(uniqueId);
    return device;
}

class ZvHotPlugTest : public ::testing::Test {
protected:
    // Devices 1 and 2 are inputs, 3 and 4 outputs. The wait for the subscription matters because a
    // change made before it could go unnoticed and leave a test waiting in vain.
    void SetUp() override {
        for (zuva::AudioDeviceId id : {1u, 2u}) audio->putDevice(id, AudioScope::Input, {});
        for (zuva::AudioDeviceId id : {3u, 4u}) audio->putDevice(id, AudioScope::Output, {});
        watcher = std::make_unique<ZvHotPlug>(audio);
        watcher->setListener(&listener);
        ASSERT_TRUE(zvtest::waitFor([this] { return watcher->subscribed(); }));
    }

    RecordingHotListener listener;  // outlives the watcher
    std::shared_ptr<MemorySystemAudio> audio = std::make_shared<MemorySystemAudio>();
    std::unique_ptr<ZvHotPlug> watcher;
};

}  // namespace

// The number in the entry is the kind of change, not the device: making output 4 the default gives
// "default 3".
TEST_F(ZvHotPlugTest, DefaultChangesGiveKindTwoForInputAndThreeForOutput) {
    ASSERT_EQ(audio->setDefaultDevice(AudioScope::Input, 2), zuva::kAudioOk);
    ASSERT_TRUE(listener.waitContains("default 2"));
    ASSERT_EQ(audio->setDefaultDevice(AudioScope::Output, 4), zuva::kAudioOk);
    ASSERT_TRUE(listener.waitContains("default 3"));
    // The same default again is no change.
    ASSERT_EQ(audio->setDefaultDevice(AudioScope::Output, 4), zuva::kAudioOk);
    watcher.reset();  // waits for notices under way
    EXPECT_EQ(listener.all(), (std::vector<std::string>{"default 2", "default 3"}));
}

TEST_F(ZvHotPlugTest, TheWatchedMicrophoneGoingIsReportedWithItsUniqueIdOnAThreadOfItsOwn) {
    EXPECT_EQ(watcher->setMicInfo(mic(0, 1, "engine-mic-1")), 0);
    // The unwatched devices go before the watched one, so a wrong report for either would show up
    // in the exact comparison at the end.
    audio->removeDevice(2, AudioScope::Input);  // not watched
    audio->removeDevice(3, AudioScope::Output);
    audio->removeDevice(1, AudioScope::Input);
    ASSERT_TRUE(listener.waitContains("audio out engine-mic-1"));
    watcher.reset();
    EXPECT_EQ(listener.all(), (std::vector<std::string>{"audio out engine-mic-1"}));
    // The last recorded call has to come from a thread other than the one that removed the device.
    EXPECT_NE(listener.threads().back(), std::this_thread::get_id());
}

TEST_F(ZvHotPlugTest, AfterAnotherMicrophoneIsChosenTheOldOneGoesUnreported) {
    watcher->setMicInfo(mic(0, 1, "first"));
    watcher->setMicInfo(mic(1, 2, "second"));
    // The earlier choice is removed first; the report for the second microphone then shows that
    // the watch moved and did not just stop.
    audio->removeDevice(1, AudioScope::Input);
    audio->removeDevice(2, AudioScope::Input);
    ASSERT_TRUE(listener.waitContains("audio out second"));
    watcher.reset();
    EXPECT_EQ(listener.all(), (std::vector<std::string>{"audio out second"}));
}

TEST_F(ZvHotPlugTest, AnEmptyRecordWatchesNothing) {
    // The index -1 alone makes the record empty here: its system id 1 belongs to a real input and
    // its unique id is filled in.
    watcher->setMicInfo(mic(-1, 1, "none"));
    audio->removeDevice(1, AudioScope::Input);
    // There is no entry to wait for, so the watcher is destroyed first, which waits for notices
    // under way; checking earlier could miss a late one.
    watcher.reset();
    EXPECT_EQ(listener.size(), 0u);
}

TEST_F(ZvHotPlugTest, WithoutAListenerNothingIsCalled) {
    // With the listener gone, three ways to a report are tried: a watched device going, a default
    // change and a direct status update.
    watcher->removeListener();
    watcher->setMicInfo(mic(0, 1, "engine-mic-1"));
    audio->removeDevice(1, AudioScope::Input);
    audio->setDefaultDevice(AudioScope::Output, 3);
    watcher->updateAudioStatus(0, "added");
    watcher.reset();
    EXPECT_EQ(listener.size(), 0u);
}

// Kinds 0 and 1 carry the text along, 2 and 3 give a default change, and 4 and -1 fall outside the
// range. Four single entries and a total of 4 show that the last two added nothing; the order of
// the entries is left open.
TEST_F(ZvHotPlugTest, KindsAsTheyArePassedOn) {
    watcher->updateAudioStatus(0, "came");
    watcher->updateAudioStatus(1, "went");
    watcher->updateAudioStatus(2, "");
    watcher->updateAudioStatus(3, "");
    watcher->updateAudioStatus(4, "ignored");
    watcher->updateAudioStatus(-1, "ignored");
    watcher.reset();
    EXPECT_EQ(listener.count("audio in came"), 1u);
    EXPECT_EQ(listener.count("audio out went"), 1u);
    EXPECT_EQ(listener.count("default 2"), 1u);
    EXPECT_EQ(listener.count("default 3"), 1u);
    EXPECT_EQ(listener.size(), 4u);
}

TEST_F(ZvHotPlugTest, AnUnwatchableSystemStillGivesAWatcher) {
    auto refusing = std::make_shared<MemorySystemAudio>();
    // The subscription fails for this watcher, yet a status handed to it directly still has to
    // reach the listener.
    refusing->failSubscribe(zuva::kAudioNoServer);
    ZvHotPlug blind(refusing);
    blind.setListener(&listener);
    blind.updateAudioStatus(3, "");
    EXPECT_TRUE(listener.waitContains("default 3"));
}
