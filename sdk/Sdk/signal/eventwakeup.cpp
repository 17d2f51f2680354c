/*
 * Lets one thread interrupt another's poll() through an eventfd counter: wake() adds 1, which
 * makes the descriptor readable, and drain() reads the counter back to zero, so three wakes before
 * a drain end one wait.
 */
#include "Sdk/signal/eventwakeup.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

namespace zuva {

EventWakeup::EventWakeup() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

EventWakeup::~EventWakeup() {
    if (fd_ >= 0) ::close(fd_);
}

void EventWakeup::wake() {
    const uint64_t one = 1;
    // A full counter already means "wake up"; nothing to do on failure.
    ssize_t written = ::write(fd_, &one, sizeof one);
    (void)written;
}

void EventWakeup::drain() {
    uint64_t count = 0;
    ssize_t got = ::read(fd_, &count, sizeof count);
    (void)got;
}

int EventWakeup::waitFor(int fd, short events, int timeoutMs) {
    pollfd fds[2] = {{fd, events, 0}, {fd_, POLLIN, 0}};
    const int ready = poll(fds, 2, timeoutMs);
    if (ready < 0) {
        // A signal handler ended the wait early: reported like a timeout, with no events seen.
        return errno == EINTR ? 0 : -1;
    }
    if (fds[1].revents & POLLIN) {
        drain();
    }
    return fds[0].revents;
}

}  // namespace zuva
