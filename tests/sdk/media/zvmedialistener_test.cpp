/*
 * Drives the media listener interface by calling each operation of a listener once, with fixed
 * arguments, through a base-class reference. One test passes a plain base object, which shows the
 * class can be created and that its own bodies take the calls. The other passes a subclass with a
 * single override and reads back the text that override stored.
 */
#include "zvmedialistener.h"

#include <gtest/gtest.h>

#include <string>

using zuva::ZvMediaListener;

namespace {

// Overrides one operation only.
class FrameListener : public ZvMediaListener {
public:
    void onYuvData(const std::string& id, unsigned char*, int length, int width, int height) override {
        last = id + " " + std::to_string(length) + " " + std::to_string(width) + "x" + std::to_string(height);
    }
    std::string last;
};

void callEveryOperation(ZvMediaListener& listener) {
    // Six bytes agree with the length passed along for the 2x2 picture; the audio calls reuse the
    // same buffer.
    unsigned char data[6] = {};
    listener.onStreamCreate("1_2", zuva::Stream());
    listener.onStreamDestory("1_2");
    listener.onStreamResult("1_2", false, "publish failed", 1001);
    listener.onStreamAll();
    listener.onYuvData("1_2", data, 6, 2, 2);
    listener.mediaDisconnect("1_2");
    listener.mediaConnect("1_2");
    listener.mediaLocalPcm(data, 6, 1, 48000);
    listener.mediaRemotePcm(data, 6, 1, 48000);
    listener.mediaBandwidth(100, 200);
    listener.mediaAlarmLog(-1, 5, "alarm");
    listener.mediaStatus("1_2", 1, 2, 3, true);
    listener.mediaRemoteVolumeLevel("1_2", 9);
    listener.mediaLog(0, "file.cpp", 1, "function", "message");
    listener.mediaInfo("1_2", "info");
    listener.mediaError("1_2", "error");
    listener.mediaSdkLog(4, "trace");
    listener.mediaSpeedFinished(0, 20);
    listener.mediaDeviceChanged(1, true, "uuid");
    listener.mediaUseDeviceChanged(3, false, "uuid");
    listener.mediaAudioDefaultChanged(2);
    listener.networkChanged(false);
    listener.audioDeviceError(0);
}

}  // namespace

TEST(ZvMediaListenerTest, AListenerThatOverridesNothingTakesEveryEvent) {
    ZvMediaListener listener;
    callEveryOperation(listener);
}

TEST(ZvMediaListenerTest, AnOverriddenOperationIsReachedThroughTheInterface) {
    FrameListener frames;
    ZvMediaListener& listener = frames;
    callEveryOperation(listener);
    // The text stays empty if the call lands in the base body, so this proves virtual dispatch and
    // the argument order.
    EXPECT_EQ(frames.last, "1_2 6 2x2");
}
