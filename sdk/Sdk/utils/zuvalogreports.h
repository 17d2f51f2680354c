#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Sdk/utils/jsonutil.h"
#include "Sdk/utils/timer.h"
#include "zvdeviceinfo.h"

namespace zuva {

class ZuvaLogPrivate;

// What the device report reads from the media side of the library.
struct ZuvaLogMediaSide {
    std::function<bool()> isInitSdk;             // polled until the media engine has started
    std::function<std::string()> getSdkVersion;  // version text of the real-time engine
    std::function<std::string()> getVersion;     // version text of the media library itself
    std::function<std::vector<ZvDeviceInfo>()> getMicList;
    std::function<std::vector<ZvDeviceInfo>()> getSoundList;
    std::function<std::vector<ZvDeviceInfo>()> getCameraList;

    // The library's own media side: the media helper's engine start-up and versions.
    static ZuvaLogMediaSide library();
};

// The event log's own reports on the machine and the process: a device report once after start
// (event 500), a CPU and memory sampler, and a resource report (event 614) that also re-sends the
// failed uploads.
class ZuvaLogReports {
public:
    static constexpr uint32_t kDeviceReportCode = 500;
    static constexpr uint32_t kResourceReportCode = 614;
    static constexpr int kDeviceReportDelayMs = 10000;
    static constexpr int kSampleIntervalMs = 1000;
    static constexpr int kResourceReportIntervalMs = 30000;
    // The device report waits on a condition that notifyMediaSide() signals; without a signal it
    // looks again this often, so an idle process is not woken a hundred times a second.
    static constexpr int kMediaReadyCheckMs = 500;
    static_assert(kDeviceReportDelayMs == 10000, "the device report about 10 s after start");
    static_assert(kSampleIntervalMs == 1000 && kResourceReportIntervalMs == 30000,
                  "a sample a second, a resource report every 30 s");

    struct Timings {
        int deviceReportDelayMs = kDeviceReportDelayMs;
        int sampleIntervalMs = kSampleIntervalMs;
        int resourceReportIntervalMs = kResourceReportIntervalMs;
    };

    ZuvaLogReports(ZuvaLogPrivate& log, ZuvaLogMediaSide media);
    // Stops the timers first.
    ~ZuvaLogReports();

    ZuvaLogReports(const ZuvaLogReports&) = delete;
    ZuvaLogReports& operator=(const ZuvaLogReports&) = delete;

    // Starts the three timers.
    void start(const Timings& timings);
    // Stops the timers and waits for their threads; a device report waiting for the media side
    // gives up. Nothing is reported afterwards.
    void stop();
    // The media side has started (or changed): a device report waiting for it goes on at once.
    void notifyMediaSide();

    // The timer bodies.
    // Builds the device report once the media side has started, stores it in the log and records
    // it as event 500. Returns without recording when stopped while waiting.
    void deviceReport();
    // Appends one sample to each buffer.
    void sample();
    // Records the resource report as event 614, then re-sends the log's failed uploads.
    void resourceReport();

    // The resource report's text; empties the sample buffers.
    std::string takeResourceReport();
    // Physical memory in units of 1,000,000 bytes as the device report read it; 0 before.
    int32_t totalMem() const { return totalMem_; }

private:
    // The device report's members that need nothing of the media side.
    void addMachineFacts(Json::Value& report);
    bool waitForMediaSide();

    ZuvaLogPrivate& log_;
    const ZuvaLogMediaSide media_;
    const std::string gpu_;
    const std::string os_;
    std::atomic<int32_t> totalMem_{0};
    std::atomic<bool> stopping_{false};
    std::mutex mediaWaitLock_;
    std::condition_variable mediaWait_;

    // The sampler appends from its timer thread while the resource report drains from another.
    std::mutex sampleLock_;
    std::vector<int32_t> cpuSamples_;
    std::vector<int32_t> processCpuSamples_;
    std::vector<int32_t> memSamples_;
    std::vector<int32_t> processMemSamples_;

    Timer deviceReportTimer_;
    Timer sampleTimer_;
    Timer resourceReportTimer_;
};

}  // namespace zuva
