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

struct DeviceFaults {
    std::atomic<int> enumerationResult{0};  // negative: the count call fails with it
    std::atomic<int> reportedCount{-1};     // >= 0: count reported instead of the real one
    std::atomic<bool> openFails{false};
};

class EngineSettings {
public:
    static EngineSettings& instance();

    std::atomic<int> silenceTimeoutMs{kRelaySilenceMs};
    std::atomic<int> acceptWaitMs{kAcceptWaitMs};
    std::atomic<int> controlResendMs{kControlResendMs};
    std::atomic<int> keepAliveMs{kKeepAliveMs};

    std::atomic<int> syntheticCameras{kDefaultSyntheticDevices};
    std::atomic<int> syntheticMicrophones{kDefaultSyntheticDevices};
    std::atomic<bool> nullSpeakerListed{false};
    std::atomic<bool> realDevicesListed{true};

    DeviceFaults recordingFaults, playoutFaults, captureFaults;
    DeviceFaults& faultsFor(avetest::DeviceKind kind);
    std::atomic<bool> rendererFails{false};
    std::atomic<int> createResult{0};  // negative: AveCreate fails with it

    bool publishRefused(const std::string& host) const;
    bool playRefused(const std::string& host) const;
    void setPublishRefused(const std::string& host, bool refuse);
    void setPlayRefused(const std::string& host, bool refuse);

    // Back to the real values (and the process's ZV_RTC_SYNTHETIC_DEVICES setting).
    void reset();

private:
    EngineSettings();
    mutable std::mutex hostsMutex_;
    std::set<std::string> refusedPublishHosts_, refusedPlayHosts_;
};

}  // namespace ave
