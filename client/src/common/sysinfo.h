#pragma once

// Processor load and memory use in percent. Callers call init() once and then sample from a timer.
// The sampler is shared: each cpuLoadAverage() measures from whichever call came last. GUI thread only.
class SysInfo {
public:
    static SysInfo& instance();

    virtual ~SysInfo();
    // Takes the first processor sample.
    virtual void init() = 0;
    // Processor load since the previous sample, 0..100; the new sample becomes the previous one.
    virtual double cpuLoadAverage() = 0;
    // Memory in use, 0..100.
    virtual double memoryUsed() = 0;

protected:
    SysInfo() = default;
    // part / whole * 100 bounded to 0..100; 0 when it is not a number (nothing happened in between).
    static double boundedPercent(double part, double whole);
};
