/*
 * Answers questions about the machine and this process through one shared object, drawing on
 * SystemFiles, a CPU load sampler and global system queries. Memory and screen figures are asked
 * for on each call, while the OS text and system name are kept in members under lock_ once
 * obtained. Several getters return constants.
 */
#include "Sdk/utils/zvsysteminfo.h"

#include <vector>

#include "private/system/cpuloadsampler.h"
#include "private/system/systemfiles.h"
#include "private/system/zvsystemquery.h"

namespace zuva {

namespace {

// The first monitor in the list counts as the main one; with no monitors the caller's screen stays
// untouched and the size getters give 0.
bool mainScreen(ZvMonitorInfo& screen) {
    std::vector<ZvMonitorInfo> monitors;
    ::ZvGetMonitors(monitors);
    if (monitors.empty()) return false;
    screen = monitors.front();
    return true;
}

uint32_t nonNegative(int32_t value) { return value > 0 ? static_cast<uint32_t>(value) : 0; }

}  // namespace

ZvSystemInfo* ZvSystemInfo::instance() {
    static ZvSystemInfo info;
    return &info;
}

ZvSystemInfo::ZvSystemInfo() : cpuLoad_(std::make_unique<CpuLoadSampler>(SystemFiles::instance())) {}

ZvSystemInfo::~ZvSystemInfo() = default;

std::string ZvSystemInfo::getCpuInfo() { return SystemFiles::instance().cpuBrand(); }

int ZvSystemInfo::getThreadMmount() { return 0; }

uint32_t ZvSystemInfo::getMemTotal() {
    MemInfo mem;
    if (!SystemFiles::instance().memInfo(mem)) return 0;
    // Decimal megabytes, unlike the MiB of getMemMb(): 16384000 kB * 1024 / 1000000 gives 16777,
    // where dividing by 1024 would give 16000.
    return static_cast<uint32_t>(mem.totalKb * 1024 / 1000000);
}

int ZvSystemInfo::getMemFreeTotal() { return 0; }

int ZvSystemInfo::getDiskSize() { return 0; }

uint32_t ZvSystemInfo::getMainScreenWidth() {
    ZvMonitorInfo screen;
    return mainScreen(screen) ? nonNegative(screen.width) : 0;
}

uint32_t ZvSystemInfo::getMainScreenHeight() {
    ZvMonitorInfo screen;
    return mainScreen(screen) ? nonNegative(screen.height) : 0;
}

double ZvSystemInfo::getDpi() { return 1.0; }

std::string ZvSystemInfo::getGpu() {
    std::lock_guard<std::mutex> guard(lock_);
    return gpu_;
}

double ZvSystemInfo::getCpuUsage() { return cpuLoad_->machineUsage(); }

double ZvSystemInfo::getCurrentCpu() { return cpuLoad_->processUsage(); }

uint32_t ZvSystemInfo::getMemMb() {
    MemInfo mem;
    if (!SystemFiles::instance().memInfo(mem)) return 0;
    // Without an available figure, free, buffers and cached memory together stand in for it.
    uint64_t unusedKb = mem.hasAvailable ? mem.availableKb : mem.freeKb + mem.buffersKb + mem.cachedKb;
    // The subtraction below is unsigned, so an unused sum above the total would wrap to a huge
    // value; capped, it gives 0.
    if (unusedKb > mem.totalKb) unusedKb = mem.totalKb;
    return static_cast<uint32_t>((mem.totalKb - unusedKb) / 1024);
}

uint32_t ZvSystemInfo::getCurrentMaxMemMb() {
    uint64_t residentKb = 0;
    if (!SystemFiles::instance().processResidentKb(residentKb)) return 0;
    return static_cast<uint32_t>(residentKb >> 10);
}

std::string ZvSystemInfo::getOs() {
    std::lock_guard<std::mutex> guard(lock_);
    // An empty answer is not kept: the next call queries again.
    if (os_.empty()) os_ = ::getSystemVersion();
    return os_;
}

std::string ZvSystemInfo::getSystemName() {
    std::lock_guard<std::mutex> guard(lock_);
    if (systemName_.empty()) systemName_ = ::getSystemInfoName();
    return systemName_;
}

}  // namespace zuva
