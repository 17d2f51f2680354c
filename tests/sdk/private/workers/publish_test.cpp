// The publish worker: set-up, outcomes, the stream description, external frames and reconnects.

#include <gtest/gtest.h>

#include <set>

#include "Sdk/utils/jsonutil.h"
#include "Sdk/utils/zvsysteminfo.h"
#include "avesdk.h"
#include "private/zvmediadescription.h"
#include "private/zvplaythread.h"
#include "private/zvpublishthread.h"
#include "workerfixture.h"

using zuva::ZvPlayThread;
using zuva::ZvPublishThread;
using namespace zvtest;

namespace {

// Runs a publish worker, and in some tests a play worker, against the engine and servers on
// loopback addresses. The outcome is read from three records: the reports reaching the media
// callbacks, the journal of engine calls and the media log. A typical test starts a worker with
// publish(), waits in expectUp() for the success report, disturbs the stream with an observer
// event, and calls stopAndWait() before counting. The moment of a refusal matters: set before
// publish() it hits the set-up, set after expectUp() it hits only the move to another server.
class PublishTest : public StreamWorkerTest {
protected:
    // The callback goes in before startPublish(), so even the earliest report is recorded. The
    // caller owns the worker and has to stop it.
    std::unique_ptr<ZvPublishThread> publish(const zuva::ZvMediaProfile& profile,
                                             const zuva::ZvStreamTimings& timings = zuva::ZvStreamTimings()) {
        auto worker = std::make_unique<ZvPublishThread>(timings);
        worker->setMediaCallback(&publishReceiver);
        worker->startPublish(profile);
        return worker;
    }
    std::unique_ptr<ZvPlayThread> play(const zuva::ZvMediaProfile& profile) {
        auto worker = std::make_unique<ZvPlayThread>();
        worker->setMediaCallback(&playReceiver);
        worker->startPlay(profile);
        return worker;
    }
    // ASSERT macros leave only this helper, not the test that called it, so callers wrap the call
    // in ASSERT_NO_FATAL_FAILURE to end the test as well.
    void expectUp(const std::unique_ptr<ZvPublishThread>& worker) {
        ASSERT_TRUE(publishReceiver.waitContains("mediaSuccess(" + publishId() + ")", streamLimit()))
            << publishReceiver.text();
        ASSERT_TRUE(worker->isRunning());
    }
    // Comparing whole sets makes an unexpected extra key fail just as a missing one does, whatever
    // order the names come in.
    static std::set<std::string> keysOf(const Json::Value& object) {
        const auto names = object.getMemberNames();
        return {names.begin(), names.end()};
    }
    // The body is shared by a test with short periods and one with the default periods; it takes
    // the timings so that its lower bound follows them.
    void everyHostRefusingTheMoveReportsEachFetchesTheListsAndStartsOver(const zuva::ZvStreamTimings& timings);
    void refuseEverywhere(int hosts) {
        for (int host = 1; host <= hosts; ++host) avetest::refusePublishOnHost("127.0.0." + std::to_string(host), true);
    }
};

using PublishEmptyListTest = EmptyListWorkerTest;

}  // namespace

TEST(MediaDescriptionTest, AudioModesOfTheCodecsAndTheFallbackWithALogLine) {
    MediaLogCapture lines;
    struct Case {
        int codec, mode;
    };
    for (const Case& c : {Case{1, 24}, Case{2, 15}, Case{3, 13}, Case{4, 17}, Case{5, 16}}) {
        EXPECT_EQ(zuva::ZvMediaDescription::audioMode(c.codec), c.mode) << c.codec;
    }
    // The five known codecs must stay silent, which is why this stands before the unknown ones are
    // tried.
    EXPECT_EQ(lines.size(), 0u);
    // 0 and 6 lie just outside the known range of 1 to 5. The fallback of 15 equals the mode of
    // codec 2, so only the log line tells a fallback from a match; three codecs give three lines.
    for (int codec : {0, 6, -1}) EXPECT_EQ(zuva::ZvMediaDescription::audioMode(codec), 15) << codec;
    EXPECT_EQ(lines.containing("has no engine mode").size(), 3u);
}

TEST_F(PublishTest, PublishAndPlayBackInOneProcess) {
    captureEvents();
    EXPECT_EQ(zuva::ZvMediaDescription::signallingKey(), "zuva");
    // The key is set before the publish because the media JSON is handed over when the stream
    // starts. Its unusual text makes it easy to search for in the log afterwards.
    zuva::ZvMediaDescription::setSignallingKey("quietkey");
    zuva::ZvMediaProfile profile = publishProfile();
    profile.setMicInfo(helper->devices().getMicList().at(0));
    auto publisher = publish(profile);
    ASSERT_NO_FATAL_FAILURE(expectUp(publisher));
    auto player = play(playProfile());
    ASSERT_TRUE(playReceiver.waitContains("mediaSuccess(" + publishId() + ")", streamLimit())) << playReceiver.text();

    // Decoded frames of the camera's moving pattern.
    ASSERT_TRUE(playReceiver.waitFrames(publishId(), 3, streamLimit()));
    const RecordingMediaCallback::Frame first = playReceiver.latestFrame(publishId());
    EXPECT_EQ(first.width, 640);
    EXPECT_EQ(first.height, 360);
    // Full-size brightness plus two quarter-size colour planes take one and a half bytes per
    // pixel: 640 * 360 * 3 / 2 = 345600.
    EXPECT_EQ(first.length, 640 * 360 * 3 / 2);
    // Waits for two frames beyond those already counted; if the picture stood still, the
    // comparison of the data below would fail.
    ASSERT_TRUE(playReceiver.waitFrames(publishId(), playReceiver.frames(publishId()) + 2, streamLimit()));
    EXPECT_NE(playReceiver.latestFrame(publishId()).data, first.data);
    EXPECT_GT(publishReceiver.frames(publishId()), 0) << "local frames";

    // The stream description: its keys and types, compact and sorted, with the host in use.
    const std::string description = publisher->streamJson();
    const Json::Value stream = parseJson(description);
    // Parsing and writing again gives back the same text only if the original already had the
    // writer's key order and spacing.
    EXPECT_EQ(zuva::json::write(stream), description);
    EXPECT_EQ(keysOf(stream), (std::set<std::string>{"width",
                                                     "height",
                                                     "start_bitrate",
                                                     "max_bitrate",
                                                     "target_bitrate",
                                                     "min_bitrate",
                                                     "avg_bitrate",
                                                     "max_framerate",
                                                     "vid",
                                                     "aid",
                                                     "video_type",
                                                     "content_type",
                                                     "live",
                                                     "ip",
                                                     "server_group",
                                                     "video_codec_code",
                                                     "audio_codec_code",
                                                     "video_hide",
                                                     "has_video",
                                                     "has_audio"}));
    for (const char* key :
         {"width", "height", "start_bitrate", "max_bitrate", "target_bitrate", "min_bitrate", "avg_bitrate",
          "max_framerate", "video_type", "content_type", "video_codec_code", "audio_codec_code"}) {
        EXPECT_TRUE(stream[key].isInt()) << key;
    }
    for (const char* key : {"live", "video_hide", "has_video", "has_audio"}) EXPECT_TRUE(stream[key].isBool()) << key;
    EXPECT_EQ(stream["vid"].asUInt(), kPublishVid);
    EXPECT_EQ(stream["aid"].asUInt(), kPublishAid);
    EXPECT_EQ(stream["ip"].asString(), "127.0.0.1");
    EXPECT_EQ(publisher->getPublishIp(), "127.0.0.1");
    EXPECT_EQ(stream["server_group"].asString(), "zuva");
    EXPECT_EQ(stream["video_codec_code"].asInt(), 1);
    EXPECT_EQ(stream["width"].asInt(), 640);
    // The stream-up event has to carry the same object as streamJson(), so a key added to one has
    // to be added to the other.
    EXPECT_EQ(eventOf(ZvPublishThread::kStreamUpEvent), stream);

    // The media JSON the engine received.
    const std::vector<std::string> start = argumentsOf("AveStartPublishStream");
    // The checks in this program rely on argument positions: 1 is the media type, 6 the audio
    // mode, 11 the media JSON, 12 the server address and 13 the port. The size is asserted first
    // so that the indexing below stays in range.
    ASSERT_EQ(start.size(), 14u);
    EXPECT_EQ(start[13], std::to_string(mediaPort()));
    const Json::Value media = parseJson(start[11]);
    EXPECT_EQ(zuva::json::write(media), start[11]);
    EXPECT_EQ(keysOf(media),
              (std::set<std::string>{"user_id", "user_name", "room_id", "room_name", "role", "session_id", "live",
                                     "namespace", "client_type", "signalling_key", "signalling_address"}));
    EXPECT_TRUE(media["role"].isInt());
    EXPECT_TRUE(media["live"].isBool());
    EXPECT_EQ(media["signalling_address"].asString(), "");
    EXPECT_EQ(media["namespace"].asString(), "zuva");
    EXPECT_EQ(media["signalling_key"].asString(), "quietkey");
    zuva::ZvSystemInfo* system = zuva::ZvSystemInfo::instance();
    // The two names are joined without a separator.
    EXPECT_EQ(media["client_type"].asString(), system->getOs() + system->getSystemName());
    // The codec name is passed as it is; the audio mode of codec 2 is 15.
    EXPECT_EQ(argumentsOf("AveSetVideoSendCodec").at(9), "H264");
    EXPECT_EQ(start[6], "15");

    // The player ends first, so it is not still watching when the stream is withdrawn. Both waits
    // come before the counting, so the release calls are in the journal by then.
    player->stopAndWait();
    publisher->stopAndWait();
    EXPECT_EQ(callsOf("AveStopPublishStream").size(), 1u);
    // The engine receives the key in the media JSON, but no log line may show it. Searching after
    // both workers have ended takes in the lines written while stopping.
    for (const std::string& line : mediaLog.all()) EXPECT_EQ(line.find("quietkey"), std::string::npos) << line;
    EXPECT_EQ(publishReceiver.starting("mediaFailed").size(), 0u);
}

TEST_F(PublishTest, ExternalFramesUpToFullHdAreStoredAndThePulledOneReachesThePlayer) {
    // This worker is never started: storing a frame and reading its size back need no running
    // stream.
    ZvPublishThread idle;
    struct Case {
        int width, height;
        bool stored;
    };
    // Sized for 1921 by 1081, so the buffer is larger than each of the cases needs, the refused
    // ones included.
    std::vector<unsigned char> frame(static_cast<size_t>(1921) * 1081 * 3 / 2, 0);
    for (const Case& c : {Case{1920, 1080, true}, Case{1920, 1081, false}, Case{1921, 1080, false}}) {
        // The small frame sets a known state for each round. A refused frame must leave it alone:
        // after 1920x1081 the size still reads 320x180, although the width alone was within the
        // limit.
        idle.setYuvData(frame.data(), 320, 180);
        idle.setYuvData(frame.data(), c.width, c.height);
        EXPECT_EQ(idle.getWidth(), c.stored ? c.width : 320) << c.width << "x" << c.height;
        EXPECT_EQ(idle.getHeight(), c.stored ? c.height : 180) << c.width << "x" << c.height;
    }

    zuva::ZvMediaProfile profile = publishProfile();
    profile.setVideoDataSource(zuva::VideoDataSource_External);
    profile.setMediaType(zuva::MediaType_Video);
    auto publisher = publish(profile);
    ASSERT_NO_FATAL_FAILURE(expectUp(publisher));
    // A flat grey picture of the profile's size.
    std::vector<unsigned char> grey(static_cast<size_t>(640) * 360 * 3 / 2, 128);
    // The first 640 * 360 = 230400 bytes are brightness and become 200; the colour bytes after
    // them stay at 128, which is neutral, hence grey.
    std::fill(grey.begin(), grey.begin() + 640 * 360, 200);
    // Only one picture is handed over although three frames are awaited, so the stored one has to
    // serve repeated pulls.
    publisher->setYuvData(grey.data(), 640, 360);
    auto player = play(playProfile(zuva::MediaType_Video));
    ASSERT_TRUE(playReceiver.waitFrames(publishId(), 3, streamLimit())) << playReceiver.text();
    const RecordingMediaCallback::Frame shown = playReceiver.latestFrame(publishId());
    ASSERT_EQ(shown.length, shown.width * shown.height * 3 / 2);
    // The index is the middle of the brightness plane: at 640 by 360 it is 180 * 640 + 320 =
    // 115520. It uses the size of the frame shown, whose length was asserted just before.
    const int centre = shown.data.at(static_cast<size_t>(shown.height / 2 * shown.width + shown.width / 2));
    // Lossy coding shifts the value a little, so 188 to 212 is accepted.
    EXPECT_NEAR(centre, 200, 12);
    player->stopAndWait();
    publisher->stopAndWait();
    EXPECT_EQ(callsOf("AveStopVideoFakeCapture").size(), 1u);
}

TEST_F(PublishTest, UnusableProfilesFailAfterTheDelayWithoutEngineCalls) {
    struct Case {
        const char* what;
        std::function<void(zuva::ZvMediaProfile&)> spoil;
    };
    // Each case spoils one field of an otherwise normal profile, so the failure can be put down to
    // that field.
    const std::vector<Case> cases = {
        {"width", [](zuva::ZvMediaProfile& p) { p.setVideoWidth(0); }},
        {"height", [](zuva::ZvMediaProfile& p) { p.setVideoHeight(0); }},
        {"frame rate", [](zuva::ZvMediaProfile& p) { p.setFps(0); }},
        {"maximum bit rate", [](zuva::ZvMediaProfile& p) { p.setMaxBitrate(-1); }},
    };
    for (const Case& c : cases) {
        // The stream id and message are the same in every round; a report left from the previous
        // case would satisfy the wait at once.
        publishReceiver.clear();
        zuva::ZvMediaProfile profile = publishProfile();
        profile.setCustomSize(true);
        c.spoil(profile);
        avetest::clearJournal();
        ASSERT_FALSE(profile.isValid()) << c.what;
        // The clock starts before the worker does, so the time measured can only be longer than
        // the worker's own delay, and the lower bound needs no allowance.
        const auto started = Clock::now();
        auto worker = publish(profile);
        ASSERT_TRUE(publishReceiver.waitContains("mediaFailed(" + publishId() + ",publish parame error,1007)"))
            << c.what << publishReceiver.text();
        EXPECT_GE(msSince(started), zuva::ZvStreamTimings::kInvalidProfileDelayMs) << c.what;
        worker->stopAndWait();
        // Not even the version query is made, unlike with an empty server list. Looking after the
        // stop also rules out a release call for a stream that was never opened.
        EXPECT_EQ(engineCalls(), std::vector<std::string>()) << c.what;
        EXPECT_EQ(publishReceiver.size(), 1u) << c.what;
    }
}

TEST_F(PublishEmptyListTest, EmptyListForThirtyPollsFailsWithOnlyTheVersionQuery) {
    const zuva::ZvMediaProfile profile = publishProfile();
    // Cleared once the profile is ready, so that engine calls made before the worker starts do not
    // disturb the exact comparison at the end.
    avetest::clearJournal();
    ZvPublishThread worker;
    worker.setMediaCallback(&publishReceiver);
    const auto started = Clock::now();
    worker.startPublish(profile);
    ASSERT_TRUE(publishReceiver.waitContains("mediaFailed(" + publishId() + ",connect server failed,1003)",
                                             milliseconds(scaledMs(10000))))
        << publishReceiver.text();
    // Only a lower bound: the worker must use up all its polls of the list before it gives up, but
    // a slow machine may take longer.
    EXPECT_GE(msSince(started), zuva::ZvStreamTimings::kListPolls * zuva::ZvStreamTimings::kListPollMs);
    worker.stopAndWait();
    EXPECT_EQ(engineCalls(), std::vector<std::string>{"AveGetSDKVersion"});
}

TEST_F(PublishTest, OfFourRefusingServersThreeAreTriedHalfASecondApart) {
    // The fourth server is what makes the limit visible; with three in the list, trying all of
    // them would look the same.
    zuva::ZvServerList four = relays();
    four.push_back(relay(4));
    helper->setPublishServerList(four);
    refuseEverywhere(4);
    auto worker = publish(publishProfile());
    ASSERT_TRUE(
        publishReceiver.waitContains("mediaFailed(" + publishId() + ",connect server failed,1003)", streamLimit()))
        << publishReceiver.text();
    worker->stopAndWait();
    const std::vector<avetest::JournalEntry> starts = avetest::journalOf("AveStartPublishStream");
    ASSERT_EQ(starts.size(), 3u);
    for (size_t i = 0; i < starts.size(); ++i)
        EXPECT_EQ(starts[i].arguments.at(12), "127.0.0." + std::to_string(i + 1));
    // Each refused attempt releases its engine stream before the worker is done, so stops match
    // starts.
    EXPECT_EQ(callsOf("AveStopPublishStream").size(), 3u);
    const std::vector<Clock::time_point> failures = mediaLog.timesOf("AveStartPublishStream failed.");
    ASSERT_EQ(failures.size(), 3u);
    for (size_t i = 1; i < failures.size(); ++i) {
        // Three failures give two gaps. The 5 ms allowance covers the difference between the
        // moment a line is logged and the moment the wait begins.
        EXPECT_GE(msBetween(failures[i - 1], failures[i]), zuva::ZvStreamTimings::kSetUpAttemptGapMs - 5);
    }
    // Single refusals show up in the log only; the callback gets one report, after the last
    // attempt.
    EXPECT_EQ(publishReceiver.size(), 1u) << publishReceiver.text();
}

TEST_F(PublishTest, AMicrophoneOrCameraTheEngineLacksFailsWithItsCode) {
    struct Case {
        const char* what;
        std::function<void(zuva::ZvMediaProfile&)> spoil;
        // Holds the message and the code as they appear in the report, so the microphone case
        // expects "mediaFailed(", the id, then ",please check mic,1002)".
        std::string outcome;
    };
    const std::vector<Case> cases = {
        {"microphone",
         [](zuva::ZvMediaProfile& p) {
             zuva::ZvDeviceInfo mic;
             mic.setDeviceIndex(7);
             mic.setDeviceUuid("no-such-microphone");
             p.setMicInfo(mic);
         },
         "please check mic,1002"},
        {"camera",
         [](zuva::ZvMediaProfile& p) {
             zuva::ZvDeviceInfo camera;
             camera.setDeviceIndex(7);
             p.setCameraInfo(camera);
         },
         "please check camera,1004"},
    };
    for (const Case& c : cases) {
        publishReceiver.clear();
        zuva::ZvMediaProfile profile = publishProfile();
        c.spoil(profile);
        auto worker = publish(profile);
        ASSERT_TRUE(publishReceiver.waitContains("mediaFailed(" + publishId() + "," + c.outcome + ")", streamLimit()))
            << c.what << publishReceiver.text();
        worker->stopAndWait();
        // The device error ends the publish as a single report, with no success before it and no
        // further failure after it.
        EXPECT_EQ(publishReceiver.size(), 1u) << c.what << publishReceiver.text();
    }
    // Each released its engine stream.
    EXPECT_EQ(callsOf("AveStopPublishStream").size(), 2u);
}

namespace {

// Stops the worker on its own thread the moment the server has taken the stream.
class StopWhenAccepted : public zuva::ZvMediaLogListener {
public:
    explicit StopWhenAccepted(ZvPublishThread& worker, Journal& lines) : worker(worker), lines(lines) {}
    // This runs on the worker's own thread, so it calls stop() and not stopAndWait(), which would
    // make the thread wait for itself.
    void mediaInfoLog(int, const std::string&, int, const std::string&, const std::string& message) override {
        lines.add(message);
        // rfind with position 0 tests for a prefix only, so text that has the phrase further along
        // does not trigger the stop.
        if (message.rfind("AveStartPublishStream success.", 0) == 0) worker.stop();
    }

private:
    ZvPublishThread& worker;
    Journal& lines;
};

}  // namespace

TEST_F(PublishTest, AStopAfterTheServerAcceptedReleasesAndReportsNothing) {
    ZvPublishThread worker;
    Journal lines;
    StopWhenAccepted stopper(worker, lines);
    // The listener has to be in place before startPublish(), or the line it waits for could pass
    // unseen. Until it is replaced again, log lines go to this journal and not to mediaLog.
    zuva::ZvMediaLog::getInstance()->setCallback(&stopper);
    worker.setMediaCallback(&publishReceiver);
    worker.startPublish(publishProfile());
    ASSERT_TRUE(waitFor([&] { return !worker.isRunning(); }, streamLimit()));
    // The usual listener returns here, because stopper is a local and later log lines must not
    // reach it once it is gone.
    zuva::ZvMediaLog::getInstance()->setCallback(&mediaLog);
    worker.stopAndWait();
    EXPECT_TRUE(lines.contains("publish success., but quit")) << lines.text();
    EXPECT_EQ(callsOf("AveStopPublishStream").size(), 1u);
    // The server had accepted, but the stop came first, so neither a success nor a failure may be
    // reported.
    EXPECT_EQ(publishReceiver.size(), 0u) << publishReceiver.text();
}

TEST_F(PublishTest, ADisconnectOfOtherIdsChangesNothingAMatchingOneMovesTheStream) {
    auto worker = publish(publishProfile());
    ASSERT_NO_FATAL_FAILURE(expectUp(worker));
    // The move goes to the first server of the list now in use.
    helper->setPublishServerList({relay(2), relay(1)});
    // Both ids must match. The first event has the right video id only, the second the right audio
    // id only, the third neither.
    fire([](AveObserver& o) { o.OnAvePublishDisconnetEvent(1, kPublishVid, 999); });
    fire([](AveObserver& o) { o.OnAvePublishDisconnetEvent(1, 999, kPublishAid); });
    fire([](AveObserver& o) { o.OnAvePublishDisconnetEvent(1, 5, 6); });
    fire([](AveObserver& o) { o.OnAvePublishDisconnetEvent(1, kPublishVid, kPublishAid); });
    const std::string id = publishId();
    ASSERT_TRUE(publishReceiver.waitContains("mediaReconnect(", streamLimit())) << publishReceiver.text();
    const std::vector<std::string> reports = publishReceiver.all();
    // Success, note, disconnect and reconnect make four; a reaction to one of the three foreign
    // events would add to them.
    ASSERT_EQ(reports.size(), 4u) << publishReceiver.text();
    // The note puts the stream id directly after the address with no separator, so the expected
    // text does the same.
    EXPECT_EQ(reports[1], "mediaInfo(" + id + ",publish disconnect ip:127.0.0.1" + id + ")");
    EXPECT_EQ(reports[2], "mediaDisconnect(" + id + ")");
    EXPECT_EQ(reports[3], "mediaReconnect(" + id +
                              R"(,{"new_server_ip":"127.0.0.2","old_server_ip":"127.0.0.1","server_name":"media",)" +
                              R"("user_data":"aid=1001&vid=1002"}))");
    // The move goes through a re-publish of the existing stream, once, and the address is its
    // fifth argument.
    EXPECT_EQ(callsOf("AveRePublish").size(), 1u);
    EXPECT_EQ(argumentsOf("AveRePublish").at(4), "127.0.0.2");
    EXPECT_EQ(worker->getPublishIp(), "127.0.0.2");
    EXPECT_EQ(parseJson(worker->streamJson())["ip"].asString(), "127.0.0.2");
    worker->stopAndWait();
}

// Each turn reports a disconnect, then tries the hosts with a pause between them. The first
// disconnect answers the event; the second and third show new turns beginning. Two full turns of
// three refused hosts have passed by the third, hence at least six errors.
void PublishTest::everyHostRefusingTheMoveReportsEachFetchesTheListsAndStartsOver(
    const zuva::ZvStreamTimings& timings) {
    auto worker = publish(publishProfile(), timings);
    ASSERT_NO_FATAL_FAILURE(expectUp(worker));
    // Set only now, since the same refusals would have kept the stream from coming up.
    refuseEverywhere(3);
    fire([](AveObserver& o) { o.OnAvePublishDisconnetEvent(1, kPublishVid, kPublishAid); });
    const std::string id = publishId();
    ASSERT_TRUE(publishReceiver.waitCount("mediaDisconnect(" + id + ")", 2, streamLimit())) << publishReceiver.text();
    ASSERT_TRUE(mediaLog.waitContains("regetserver type:2"));
    // The next turn starts over once the lists are there again.
    ASSERT_TRUE(publishReceiver.waitCount("mediaDisconnect(" + id + ")", 3, milliseconds(scaledMs(30000))))
        << publishReceiver.text();
    worker->stopAndWait();
    std::vector<std::string> failures = publishReceiver.starting("mediaError(");
    ASSERT_GE(failures.size(), 6u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(failures[i],
                  "mediaError(" + id + ",AveRePublishConn failed:" + id + " ip:127.0.0." + std::to_string(i + 1) + ")");
    }
    const std::vector<Clock::time_point> times = publishReceiver.timesOf("AveRePublishConn failed");
    // Only the two gaps inside the first turn are measured; the step from the third failure to the
    // fourth also contains the start of a new turn.
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_GE(msBetween(times[i - 1], times[i]), timings.reconnectAttemptGapMs - 5);
    }
    EXPECT_FALSE(publishReceiver.contains("mediaReconnect"));
}

// Moves 200 ms apart, the other periods short.
TEST_F(PublishTest, EveryHostRefusingTheMoveReportsEachFetchesTheListsAndStartsOver) {
    zuva::ZvStreamTimings timings = quickTimings();
    // Set on its own so that the lower bound checked, 200 - 5 = 195 ms, stays well clear of the
    // allowance.
    timings.reconnectAttemptGapMs = 200;
    everyHostRefusingTheMoveReportsEachFetchesTheListsAndStartsOver(timings);
}

// Adds nothing to the fixture but a suite name of its own, by which a test filter can choose or
// leave out the slow run.
class PublishRealtime : public PublishTest {};

// At the product's periods: moves 1 s apart.
TEST_F(PublishRealtime, EveryHostRefusingTheMoveReportsEachFetchesTheListsAndStartsOver) {
    everyHostRefusingTheMoveReportsEachFetchesTheListsAndStartsOver(zuva::ZvStreamTimings());
}

TEST_F(PublishTest, WithTheNetworkDownTheMoveWaitsAndAStopEndsItSilently) {
    auto worker = publish(publishProfile(), quickTimings());
    ASSERT_NO_FATAL_FAILURE(expectUp(worker));
    helper->setNetworkConnected(false);
    fire([](AveObserver& o) { o.OnAvePublishDisconnetEvent(1, kPublishVid, kPublishAid); });
    // The disconnect is reported even though the network is down; only the move is held back.
    ASSERT_TRUE(publishReceiver.waitContains("mediaDisconnect("));
    // Several network polls pass without a move.
    EXPECT_FALSE(waitCall("AveRePublish", 1, milliseconds(300)));
    // Taken before the stop, so that the slice compared below holds just what the stop added.
    const size_t reports = publishReceiver.size();
    worker->stopAndWait();
    // Put back only after the worker has ended, because a waiting move could otherwise go ahead
    // and spoil the count.
    helper->setNetworkConnected(true);
    EXPECT_EQ(callsOf("AveRePublish").size(), 0u);
    // Only the release's own note follows.
    const std::vector<std::string> all = publishReceiver.all();
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(reports), all.end()),
              std::vector<std::string>{"mediaInfo(" + publishId() + ",AveStopVideoCapture ret=0)"});
    EXPECT_EQ(callsOf("AveStopPublishStream").size(), 1u);
}

TEST_F(PublishTest, AStopEndsTheWaitForAServerRefetchUnderWay) {
    auto worker = publish(publishProfile());
    ASSERT_NO_FATAL_FAILURE(expectUp(worker));
    // The list request goes unanswered, so the re-fetch stays under way.
    admin("/admin/fault", parseJson(R"({"all":true,"mode":"noreply","path":"v1/server/group"})"));
    helper->reGetServers(2, 0);
    // The event must find the re-fetch already running; fired earlier, it could lead to an
    // ordinary move.
    ASSERT_TRUE(waitFor([&] { return helper->isGetServers(); }));
    fire([](AveObserver& o) { o.OnAvePublishDisconnetEvent(1, kPublishVid, kPublishAid); });
    ASSERT_TRUE(publishReceiver.waitContains("mediaDisconnect("));
    EXPECT_FALSE(waitCall("AveRePublish", 1, milliseconds(300)));
    const auto stopping = Clock::now();
    worker->stopAndWait();
    // The request is still unanswered at this point, so a quick return shows that the stop breaks
    // off the wait and does not sit it out.
    EXPECT_LE(msSince(stopping), scaledMs(1000));
    EXPECT_EQ(callsOf("AveRePublish").size(), 0u);
    EXPECT_EQ(callsOf("AveStopPublishStream").size(), 1u);
    admin("/admin/fault", parseJson(R"({"all":true,"mode":"clear"})"));
}
