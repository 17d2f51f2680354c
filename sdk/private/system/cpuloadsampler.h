#pragma once

#include <cstdint>
#include <mutex>

namespace zuva {

class SystemFiles;

// CPU load since the previous sample, of the whole machine and of this process.
class CpuLoadSampler {
public:
    static constexpr double kMachineUnreadable = -100.0;
    static constexpr double kProcessUnreadable = -1.0;

    // `ticksPerSecond` is the kernel's clock tick rate; 0 asks the system.
    explicit CpuLoadSampler(const SystemFiles& files, long ticksPerSecond = 0);

    // Percent busy of all CPUs since the previous call (the first call: since boot). Two calls
    // within one tick give 100. kMachineUnreadable when the counters cannot be read.
    double machineUsage();

    // Percent of one CPU used by this process since the previous call (the first call: since the
    // process started); several busy cores give more than 100. kProcessUnreadable on failure.
    double processUsage();

private:
    const SystemFiles& files_;
    const double ticksPerSecond_;

    std::mutex machineLock_;
    uint64_t previousTotal_ = 0;
    uint64_t previousIdle_ = 0;

    std::mutex processLock_;
    bool hasProcessSample_ = false;
    double previousProcessTicks_ = 0;
    double previousWallTicks_ = 0;
};

}  // namespace zuva
