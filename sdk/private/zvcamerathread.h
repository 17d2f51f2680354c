#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "private/zvavelistener.h"
#include "private/zvmediacallback.h"
#include "private/zvstreamtimings.h"
#include "private/zvthread.h"
#include "zvmediaprofile.h"

namespace zuva {

// Shows a local camera without publishing it: opens it as an engine preview, hands its frames to
// the receiver under the preview id and closes it when stopped (noticed at once: it sleeps until then).
class ZvCameraThread : public ZvThread, public ZvAveListener {
public:
    // How long the engine may take to deliver the camera's first frame.
    static constexpr int kOpenTimeoutMs = 2000;

    explicit ZvCameraThread(const ZvStreamTimings& timings = ZvStreamTimings()) : timings(timings) {}
    ~ZvCameraThread() override;

    void setMediaCallback(ZvMediaCallback* receiver) { callback.store(receiver); }
    // Stores the preview id and the profile (camera, frame rate, size, window), then starts.
    void startCamera(const std::string& previewId, const ZvMediaProfile& profile);

    void run() override;
    void OutAveLocalYuv(unsigned char* data, int length, int streamId, int width, int height) override;

private:
    std::atomic<ZvMediaCallback*> callback{nullptr};
    std::atomic<int> videoId{-1};
    std::string previewId;
    // Empty until started: a default profile would ask the engine for its default devices.
    std::optional<ZvMediaProfile> profile;
    const ZvStreamTimings timings;
};

}  // namespace zuva
