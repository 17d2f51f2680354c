// Timings and injected faults of the engine: the real values by default, changed only through
// the test control.
#pragma once

#include <atomic>
#include <mutex>
#include <set>
#include <string>

#include "avetestcontrol.h"

namespace ave {

// A publish or play that hears nothing from its relay this long raises its disconnect event.
constexpr int kRelaySilenceMs = 5000;
// Start and move calls succeed only when the relay accepts within this wait...
constexpr int kAcceptWaitMs = 2000;
// ...resending the request this often meanwhile.
constexpr int kControlResendMs = 250;
// Keep-alives (and RTCP reports) go out this often.
constexpr int kKeepAliveMs = 1000;
constexpr unsigned kDefaultMicVolume = 255;
// Synthetic devices (test-pattern cameras, tone microphones, the null speaker) are listed only when
// the environment or the test control asks: a machine without a camera reports none.
constexpr int kDefaultSyntheticDevices = 0;
static_assert(kRelaySilenceMs == 5000 && kAcceptWaitMs == 2000 && kControlResendMs == 250 && kKeepAliveMs == 1000,
              "relay silence 5 s, accept wait 2 s, control resend 250 ms, keep-alive 1 s");
static_assert(avetest::EngineTimings().silenceTimeoutMs == kRelaySilenceMs &&
                  avetest::EngineTimings().acceptWaitMs == kAcceptWaitMs &&
                  avetest::EngineTimings().controlResendMs == kControlResendMs &&
                  avetest::EngineTimings().keepAliveMs == kKeepAliveMs,
              "the test control's defaults are the engine's");

struct DeviceFaults {
    std::atomic<int> enumerationResult{0};  // negative: the count call fails with it
    std::atomic<int> reportedCount{-1};     // >= 0: count reported instead of the real one
    std::atomic<bool> openFails{false};
};

class EngineSettings {
public:
    static EngineSettings& instance();
    // The periods the process's settings are made with; false once they are made.
    static bool configure(const avetest::EngineTimings& timings);

    // Fixed for the process.
    const std::atomic<int> silenceTimeoutMs;
    const std::atomic<int> acceptWaitMs;
    const std::atomic<int> controlResendMs;
    const std::atomic<int> keepAliveMs;

    std::atomic<int> syntheticCameras{kDefaultSyntheticDevices};
    std::atomic<int> syntheticMicrophones{kDefaultSyntheticDevices};
    std::atomic<bool> nullSpeakerListed{false};
    std::atomic<bool> realDevicesListed{true};
    // The synthetic cameras' picture: a ball moving over this colour (0xRRGGBB), so that two members'
    // cameras on one machine differ; else (-1, or -2 for a setting that is no colour) moving bars.
    std::atomic<long> syntheticCameraColour{-1};

    DeviceFaults recordingFaults, playoutFaults, captureFaults;
    DeviceFaults& faultsFor(avetest::DeviceKind kind);
    std::atomic<bool> rendererFails{false};
    std::atomic<int> createResult{0};  // negative: AveCreate fails with it

    bool publishRefused(const std::string& host) const;
    bool playRefused(const std::string& host) const;
    void setPublishRefused(const std::string& host, bool refuse);
    void setPlayRefused(const std::string& host, bool refuse);

    // Back to the defaults (and the process's ZV_RTC_SYNTHETIC_DEVICES setting); the periods stay.
    void reset();

private:
    explicit EngineSettings(const avetest::EngineTimings& timings);
    mutable std::mutex hostsMutex_;
    std::set<std::string> refusedPublishHosts_, refusedPlayHosts_;
};

}  // namespace ave
