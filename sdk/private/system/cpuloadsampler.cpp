/*
 * Turns running tick counters into load percentages by keeping the last reading and dividing the
 * differences. Machine and process figures have separate baselines and locks, so callers of one
 * neither wait for nor disturb the other. Callers of the same method share its baseline, so each
 * successful call starts a new interval for the next. A failed read returns before the baseline is
 * touched.
 */
#include "private/system/cpuloadsampler.h"

#include <unistd.h>

#include "private/system/systemfiles.h"

namespace zuva {

CpuLoadSampler::CpuLoadSampler(const SystemFiles& files, long ticksPerSecond)
    : files_(files), ticksPerSecond_(static_cast<double>(ticksPerSecond > 0 ? ticksPerSecond : sysconf(_SC_CLK_TCK))) {}

double CpuLoadSampler::machineUsage() {
    CpuTicks ticks;
    if (!files_.cpuTicks(ticks)) return kMachineUnreadable;
    std::lock_guard<std::mutex> guard(machineLock_);
    float idleFraction = 0.0f;
    if (ticks.total != previousTotal_) {
        // The signed cast keeps a counter that stepped back a small negative number instead of a
        // huge unsigned one. With total up 200 and idle up 150, the idle share is 0.75 and the
        // result 25.
        const auto idle = static_cast<int64_t>(ticks.idle - previousIdle_);
        const auto total = static_cast<int64_t>(ticks.total - previousTotal_);
        idleFraction = static_cast<float>(idle) / static_cast<float>(total);
    }
    previousTotal_ = ticks.total;
    previousIdle_ = ticks.idle;
    return (1.0f - idleFraction) * 100.0f;
}

double CpuLoadSampler::processUsage() {
    ProcessTimes times;
    double uptime = 0;
    if (!files_.processTimes(times) || !files_.uptimeSeconds(uptime)) return kProcessUnreadable;
    const double wallTicks = uptime * ticksPerSecond_;
    const double processTicks = static_cast<double>(times.cpuTicks);

    std::lock_guard<std::mutex> guard(processLock_);
    if (!hasProcessSample_) {
        // The process started with no CPU time at its start tick.
        previousProcessTicks_ = 0;
        // At 100 ticks per second, a start at tick 5000, an uptime of 60 s (tick 6000) and 250
        // used ticks give 25.
        previousWallTicks_ = static_cast<double>(times.startTicks);
    }
    const double elapsed = wallTicks - previousWallTicks_;
    const double used = processTicks - previousProcessTicks_;
    hasProcessSample_ = true;
    previousProcessTicks_ = processTicks;
    previousWallTicks_ = wallTicks;
    if (elapsed <= 0) return 0.0;
    return static_cast<float>(used / elapsed * 100.0);
}

}  // namespace zuva
