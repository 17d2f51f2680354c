/*
 * Gives access to one shared sampler, created at the first instance() call, and bounds the
 * percentages.
 */
#include "common/sysinfo.h"

#include <cmath>

#include "common/sysinfolinuximpl.h"

SysInfo& SysInfo::instance() {
    static SysInfoLinuxImpl sampler;
    return sampler;
}

SysInfo::~SysInfo() = default;

double SysInfo::boundedPercent(double part, double whole) {
    const double percent = part / whole * 100.0;
    // 0 / 0 gives NaN, which would slip through both range comparisons.
    if (std::isnan(percent) || percent < 0.0) return 0.0;
    return percent > 100.0 ? 100.0 : percent;
}
