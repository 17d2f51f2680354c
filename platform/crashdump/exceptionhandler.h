#pragma once

#include <string>

namespace zvcrash {

// Asked first when a crash signal arrives; returning false leaves the crash to earlier handlers.
using FilterCallback = bool (*)(void* context);

// Called after the dump "<dump_dir>/<minidump_id>.dmp" was written (succeeded true) or could not be.
// It runs inside the signal handler of the crashed thread, so it must only do async-signal-safe work.
// Its result tells whether the crash counts as handled.
using MinidumpCallback = bool (*)(const char* dump_dir, const char* minidump_id, void* context, bool succeeded);

// Catches SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT on an alternate stack and writes a text dump
// (signal, faulting address, program counter, backtrace, /proc/self/maps) into the dump folder, using
// only async-signal-safe calls. Afterwards the process still ends by the original signal.
//
// One handler is active at a time: a newer handler takes over from an older one; destroying the active
// handler removes the signal handlers again and restores the ones found at install time.
// The alternate stack is set up for the installing thread; other threads use their own stacks.
class ExceptionHandler {
public:
    ExceptionHandler(const std::string& dump_path, FilterCallback filter, MinidumpCallback callback,
                     void* callback_context, bool install_handler);
    ~ExceptionHandler();

    ExceptionHandler(const ExceptionHandler&) = delete;
    ExceptionHandler& operator=(const ExceptionHandler&) = delete;

    const std::string& dump_path() const { return dump_path_; }
    bool installed() const { return installed_; }

    // Writes the dump for one caught signal and calls back; used by the signal handler only.
    bool handleSignal(int sig, void* siginfo, void* ucontext);

private:
    const std::string dump_path_;
    const FilterCallback filter_;
    const MinidumpCallback callback_;
    void* const callback_context_;
    bool installed_ = false;
};

}  // namespace zvcrash
