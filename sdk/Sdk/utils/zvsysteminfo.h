#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace zuva {

class CpuLoadSampler;

// Facts about the machine and this process for the event log's reports and the media descriptions.
// A value the system cannot give is 0 (sizes), "" (texts), -100 (machine load) or -1 (process load).
class ZvSystemInfo {
public:
    static ZvSystemInfo* instance();

    std::string getCpuInfo();
    int getThreadMmount();   // always 0
    uint32_t getMemTotal();  // physical memory in bytes / 1,000,000
    int getMemFreeTotal();   // always 0
    int getDiskSize();       // always 0
    uint32_t getMainScreenWidth();
    uint32_t getMainScreenHeight();
    double getDpi();  // always 1.0
    std::string getGpu();
    double getCpuUsage();
    double getCurrentCpu();
    uint32_t getMemMb();            // memory in use on the machine, MiB
    uint32_t getCurrentMaxMemMb();  // this process's resident size, MiB
    std::string getOs();
    std::string getSystemName();

    ZvSystemInfo(const ZvSystemInfo&) = delete;
    ZvSystemInfo& operator=(const ZvSystemInfo&) = delete;

private:
    ZvSystemInfo();
    ~ZvSystemInfo();

    std::string os_;
    std::string systemName_;
    std::mutex lock_;  // guards os_, systemName_ and gpu_
    std::string gpu_;
    std::unique_ptr<CpuLoadSampler> cpuLoad_;
};

}  // namespace zuva
