// The engine's log in front of the program's handler: a warning or error the engine repeats (a GL
// error every frame) is logged once, and its repeats as one count; and a thread can ask whether the
// engine reported an error while it made one call (a read-back that failed inside libobs, which
// returns nothing to say so). Internal to platform/capture.
#ifndef ZV_CAPTURE_LOGFILTER_H
#define ZV_CAPTURE_LOGFILTER_H

#include <obs/util/base.h>

namespace zvcapture {

// Puts the filter in front of the handler set now; once per process, at start-up.
void installLogFilter();
// The handler the filter hands lines on to (what a caller's base_set_log_handler sets).
void setNextLogHandler(log_handler_t handler, void* param);
// Logs how often each held-back line repeated since it was first logged, and forgets them.
void logRepeatCounts();

// Counts the engine's error lines on the calling thread while it lives.
class ThreadErrorWatch {
public:
    ThreadErrorWatch();
    ~ThreadErrorWatch();
    ThreadErrorWatch(const ThreadErrorWatch&) = delete;
    ThreadErrorWatch& operator=(const ThreadErrorWatch&) = delete;
    bool sawError() const;

private:
    int before_;
};

}  // namespace zvcapture

#endif
