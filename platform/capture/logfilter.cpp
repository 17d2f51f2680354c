#include "logfilter.h"

#include <cstdarg>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

namespace zvcapture {
namespace {

// Distinct repeated lines kept; past that, lines pass unfiltered rather than grow the table.
constexpr size_t kMaxKeptLines = 64;

struct Filter {
    std::mutex mutex;
    log_handler_t next = nullptr;         // guarded by mutex
    void* nextParam = nullptr;            // guarded by mutex
    std::map<std::string, long> repeats;  // warnings and errors logged once: repeats since; guarded by mutex
};

Filter& filter() {
    static Filter instance;
    return instance;
}

// Only differences of it count. It starts at 1 rather than 0 so that it has initial data: mold 1.10
// laid a zero-filled thread-local out in front of the read-only-after-relocation area, on a page some
// programs did not map ("cannot apply additional memory protection after relocation" at start).
thread_local int errorsOnThread = 1;

void handOn(log_handler_t next, void* param, int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    next(level, format, args, param);
    va_end(args);
}

void onLine(int level, const char* format, va_list args, void*) {
    if (level <= LOG_ERROR) ++errorsOnThread;
    Filter& f = filter();
    log_handler_t next;
    void* param;
    bool held = false;
    {
        std::lock_guard<std::mutex> lock(f.mutex);
        next = f.next;
        param = f.nextParam;
        if (level <= LOG_WARNING) {
            char text[1024];
            va_list copy;
            va_copy(copy, args);
            std::vsnprintf(text, sizeof(text), format, copy);
            va_end(copy);
            auto line = f.repeats.find(text);
            if (line != f.repeats.end()) {
                ++line->second;
                held = true;
            } else if (f.repeats.size() < kMaxKeptLines) {
                f.repeats.emplace(text, 0);
            }
        }
    }
    if (!held && next) next(level, format, args, param);
}

}  // namespace

void installLogFilter() {
    static std::once_flag once;
    std::call_once(once, [] {
        Filter& f = filter();
        {
            std::lock_guard<std::mutex> lock(f.mutex);
            base_get_log_handler(&f.next, &f.nextParam);
        }
        base_set_log_handler(onLine, nullptr);
    });
}

void setNextLogHandler(log_handler_t handler, void* param) {
    installLogFilter();
    Filter& f = filter();
    std::lock_guard<std::mutex> lock(f.mutex);
    f.next = handler;
    f.nextParam = param;
    if (!handler) {
        // libobs's own handler again behind the filter: take it as base_get_log_handler gives it.
        base_set_log_handler(nullptr, nullptr);
        base_get_log_handler(&f.next, &f.nextParam);
        base_set_log_handler(onLine, nullptr);
    }
}

void logRepeatCounts() {
    Filter& f = filter();
    std::map<std::string, long> repeats;
    log_handler_t next;
    void* param;
    {
        std::lock_guard<std::mutex> lock(f.mutex);
        repeats.swap(f.repeats);
        next = f.next;
        param = f.nextParam;
    }
    if (!next) return;
    for (const auto& line : repeats)
        if (line.second > 0)
            handOn(next, param, LOG_WARNING, "capture: \"%s\" repeated %ld more times", line.first.c_str(),
                   line.second);
}

ThreadErrorWatch::ThreadErrorWatch() : before_(errorsOnThread) {}
ThreadErrorWatch::~ThreadErrorWatch() = default;
bool ThreadErrorWatch::sawError() const { return errorsOnThread != before_; }

}  // namespace zvcapture
