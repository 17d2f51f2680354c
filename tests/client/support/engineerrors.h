// Counts the capture engine's error lines while it lives (a context it cannot make current, a GL call
// that failed). Header-only: only tests that link the capture layer include it.
#ifndef ZV_TEST_ENGINEERRORS_H
#define ZV_TEST_ENGINEERRORS_H

#include <atomic>
#include <cstdarg>

#include "capture/zuvashowmodule.h"

struct EngineErrors {
    EngineErrors() { base_set_log_handler(onLine, this); }
    ~EngineErrors() { base_set_log_handler(nullptr, nullptr); }
    static void onLine(int level, const char*, va_list, void* param) {
        if (level <= LOG_ERROR) ++static_cast<EngineErrors*>(param)->count;
    }
    std::atomic<int> count{0};
};

#endif
