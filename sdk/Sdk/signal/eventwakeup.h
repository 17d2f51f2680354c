#pragma once

#include <poll.h>

#include <cstdint>

namespace zuva {

// Wakes a thread that sleeps in poll(): the thread polls fd() beside its sockets; any thread calls
// wake(). Wakes given while the thread was busy are kept, so none is lost.
class EventWakeup {
public:
    EventWakeup();
    ~EventWakeup();
    EventWakeup(const EventWakeup&) = delete;
    EventWakeup& operator=(const EventWakeup&) = delete;

    bool valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    void wake();
    // Called by the polling thread once fd() is readable.
    void drain();

    // Waits until `fd` shows one of `events`, a wake() comes or timeoutMs passes (-1: no limit);
    // a wake is drained. The events seen on fd (0 for none); -1 when poll() fails.
    int waitFor(int fd, short events, int timeoutMs);

private:
    int fd_ = -1;
};

}  // namespace zuva
