// The end of both SDKs: the media SDK's shut-down during a publish, then the signalling SDK's; each
// twice, and the calls that come after them.

#include <gtest/gtest.h>

#include "Sdk/zvsignalsdk.h"
#include "mediasdkfixture.h"
#include "private/network/zvcameramonitor.h"
#include "recorders.h"

namespace zvtest {
namespace {

class MediaSdkShutdownTest : public MediaSdkTest {};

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
    // The camera notices' reader has ended too.
    EXPECT_FALSE(zuva::ZvCameraMonitor::runningForProcess());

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

// A library user who never calls shutdown(): the one exit hook ends both SDKs after main.
TEST_F(MediaSdkShutdownTest, ExitWithoutShutdownEndsCleanly) {
    joinRoom("shutdown-bob", "room-shutdown-exit");
    const std::string id = sdk->startPublish(cameraProfile());
    ASSERT_TRUE(waitFor([&] { return sdk->isPublishing(id); }, mediaLimit())) << listener.text();
    // The listener goes with the case; the publish runs on into the exit.
    sdk->removeMediaListener(&listener);
    keepRunningAtExit = true;
}

}  // namespace
}  // namespace zvtest
