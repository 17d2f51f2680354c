// The relay of engine, device and network events: the microphone level checks, audio device
// errors, devices plugged and unplugged, default device changes, network notices and the move to
// re-fetched servers. Engine events come through the engine's test control, device notices through
// the device watcher.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "Sdk/utils/zuvalog.h"
#include "avetestcontrol.h"
#include "playfixture.h"
#include "private/zvhotplug.h"

namespace zvtest {
namespace {

using zuva::ZvMediaSdkPrivate;

// Each case feeds one input in at the engine's observer, at the hot plug singleton or straight on
// d, then reads up to three records of the outcome: the listener's text lines, the captured events
// and the journal of engine calls. Journal counts are compared with a count taken earlier in the
// case, so calls made before that do not matter.
class MediaSdkRelayTest : public MediaSdkPlayTest {
protected:
    // The assertion ends only this helper: after a failed delivery the remaining levels are
    // skipped, but the calling case runs on and is marked as failed.
    static void fireLevels(unsigned level, int times) {
        for (int i = 0; i < times; ++i) {
            ASSERT_TRUE(avetest::fireObserverEvent([level](AveObserver& o) { o.OutAveLocalVolumeLevel(level); }));
        }
    }
    // The engine's observer has no device error event: the bridge's listener slot is called as the
    // bridge would.
    void fireDeviceError(int code) { d->AudioDeviceError(code); }
    static size_t calls(const char* name) { return avetest::journalOf(name).size(); }
    // An own publish the room confirmed.
    std::string published(const zuva::ZvMediaProfile& profile) {
        // The wait is an expectation, not an assertion, so the id is returned even when no
        // confirmation came, and the listener's text in the failure shows what did.
        const std::string id = sdk->startPublish(profile);
        EXPECT_TRUE(listener.waitContains("onStreamResult(" + id + ",1,,0)", mediaLimit())) << listener.text();
        return id;
    }
};

TEST_F(MediaSdkRelayTest, TwoHundredSilentLevelsGiveOneEventAndRaiseTheMicrophoneOnce) {
    captureEvents();
    fireLevels(0, 199);
    // Lets queued tasks finish first; a count of zero taken while work is still pending would
    // prove nothing.
    drain();
    EXPECT_EQ(eventCount(ZvMediaSdkPrivate::kSilentMicEvent), 0u);
    // Brings the unbroken run to 400 levels: the 200th gives the event, and the 200 after it must
    // not give a second one.
    fireLevels(0, 201);
    eventOf(ZvMediaSdkPrivate::kSilentMicEvent);
    EXPECT_EQ(eventCount(ZvMediaSdkPrivate::kSilentMicEvent), 1u);
    EXPECT_TRUE(waitFor([&] { return listener.logLinesContaining("raise microphone volume").size() == 1; }));
    // A new run of silence is recorded again, but the volume is raised once per process.
    fireLevels(5, 1);
    // The single level of 5 ended the old run, so the count starts again and exactly 200 silent
    // levels are enough for the second event.
    fireLevels(0, 200);
    eventOf(ZvMediaSdkPrivate::kSilentMicEvent, 2);
    drain();
    EXPECT_EQ(listener.logLinesContaining("raise microphone volume").size(), 1u);
}

// A capture that reports one level over and over is stuck: every publish's microphone is reset
// (the exact run lengths are the check's own test).
TEST_F(MediaSdkRelayTest, ARepeatedLevelIsAStuckMicrophoneThatResetsEveryPublishUnlessMuted) {
    captureEvents();
    // Taken before the publishes start; the reset of both must later add at least two stops to it.
    const size_t before = calls("AveStopAudioSend");
    published(cameraProfile());
    // An audio publish beside the camera one, so that the case can tell a reset of every
    // microphone from a reset of the first one found.
    published(cameraProfile(zuva::MediaType_Audio));
    // The tone microphone's own reports, which swing, may break a run: it is fired again then.
    for (int run = 0; run < 5 && eventCount(ZvMediaSdkPrivate::kStuckMicEvent) == 0; ++run) {
        fireLevels(8, 60);
        drain();
    }
    // Resetting a microphone stops its audio send, so two publishes give two stops. This is a
    // minimum, not an exact count.
    EXPECT_TRUE(waitFor([&] { return calls("AveStopAudioSend") >= before + 2; }, mediaLimit()));
    const Json::Value event = eventOf(ZvMediaSdkPrivate::kStuckMicEvent, 1, mediaLimit());
    EXPECT_EQ(event["level"].asInt(), 8);
    EXPECT_TRUE(event.isMember("volume"));

    sdk->setMicMute("0_0", true, false);
    // One event through the engine's queue: the tone's reports queued before the mute are delivered.
    fireLevels(8, 1);
    const size_t eventsWhenMuted = eventCount(ZvMediaSdkPrivate::kStuckMicEvent);
    // The same level as before, but twice the 60 of one round, so a check that ignored the mute
    // would have a long run to find.
    fireLevels(8, 120);
    drain();
    EXPECT_EQ(eventCount(ZvMediaSdkPrivate::kStuckMicEvent), eventsWhenMuted);
}

// The mute is not tied to the id it names: 9_9 belongs to no publish of this case, yet muting it
// holds back the PCM and unmuting it lets the PCM through again.
TEST_F(MediaSdkRelayTest, MutedMicrophoneWithholdsLocalPcmEvenForAnUnknownId) {
    auto pcm = [] {
        // Static, because the observer lambda captures nothing and could not use an ordinary local
        // array.
        static unsigned char samples[320] = {};
        ASSERT_TRUE(avetest::fireObserverEvent([](AveObserver& o) { o.OutAveLocalPcm(samples, 320, 16000, 1); }));
    };
    pcm();
    // Read without a wait: the case counts on the buffer having been delivered by the time
    // fireObserverEvent returns.
    EXPECT_EQ(listener.localPcm.load(), 1);
    sdk->setMicMute("9_9", true, false);
    pcm();
    EXPECT_EQ(listener.localPcm.load(), 1);
    sdk->setMicMute("9_9", false, false);
    pcm();
    EXPECT_EQ(listener.localPcm.load(), 2);
}

// The first error is answered with a reset and recorded with error false. The second is passed on
// to the listener and recorded with error true, and resets nothing more.
TEST_F(MediaSdkRelayTest, ASpeakerErrorResetsEveryAudioPlayFirstAndIsReportedAfter) {
    captureEvents();
    play(bobPublishes(1001, 1002));
    const size_t before = calls("AveStopAudioReceive");
    fireDeviceError(ZvMediaSdkPrivate::kSpeakerDeviceError);
    // There is one play, so its reset adds exactly one stop. Waiting for it here also keeps the
    // second error from arriving before the first has been dealt with.
    EXPECT_TRUE(waitFor([&] { return calls("AveStopAudioReceive") == before + 1; }, mediaLimit()));
    EXPECT_FALSE(eventOf(ZvMediaSdkPrivate::kAudioDeviceErrorEvent)["error"].asBool());
    fireDeviceError(ZvMediaSdkPrivate::kSpeakerDeviceError);
    EXPECT_TRUE(listener.waitContains("audioDeviceError(1)"));
    EXPECT_TRUE(eventOf(ZvMediaSdkPrivate::kAudioDeviceErrorEvent, 2)["error"].asBool());
    // A second reset would run as a task, so pending tasks must end before the count can show that
    // there was none.
    drain();
    EXPECT_EQ(calls("AveStopAudioReceive"), before + 1);
}

TEST_F(MediaSdkRelayTest, AMicrophoneErrorResetsEveryAudioPublishFirstAndIsReportedAfter) {
    published(cameraProfile());
    // Work left over from the publish ends before the count is taken, so that a stop of its own
    // could not be mistaken for the reset.
    drain();
    const size_t before = calls("AveStopAudioSend");
    fireDeviceError(ZvMediaSdkPrivate::kMicDeviceError);
    EXPECT_TRUE(waitFor([&] { return calls("AveStopAudioSend") == before + 1; }, mediaLimit()));
    fireDeviceError(ZvMediaSdkPrivate::kMicDeviceError);
    EXPECT_TRUE(listener.waitContains("audioDeviceError(0)"));
    // Other codes are not device errors.
    fireDeviceError(1);
    drain();
    // One line in total covers two rules: the first error, which was answered with a reset, is not
    // reported, and code 1 adds nothing.
    EXPECT_EQ(listener.starting("audioDeviceError(").size(), 1u);
}

TEST_F(MediaSdkRelayTest, TheMicrophoneInUseUnpluggedStopsItsPublishesAndPluggedBackIsTold) {
    captureEvents();
    published(cameraProfile());
    drain();
    const std::string mic = helper->getMicDevice();
    ASSERT_FALSE(mic.empty());
    const size_t before = calls("AveStopAudioSend");
    // The notice enters at the singleton, so no real device has to be unplugged; the name must be
    // that of the microphone in use for the publishes to stop.
    zuva::ZvHotPlug::getInstance()->updateAudioStatus(zuva::ZvHotPlug::kMicRemoved, mic);
    // The first number is the kind of device (1 microphone, 3 camera) and the second tells whether
    // it was plugged in (1) or removed (0). The event checked below carries the same pair as type
    // and insert.
    ASSERT_TRUE(listener.waitContains("mediaUseDeviceChanged(1,0," + mic + ")", mediaLimit())) << listener.text();
    EXPECT_TRUE(waitFor([&] { return calls("AveStopAudioSend") == before + 1; }, mediaLimit()));
    // Comparing the whole list also fixes the order: the general notice comes first, then the one
    // for a device in use, and each comes once.
    const std::vector<std::string> unplugged = listener.containing("," + mic + ")");
    EXPECT_EQ(unplugged, (std::vector<std::string>{"mediaDeviceChanged(1,0," + mic + ")",
                                                   "mediaUseDeviceChanged(1,0," + mic + ")"}));
    const Json::Value event = eventOf(ZvMediaSdkPrivate::kUseDeviceEvent);
    EXPECT_EQ(event["type"].asInt(), 1);
    EXPECT_FALSE(event["insert"].asBool());
    EXPECT_EQ(event["id"].asString(), mic);

    // The device was in use when it went, and its return is again told as that of a device in use,
    // so the name has to outlive the removal.
    zuva::ZvHotPlug::getInstance()->updateAudioStatus(zuva::ZvHotPlug::kDeviceAdded, mic);
    ASSERT_TRUE(listener.waitContains("mediaUseDeviceChanged(1,1," + mic + ")", mediaLimit())) << listener.text();
    EXPECT_TRUE(listener.contains("mediaDeviceChanged(1,1," + mic + ")"));
    EXPECT_TRUE(eventOf(ZvMediaSdkPrivate::kUseDeviceEvent, 2)["insert"].asBool());
}

TEST_F(MediaSdkRelayTest, ACameraNoticeMatchesByItsFirstTwentyFiveCharactersInLowerCase) {
    zuva::ZvMediaProfile profile = cameraProfile(zuva::MediaType_Video);
    zuva::ZvDeviceInfo camera = profile.cameraInfo();
    // The suffix makes the profile's id differ from the notice after the 25th character, where
    // differences must not matter.
    camera.setDeviceUuid(camera.deviceUuid() + "-usb-0000:00:14.0-port-3");
    profile.setCameraInfo(camera);
    published(profile);
    std::string notice = camera.deviceUuid().substr(0, 25);
    // Upper case here and a foreign tail below leave the notice equal to the camera's id only in
    // its first 25 characters, and only when case is ignored.
    std::transform(notice.begin(), notice.end(), notice.begin(), [](unsigned char c) { return std::toupper(c); });
    notice += "XYZWV";
    // substr returns less than 25 characters for a shorter id, so 25 + 5 = 30 proves that the
    // whole compared length was there.
    ASSERT_EQ(notice.size(), 30u);
    // A status of 1 is told as a removal, the 0 in the expected line. The line repeats the
    // notice's own spelling, not the id from the profile.
    zuva::ZvHotPlug::getInstance()->updateCameraStatus(1, notice);
    EXPECT_TRUE(listener.waitContains("mediaUseDeviceChanged(3,0," + notice + ")", mediaLimit())) << listener.text();
    // One character off within the first 25: not the camera in use.
    std::string other = notice;
    other[3] = 'Q';
    zuva::ZvHotPlug::getInstance()->updateCameraStatus(1, other);
    // The matching notice goes last and serves as a marker: once its second line is there, the
    // other notice before it has had its turn, and the missing line means that it was ignored.
    zuva::ZvHotPlug::getInstance()->updateCameraStatus(1, notice);
    ASSERT_TRUE(waitFor([&] { return listener.containing("mediaUseDeviceChanged(3,0,").size() == 2; }, mediaLimit()));
    EXPECT_FALSE(listener.contains(other));
}

TEST_F(MediaSdkRelayTest, ANewDefaultSpeakerMovesEveryAudioPlay) {
    captureEvents();
    play(bobPublishes(1001, 1002));
    const size_t receives = calls("AveStartAudioReceive");
    zuva::ZvHotPlug::getInstance()->updateAudioStatus(zuva::ZvHotPlug::kDefaultOutputChanged, "");
    ASSERT_TRUE(listener.waitContains("mediaAudioDefaultChanged(2)", mediaLimit())) << listener.text();
    // One play is running, so moving it to the new speaker starts audio receive exactly once more.
    EXPECT_TRUE(waitFor([&] { return calls("AveStartAudioReceive") == receives + 1; }, mediaLimit()));
    const Json::Value event = eventOf(ZvMediaSdkPrivate::kDefaultDeviceEvent);
    EXPECT_EQ(event["type"].asInt(), 2);
    // The event names the speaker that heads the sound list, which is where the default one is
    // expected.
    EXPECT_EQ(event["name"].asString(), zuva::ZvMediaSdk::getSoundList().front().deviceName());

    zuva::ZvHotPlug::getInstance()->updateAudioStatus(zuva::ZvHotPlug::kDefaultInputChanged, "");
    EXPECT_TRUE(listener.waitContains("mediaAudioDefaultChanged(1)", mediaLimit()));
}

// Repeated losses are each reported, but a connect while already connected is dropped. Two of each
// therefore give two down notices, one up notice and three events.
TEST_F(MediaSdkRelayTest, NetworkDownIsToldEveryTimeAndNetworkBackOnce) {
    captureEvents();
    d->networkDisconnect();
    d->networkDisconnect();
    EXPECT_FALSE(sdk->isNetworkConnected());
    EXPECT_FALSE(helper->isNetworkConnected());
    ASSERT_TRUE(listener.waitCount("networkChanged(0)", 2));
    eventOf(ZvMediaSdkPrivate::kNetworkEvent, 2);
    d->networkConnect();
    d->networkConnect();
    EXPECT_TRUE(sdk->isNetworkConnected());
    EXPECT_TRUE(helper->isNetworkConnected());
    ASSERT_TRUE(listener.waitCount("networkChanged(1)", 1));
    // The third event is the first connect, after the two disconnects.
    EXPECT_EQ(eventOf(ZvMediaSdkPrivate::kNetworkEvent, 3)["connect"].asInt(), 1);
    EXPECT_EQ(eventCount(ZvMediaSdkPrivate::kNetworkEvent), 3u);
    EXPECT_EQ(listener.count("networkChanged(1)"), 1u);
}

TEST_F(MediaSdkRelayTest, AfterAServerRefetchEveryPublishAndPlayMoves) {
    published(cameraProfile());
    play(bobPublishes(1001, 1002));
    const size_t republishes = calls("AveRePublish");
    const size_t replays = calls("AveRePlay");
    // Called directly, as if the new server list had just arrived. Both the publish and the play
    // must be running by now, since each has to show up in the journal as moved.
    d->reGetFinished();
    EXPECT_TRUE(
        waitFor([&] { return calls("AveRePublish") > republishes && calls("AveRePlay") > replays; }, mediaLimit()));
}

TEST_F(MediaSdkRelayTest, EngineReportsReachTheListeners) {
    captureEvents();
    ASSERT_TRUE(avetest::fireObserverEvent([](AveObserver& o) { o.OutAveBandwidth(300, 400); }));
    ASSERT_TRUE(avetest::fireObserverEvent([](AveObserver& o) {
        char text[] = "alarm text";
        // The 10 is the length of the text without its terminating zero.
        o.OutAveAlarmLog(-1, 7001, text, 10);
    }));
    EXPECT_TRUE(listener.waitContains("mediaBandwidth(300,400)"));
    EXPECT_TRUE(listener.waitContains("mediaAlarmLog(-1,7001,alarm text)"));
    drain();
    // The bandwidth goes two ways, to the listener and into the statistics; the report is taken
    // after the drain so that the sample is in it.
    const Json::Value report = parseJson(d->statisticsForTest().takeReport());
    EXPECT_EQ(report["band"][0]["upload"].asInt(), 300);
    EXPECT_EQ(report["band"][0]["down"].asInt(), 400);
    EXPECT_TRUE(waitFor(
        [&] {
            // The upload is repeated on every round, because the alarm's record may not have been
            // in the log yet when an earlier upload ran.
            zuva::ZuvaLog::getInstance()->uploadAllLog();
            return events->waitForRecordOf(7001, milliseconds(100));
        },
        mediaLimit()));
}

}  // namespace
}  // namespace zvtest
