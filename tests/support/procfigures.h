#pragma once

// Memory and CPU figures of a running process, read from /proc: the one way the tests and the
// benchmark programs measure a process (their own or a child) from outside. A `pid` of 0 is this
// process.

#include <map>
#include <string>

namespace zvproc {

// A "Vm..." field of the process's status in KiB ("VmRSS" resident now, "VmHWM" its peak); -1 when
// the process or the field is not there.
long statusKiB(long pid, const std::string& field);

// Starts the peak ("VmHWM") again from the present resident size; false when the kernel refused.
bool resetPeak(long pid);

// User and system CPU seconds of the whole process so far; -1 when it is gone.
double cpuSeconds(long pid);

// The process's parent; -1 when it is gone.
long parentOf(long pid);

// CPU seconds of each thread of the process so far, summed by thread name.
std::map<std::string, double> threadCpuSeconds(long pid);

}  // namespace zvproc
