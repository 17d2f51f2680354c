// The PulseAudio system audio and the mixer on it, against a private PulseAudio daemon each test
// starts (a null sink and its monitor source), cross-checked with pactl.

#include "private/device/pulsesystemaudio.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "private/device/systemaudio.h"
#include "private/device/zvaudiomixermanagermac.h"
#include "pulsedaemon.h"
#include "waitfor.h"

namespace {

using zuva::AudioProperty;
using zuva::AudioScope;
using zuva::PulseConnection;
using zuva::PulseSystemAudio;
using zuva::ZvAudioMixerManagerMac;
using zvtest::Clock;
using zvtest::msSince;
using zvtest::PulseDaemon;

// Each test gets its own daemon, a PulseSystemAudio connected to it and a mixer on top. Tests
// drive the mixer or the audio object and then ask the daemon through pactl, so a value that is
// only remembered on the client side does not pass. Device ids are made from the daemon's own
// indexes with idOfIndex.
class PulseAudioTest : public ::testing::Test {
protected:
    // The connection's timings: the product's unless a case asks otherwise.
    virtual PulseConnection::Timings timings() const { return PulseConnection::Timings(); }

    void SetUp() override {
        daemon = std::make_unique<PulseDaemon>();
        // A skip in SetUp keeps the test body from running, but TearDown still runs; its resets do
        // nothing on the pointers that were never filled.
        if (!daemon->ok()) GTEST_SKIP() << "no private PulseAudio daemon could start here: " << daemon->error();
        const long sinkIndex = daemon->indexOf("sinks", "zvtest");
        const long monitorIndex = daemon->indexOf("sources", "zvtest.monitor");
        // A negative index means the name was not found. It has to be caught before the casts
        // below, where -1 would turn into 4294967295 and look like a real index.
        ASSERT_GE(sinkIndex, 0);
        ASSERT_GE(monitorIndex, 0);
        sink = PulseSystemAudio::idOfIndex(static_cast<uint32_t>(sinkIndex));
        monitor = PulseSystemAudio::idOfIndex(static_cast<uint32_t>(monitorIndex));
        // The mixer shares this object with the fixture, so tests can call it directly, or stop
        // it, while the mixer is using it.
        audio = std::make_shared<PulseSystemAudio>(daemon->server(), timings());
        mixer = std::make_unique<ZvAudioMixerManagerMac>(audio);
    }

    // A frozen server leaves every wait to its time-out; it answers every call after the thaw.
    void frozenServerTimesOutAndIsUsedAgainOnceItAnswers() {
        // The bound is read from timings(), so one body serves both the shortened and the real
        // time-out.
        const long long timeout = timings().requestTimeout.count();
        // The speaker is opened before the freeze, because opening needs answers from the server.
        ASSERT_EQ(mixer->OpenSpeaker(sink), 0);
        daemon->freeze();
        auto start = Clock::now();
        uint32_t volume = 7;
        EXPECT_EQ(mixer->SpeakerVolume(volume), -1);
        const long long waited = msSince(start);
        // The lower bound proves that the call really waited, with 50 ms allowed for timer slack;
        // the upper one leaves room for two waits. At a 2000 ms time-out that means at least 1950
        // ms and less than 4500 ms, before the 500 is scaled for slow machines.
        EXPECT_GE(waited, timeout - 50);
        EXPECT_LT(waited, 2 * timeout + zvtest::scaledMs(500));
        // The device lists answer within the bound too (at once during the quiet time after it).
        start = Clock::now();
        std::vector<zuva::AudioDeviceId> devices;
        // Any failure will do here: the call may time out by itself or be turned away during the
        // quiet time.
        EXPECT_NE(audio->listDevices(AudioScope::Output, devices), zuva::kAudioOk);
        EXPECT_LT(msSince(start), timeout + zvtest::scaledMs(500));
        daemon->thaw();
        // The first calls after the thaw may still fail, so this one is repeated for up to 10 s.
        // Once it has succeeded the connection is working again, and the list below must answer at
        // the first try.
        EXPECT_TRUE(zvtest::waitFor([&] { return mixer->SpeakerVolume(volume) == 0; }, zvtest::milliseconds(10000)));
        EXPECT_EQ(audio->listDevices(AudioScope::Output, devices), zuva::kAudioOk);
    }

    // The reverse of SetUp: the mixer uses the audio object, and the audio object uses the
    // daemon's server, so the daemon goes last.
    void TearDown() override {
        mixer.reset();
        audio.reset();
        daemon.reset();
    }

    // What pactl says, e.g. pactl("get-sink-volume", "zvtest").
    std::string pactl(const std::string& command, const std::string& name) const {
        std::string output;
        // EXPECT is used because a fatal gtest assertion cannot stand in a function that returns a
        // value.
        EXPECT_EQ(daemon->pactl({command, name}, output), 0) << command;
        return output;
    }

    std::unique_ptr<PulseDaemon> daemon;
    zuva::AudioDeviceId sink = 0;
    zuva::AudioDeviceId monitor = 0;
    std::shared_ptr<PulseSystemAudio> audio;
    std::unique_ptr<ZvAudioMixerManagerMac> mixer;
};

// Each write is checked twice, with pactl as an independent witness and by reading it back through
// the mixer, so an error made the same way in both directions would still show.
TEST_F(PulseAudioTest, SinkVolumeAndMuteThroughTheMixer) {
    ASSERT_EQ(mixer->OpenSpeaker(sink), 0);
    EXPECT_EQ(mixer->SetSpeakerVolume(50), 0);
    // The space before the number keeps a text such as "150%" from matching.
    EXPECT_NE(pactl("get-sink-volume", "zvtest").find(" 50% "), std::string::npos);
    uint32_t volume = 0;
    EXPECT_EQ(mixer->SpeakerVolume(volume), 0);
    EXPECT_EQ(volume, 50u);

    EXPECT_EQ(mixer->SetSpeakerMute(true), 0);
    EXPECT_NE(pactl("get-sink-mute", "zvtest").find("Mute: yes"), std::string::npos);
    bool muted = false;
    EXPECT_EQ(mixer->SpeakerMute(muted), 0);
    EXPECT_TRUE(muted);
    EXPECT_EQ(mixer->SetSpeakerMute(false), 0);
    EXPECT_NE(pactl("get-sink-mute", "zvtest").find("Mute: no"), std::string::npos);

    bool available = false;
    EXPECT_EQ(mixer->SpeakerVolumeIsAvailable(available), 0);
    EXPECT_TRUE(available);
    EXPECT_EQ(mixer->StereoPlayoutIsAvailable(available), 0);
    EXPECT_TRUE(available);
}

// The null sink's monitor is a source, so it can stand in for a microphone without any hardware
// and takes the input side through the same checks.
TEST_F(PulseAudioTest, MonitorSourceVolumeAndMuteThroughTheMixer) {
    ASSERT_EQ(mixer->OpenMicrophone(monitor), 0);
    EXPECT_EQ(mixer->SetMicrophoneVolume(35), 0);
    EXPECT_NE(pactl("get-source-volume", "zvtest.monitor").find(" 35% "), std::string::npos);
    uint32_t volume = 0;
    EXPECT_EQ(mixer->MicrophoneVolume(volume), 0);
    EXPECT_EQ(volume, 35u);

    EXPECT_EQ(mixer->SetMicrophoneMute(true), 0);
    EXPECT_NE(pactl("get-source-mute", "zvtest.monitor").find("Mute: yes"), std::string::npos);
    bool muted = false;
    EXPECT_EQ(mixer->MicrophoneMute(muted), 0);
    EXPECT_TRUE(muted);
}

// Elements 1 and 2 are the channels and element 0 is the master, which PulseAudio does not store
// as a value of its own. Its reading is the loudest channel, and writing it scales the channels
// together.
TEST_F(PulseAudioTest, MasterIsTheLoudestChannelAndKeepsTheBalance) {
    std::string ignored;
    ASSERT_EQ(daemon->pactl({"set-sink-volume", "zvtest", "20%", "40%"}, ignored), 0);
    float scalar = 0;
    EXPECT_EQ(audio->getVolume(sink, AudioScope::Output, 1, scalar), zuva::kAudioOk);
    EXPECT_NEAR(scalar, 0.2f, 0.001f);
    EXPECT_EQ(audio->getVolume(sink, AudioScope::Output, 2, scalar), zuva::kAudioOk);
    EXPECT_NEAR(scalar, 0.4f, 0.001f);
    // The sink has two channels, so there is no element 3. Mute belongs to the whole sink, so a
    // single channel has none.
    EXPECT_FALSE(audio->hasProperty(sink, {AudioProperty::Volume, AudioScope::Output, 3}));
    EXPECT_FALSE(audio->hasProperty(sink, {AudioProperty::Mute, AudioScope::Output, 1}));
    int32_t owner = 0;
    EXPECT_EQ(audio->getOwner(sink, AudioScope::Output, owner), zuva::kAudioOk);
    // An owner of -1 means that no process holds the device.
    EXPECT_EQ(owner, -1);

    ASSERT_EQ(mixer->OpenSpeaker(sink), 0);
    uint32_t volume = 0;
    EXPECT_EQ(mixer->SpeakerVolume(volume), 0);
    EXPECT_EQ(volume, 40u);
    // The master goes from 40 to 80, a factor of 2, so the channels go from 20 and 40 to 40 and
    // 80. Writing 80 to both would lose the balance, and the search for 40% would fail.
    EXPECT_EQ(mixer->SetSpeakerVolume(80), 0);
    const std::string shown = pactl("get-sink-volume", "zvtest");
    EXPECT_NE(shown.find(" 40% "), std::string::npos) << shown;
    EXPECT_NE(shown.find(" 80% "), std::string::npos) << shown;
}

TEST_F(PulseAudioTest, UnknownDeviceFailsToOpen) {
    // Forty past the sink's id is far beyond the few devices this private daemon has.
    EXPECT_EQ(mixer->OpenSpeaker(sink + 40), -1);
    EXPECT_FALSE(audio->hasProperty(sink + 40, {AudioProperty::Volume, AudioScope::Output}));
    float scalar = 0;
    EXPECT_EQ(audio->getVolume(sink + 40, AudioScope::Output, 0, scalar), zuva::kAudioNoDevice);
    // A sink's index names no source.
    EXPECT_EQ(audio->getVolume(sink, AudioScope::Input, 0, scalar) == zuva::kAudioOk, sink == monitor);
}

// Unlike a frozen server, a killed one closes its connection, so there is nothing to wait for. The
// read and the write must both fail within less than two full time-outs together.
TEST_F(PulseAudioTest, VanishedServerGivesMinusOneAtOnce) {
    ASSERT_EQ(mixer->OpenSpeaker(sink), 0);
    daemon->kill();
    const auto start = Clock::now();
    uint32_t volume = 7;
    EXPECT_EQ(mixer->SpeakerVolume(volume), -1);
    EXPECT_EQ(mixer->SetSpeakerVolume(20), -1);
    // A failed read leaves the caller's variable alone, so it still holds the 7 it started with.
    EXPECT_EQ(volume, 7u);
    EXPECT_LT(msSince(start), 2 * PulseConnection::kRequestTimeout.count());
}

// A server that keeps its socket but answers nothing (SIGSTOP), at short time-outs.
class PulseAudioShortWaitTest : public PulseAudioTest {
protected:
    // SetUp calls this after construction, so the override already applies when the connection is
    // made. Both waits are 250 ms, stretched by scaledMs on slow machines.
    PulseConnection::Timings timings() const override {
        return {zvtest::milliseconds(zvtest::scaledMs(250)), zvtest::milliseconds(zvtest::scaledMs(250))};
    }
};

TEST_F(PulseAudioShortWaitTest, FrozenServerTimesOutAndIsUsedAgainOnceItAnswers) {
    frozenServerTimesOutAndIsUsedAgainOnceItAnswers();
}

// Nothing is added to the fixture, so the default timings apply; the long run only gets a suite
// name of its own, which a gtest filter can pick or leave out.
class PulseAudioRealtime : public PulseAudioTest {};

// At the real time-out (2 s).
TEST_F(PulseAudioRealtime, FrozenServerTimesOutAndIsUsedAgainOnceItAnswers) {
    frozenServerTimesOutAndIsUsedAgainOnceItAnswers();
}

// At the real time-out a stop ends the wait at once, and nothing waits after it.
TEST_F(PulseAudioTest, StopEndsAWaitForAFrozenServerAtOnce) {
    ASSERT_EQ(mixer->OpenSpeaker(sink), 0);
    daemon->freeze();
    const auto start = Clock::now();
    std::atomic<bool> asking{false};
    // A plain variable is enough: the other thread writes it and this one reads it only after
    // join.
    zuva::AudioStatus status = zuva::kAudioOk;
    std::thread caller([&] {
        std::vector<zuva::AudioDeviceId> devices;
        asking = true;
        status = audio->listDevices(AudioScope::Output, devices);
    });
    // The flag is raised just before the call, so the stop may arrive before or during the wait.
    // Both must end the same way, with a failure and without running out the time-out.
    ASSERT_TRUE(zvtest::waitFor([&] { return asking.load(); }));
    audio->stop();
    caller.join();
    EXPECT_NE(status, zuva::kAudioOk);
    // Half of the real 2 s time-out: a wait that ran its full length could not pass.
    EXPECT_LT(msSince(start), PulseConnection::kRequestTimeout.count() / 2);
    // The server could answer again from here, yet the next read must still fail at once. A stop
    // is final for this audio object, not a pause.
    daemon->thaw();
    uint32_t volume = 7;
    EXPECT_EQ(mixer->SpeakerVolume(volume), -1);
    EXPECT_LT(msSince(start), PulseConnection::kRequestTimeout.count() / 2);
}

// The cast tells which kind was chosen. A server that answers gives the PulseAudio kind; a socket
// path with nothing behind it gives some other kind.
TEST_F(PulseAudioTest, ProcessChoiceTakesAnAnsweringServer) {
    EXPECT_TRUE(std::dynamic_pointer_cast<PulseSystemAudio>(zuva::chooseSystemAudio(daemon->server())));
    EXPECT_FALSE(std::dynamic_pointer_cast<PulseSystemAudio>(zuva::chooseSystemAudio("unix:/nonexistent/native")));
}

}  // namespace

namespace {

// Two sinks, each with its own monitor source, so that lists have an order and the default can be
// moved. No mixer is needed here.
class PulseDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        daemon = std::make_unique<PulseDaemon>(std::vector<std::string>{"zvfirst", "zvsecond"});
        if (!daemon->ok()) GTEST_SKIP() << "no private PulseAudio daemon could start here: " << daemon->error();
        audio = std::make_shared<PulseSystemAudio>(daemon->server());
    }
    zuva::AudioDeviceId idOf(const std::string& kind, const std::string& name) const {
        const long index = daemon->indexOf(kind, name);
        // A name that is not found fails the test here, with the name in the message, though the
        // function still has to return an id.
        EXPECT_GE(index, 0) << name;
        return PulseSystemAudio::idOfIndex(static_cast<uint32_t>(index));
    }

    // Declared before the audio object so that it is destroyed after it; this fixture relies on
    // member order where the other one has a TearDown.
    std::unique_ptr<PulseDaemon> daemon;
    std::shared_ptr<PulseSystemAudio> audio;
};

}  // namespace

TEST_F(PulseDirectoryTest, ListsUniqueIdsAndDefaultsAsPactlSeesThem) {
    std::vector<zuva::AudioDeviceId> sinks, sources;
    ASSERT_EQ(audio->listDevices(AudioScope::Output, sinks), zuva::kAudioOk);
    ASSERT_EQ(audio->listDevices(AudioScope::Input, sources), zuva::kAudioOk);
    // The sinks are expected in the order in which they were named to the daemon.
    EXPECT_EQ(sinks, (std::vector<zuva::AudioDeviceId>{idOf("sinks", "zvfirst"), idOf("sinks", "zvsecond")}));
    ASSERT_EQ(sources.size(), 2u);  // the two monitors
    std::string name;
    ASSERT_EQ(audio->getUniqueId(sources[1], AudioScope::Input, name), zuva::kAudioOk);
    EXPECT_EQ(name, "zvsecond.monitor");
    // Id 0 names no device. PulseAudio counts its own indexes from 0, so an index has to go
    // through idOfIndex before it is used as an id.
    EXPECT_EQ(audio->getUniqueId(0, AudioScope::Input, name), zuva::kAudioNoDevice);

    // The output default is set here and read with pactl, then the input default is set with pactl
    // and read here. The second half would expose an answer remembered from before the change.
    ASSERT_EQ(audio->setDefaultDevice(AudioScope::Output, idOf("sinks", "zvsecond")), zuva::kAudioOk);
    std::string output;
    ASSERT_EQ(daemon->pactl({"get-default-sink"}, output), 0);
    // pactl ends its answer with a newline, which is part of the compared text.
    EXPECT_EQ(output, "zvsecond\n");
    zuva::AudioDeviceId device = 0;
    ASSERT_EQ(audio->getDefaultDevice(AudioScope::Output, device), zuva::kAudioOk);
    EXPECT_EQ(device, idOf("sinks", "zvsecond"));

    ASSERT_EQ(daemon->pactl({"set-default-source", "zvfirst.monitor"}, output), 0);
    ASSERT_EQ(audio->getDefaultDevice(AudioScope::Input, device), zuva::kAudioOk);
    EXPECT_EQ(device, idOf("sources", "zvfirst.monitor"));
}
