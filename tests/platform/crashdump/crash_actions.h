#pragma once

#include <string>

// Crashes the calling process in the named way: "segv", "abort", "fpe", "ill", "bus", "overflow"
// (stack overflow, caught on the alternate stack) or "thread-segv" (SIGSEGV in a second thread).
// Returns only for an unknown name.
void crashNow(const std::string& how);

// No core files from crashes on purpose.
void disableCoreFiles();
