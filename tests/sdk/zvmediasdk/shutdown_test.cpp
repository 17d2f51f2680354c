// The end of both SDKs: the media SDK's shut-down during a publish, then the signalling SDK's; each
// twice, the calls that come after them, and the listeners that hear nothing after them.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Sdk/signal/packagebean.h"
#include "Sdk/utils/jsonutil.h"
#include "Sdk/zvsignalsdk.h"
#include "mediasdkfixture.h"
#include "private/mediasdkparts.h"
#include "pulsedaemon.h"
#include "recorders.h"

namespace zvtest {
namespace {

class MediaSdkShutdownTest : public MediaSdkTest {
protected:
    // A member's chat to the room, sent through the local server.
    static void chat(SessionPeer& from, const std::string& message) {
        Json::Value body(Json::objectValue);
        body["message"] = message;
        from.call("room/chat/broadcast.do", body);
    }

    // Members of the fixture: destroyed only after TearDown has shut both SDKs down.
    RecordingChatListener chats;
};

TEST_F(MediaSdkShutdownTest, EndsAPublishOnceAndRefusesLaterCalls) {
    joinRoom("shutdown-alice", "room-shutdown");
    const std::string id = sdk->startPublish(cameraProfile());
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(waitFor([&] { return sdk->isPublishing(id); }, mediaLimit())) << listener.text();

    const auto start = Clock::now();
    sdk->shutdown();
    EXPECT_LT(msSince(start), scaledMs(5000));
    sdk->shutdown();
    EXPECT_TRUE(sdk->isShutDown());
    EXPECT_TRUE(sdk->startPublish(cameraProfile()).empty());
    EXPECT_FALSE(sdk->startMicTest(zuva::ZvMediaSdk::getMicList().front()));
    // The parts under the implementation have ended too: the camera notices' reader, and last the
    // engine's link to the sink.
    zuva::MediaSdkParts& parts = zuva::MediaSdkParts::process();
    EXPECT_FALSE(parts.cameraMonitor().running());
    EXPECT_TRUE(parts.engineSink().isShutDown());

    zuva::ZvSignalSdk* signal = zuva::ZvSignalSdk::getInstance();
    EXPECT_TRUE(signal->isLogin());
    signal->shutdown();
    signal->shutdown();
    EXPECT_TRUE(signal->isShutDown());
    EXPECT_FALSE(signal->isLogin());
    EXPECT_TRUE(signal->getUserList().empty());
    // A receipt hears its one outcome at once, on the caller's thread.
    RecordingReceipt receipt;
    signal->sendBroadcastChat("after the end", &receipt);
    signal->joinRoom(zuva::User(), "room-shutdown", "late", &receipt);
    EXPECT_EQ(receipt.outcomes(), 2);
    EXPECT_EQ(receipt.errors(), 2);
    EXPECT_NE(receipt.lastText().find("shut down"), std::string::npos) << receipt.lastText();
}

// Whatever still holds the media SDK's receiver (a worker, the engine, a notice) and reports after
// the shut-down reaches no listener; a chat that arrives while the signalling SDK shuts down is
// heard before shutdown() returns or not at all.
TEST_F(MediaSdkShutdownTest, ListenersHearNothingAfterShutdown) {
    joinRoom("shutdown-carol", "room-shutdown-listeners");
    std::unique_ptr<SessionPeer> bob = member("bob", "room-shutdown-listeners");
    std::unique_ptr<SessionPeer> dave = member("dave", "room-shutdown-listeners");
    ASSERT_TRUE(bob && dave);
    zuva::ZvSignalSdk* signal = zuva::ZvSignalSdk::getInstance();
    signal->addChatListener(&chats);
    chat(*bob, "before");
    ASSERT_TRUE(chats.waitFor("before"));
    d->mediaInfo("1_2", "before");
    ASSERT_TRUE(listener.contains("mediaInfo(1_2,before)")) << listener.text();

    sdk->shutdown();
    const size_t heard = listener.size();
    unsigned char sample[4] = {};
    const std::vector<std::pair<const char*, std::function<void()>>> lateReports = {
        {"yuvChange", [&] { d->yuvChange("1_2", sample, 4, 2, 2); }},
        {"mediaSuccess", [&] { d->mediaSuccess("3_4"); }},
        {"mediaFailed", [&] { d->mediaFailed("5_6", "late", 1); }},
        {"mediaConnect", [&] { d->mediaConnect("1_2"); }},
        {"mediaDisconnect", [&] { d->mediaDisconnect("1_2"); }},
        {"mediaInfo", [&] { d->mediaInfo("1_2", "after"); }},
        {"mediaError", [&] { d->mediaError("1_2", "after"); }},
        {"mediaRtcpStatus", [&] { d->mediaRtcpStatus("1_2", 1, 2, 3, true); }},
        {"mediaRemoteVolumeLevel", [&] { d->mediaRemoteVolumeLevel("1_2", 50); }},
        {"OutAveLocalPcm", [&] { d->OutAveLocalPcm(sample, 1, 1, 1); }},
        {"OutAveRemotePcm", [&] { d->OutAveRemotePcm(sample, 1, 1, 1); }},
        {"OutAveBandwidth", [&] { d->OutAveBandwidth(100, 200); }},
        {"OutAveAlarmLog", [&] { d->OutAveAlarmLog(0, 1, "after"); }},
        {"speedFinished", [&] { d->speedFinished(0, 10); }},
        {"networkDisconnect", [&] { d->networkDisconnect(); }},
        {"AudioDeviceError", [&] { d->AudioDeviceError(zuva::ZvMediaSdkPrivate::kMicDeviceError); }},
    };
    for (const auto& report : lateReports) {
        report.second();
        EXPECT_EQ(listener.size(), heard) << report.first << ": " << listener.text();
    }
    EXPECT_EQ(listener.frames("1_2"), 0);
    EXPECT_EQ(listener.localPcm + listener.remotePcm + listener.statusReports + listener.remoteLevels, 0);

    // Chats keep coming while the signalling SDK shuts down.
    std::atomic<bool> sending{true};
    std::thread flood([&] {
        for (int i = 0; sending; ++i) chat(*bob, "during " + std::to_string(i));
    });
    EXPECT_TRUE(chats.waitFor("during 0"));  // an EXPECT: the sender is joined below
    signal->shutdown();
    const size_t chatsHeard = chats.all().size();
    sending = false;
    flood.join();
    chat(*bob, "after");
    // The server passed it on to the room: dave has it.
    ASSERT_TRUE(dave->link().waitUntil(
        [](const std::vector<ReceivedPacket>& packets) {
            for (const ReceivedPacket& packet : packets) {
                if (packet.type == zuva::S2C_CHAT && zuva::json::getString(packet.json, "message") == "after") {
                    return true;
                }
            }
            return false;
        },
        mediaLimit()));
    EXPECT_EQ(chats.all().size(), chatsHeard);
    EXPECT_EQ(listener.size(), heard) << listener.text();
}

// A library user who never calls shutdown(): the one exit hook ends both SDKs after main.
TEST_F(MediaSdkShutdownTest, ExitWithoutShutdownEndsCleanly) {
    joinRoom("shutdown-bob", "room-shutdown-exit");
    const std::string id = sdk->startPublish(cameraProfile());
    ASSERT_TRUE(waitFor([&] { return sdk->isPublishing(id); }, mediaLimit())) << listener.text();
    // The listener goes with the case; the publish runs on into the exit.
    sdk->removeMediaListener(&listener);
    keepRunningAtExit = true;
}

// The quit while the sound server does not answer: the process's system audio and the engine use a
// private PulseAudio daemon, which is stopped (SIGSTOP) while a task of the SDK waits for it and
// device calls are queued behind that task.
class MediaSdkQuitTest : public MediaSdkShutdownTest {
protected:
    static constexpr milliseconds kQuitLimit{1500};

    void SetUp() override {
        daemon = std::make_unique<PulseDaemon>();
        if (!daemon->ok()) GTEST_SKIP() << "no private PulseAudio daemon could start here: " << daemon->error();
        // Before the SDK's first look at the sound server.
        ASSERT_EQ(setenv("PULSE_SERVER", daemon->server().c_str(), 1), 0);
        MediaSdkShutdownTest::SetUp();
    }
    void TearDown() override {
        if (daemon) daemon->thaw();
        MediaSdkShutdownTest::TearDown();
    }
    zuva::ZvMediaSdkPrivate::Timings sdkTimings() const override {
        zuva::ZvMediaSdkPrivate::Timings timings;
        timings.quitLimit = kQuitLimit;
        return timings;
    }

    std::unique_ptr<PulseDaemon> daemon;
    LogCapture sdkLog;
};

TEST(MediaSdkQuitLimit, IsFiveSecondsByDefault) {
    EXPECT_EQ(zuva::ZvMediaSdkPrivate::Timings().quitLimit, std::chrono::milliseconds(5000));
}

// The quit returns by its limit (plus a margin for a loaded machine), drops the queued calls, names
// the task that still waits for the server in the SDK log, and the process still ends normally (its
// owner leaves what that task uses to the process exit).
TEST_F(MediaSdkQuitTest, WhileTheSoundServerDoesNotAnswerItEndsByItsLimitAndNamesWhatStillRuns) {
    zuva::ZvSignalSdk::getInstance()->addLogListener(&sdkLog);
    daemon->freeze();
    std::atomic<bool> asked{false};
    std::atomic<bool> answered{false};
    d->queueForTest("speaker volume of the sound server", [&] {
        asked = true;
        std::string volume;
        daemon->pactl({"get-sink-volume", "@DEFAULT_SINK@"}, volume);
        answered = true;
    });
    ASSERT_TRUE(waitFor([&] { return asked.load(); }));
    std::atomic<int> ranLater{0};
    for (int i = 0; i < 5; ++i) d->queueForTest("queued device call", [&] { ++ranLater; });

    const auto start = Clock::now();
    std::future<void> quit = std::async(std::launch::async, [this] { sdk->shutdown(); });
    const bool returned = quit.wait_for(kQuitLimit + milliseconds(scaledMs(2000))) == std::future_status::ready;
    const long long quitMs = msSince(start);
    daemon->thaw();
    quit.wait();
    EXPECT_TRUE(returned) << "the quit took " << msSince(start) << " ms";
    EXPECT_GE(quitMs, kQuitLimit.count() * 9 / 10) << "the waiting task was given the limit";
    EXPECT_TRUE(sdkLog.contains("media SDK quit: not finished after 1500 ms")) << sdkLog.text();
    EXPECT_TRUE(sdkLog.contains("still running: \"speaker volume of the sound server\"")) << sdkLog.text();
    EXPECT_TRUE(sdk->isShutDown());
    // The waiting task ends once the server answers again; the calls behind it never ran.
    EXPECT_TRUE(waitFor([&] { return answered.load(); }, milliseconds(scaledMs(10000))));
    EXPECT_EQ(ranLater.load(), 0);
}

}  // namespace
}  // namespace zvtest
