#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace zuva {

// Memory figures from meminfo, in kB; `hasAvailable` is false on kernels without MemAvailable.
struct MemInfo {
    uint64_t totalKb = 0;
    uint64_t freeKb = 0;
    uint64_t availableKb = 0;
    uint64_t buffersKb = 0;
    uint64_t cachedKb = 0;
    bool hasAvailable = false;
};

// The machine's aggregate CPU tick counters (first "cpu" line of /proc/stat).
struct CpuTicks {
    uint64_t total = 0;  // user + nice + system + idle + iowait + irq + softirq + steal
    uint64_t idle = 0;   // idle + iowait
};

// CPU time and start of this process, in clock ticks (/proc/self/stat).
struct ProcessTimes {
    uint64_t cpuTicks = 0;    // utime + stime
    uint64_t startTicks = 0;  // start time after boot
};

// A connected display from the kernel's DRM connector list, in pixels.
struct DisplayMode {
    int width = 0;
    int height = 0;
};

// Reads the kernel's and the system's text files (/proc, /sys, /etc) below a root folder, so that
// tests can point it at fixed copies. The process-wide reader uses "/".
class SystemFiles {
public:
    explicit SystemFiles(std::string root = "/");

    static SystemFiles& instance();

    void setRoot(const std::string& root);
    std::string root() const;

    // Whole file below the root; false when it cannot be read.
    bool read(const std::string& relativePath, std::string& out) const;

    // "model name" of /proc/cpuinfo (the first processor); "" when absent.
    std::string cpuBrand() const;
    bool memInfo(MemInfo& out) const;
    bool cpuTicks(CpuTicks& out) const;
    bool processTimes(ProcessTimes& out) const;
    // Resident size of this process in kB (VmRSS of /proc/self/status).
    bool processResidentKb(uint64_t& out) const;
    // Seconds since boot (/proc/uptime).
    bool uptimeSeconds(double& out) const;
    // PRETTY_NAME and VERSION_ID of /etc/os-release (or /usr/lib/os-release), unquoted; "" when absent.
    std::string osPrettyName() const;
    std::string osVersionId() const;
    // The machine's model as the firmware names it (DMI product name); "" when unreadable.
    std::string productName() const;
    // Connected DRM connectors with their preferred (first listed) mode, in name order.
    std::vector<DisplayMode> connectedDisplays() const;

private:
    std::string path(const std::string& relativePath) const;
    std::string osReleaseValue(const std::string& key) const;

    mutable std::mutex lock_;
    std::string root_;
};

}  // namespace zuva
