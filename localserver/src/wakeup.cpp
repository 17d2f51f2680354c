#include "wakeup.h"

#include <sys/eventfd.h>
#include <unistd.h>

namespace orvane {
namespace localserver {

Wakeup::Wakeup() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

Wakeup::~Wakeup() {
    if (fd_ >= 0) ::close(fd_);
}

void Wakeup::wake() {
    const uint64_t one = 1;
    // A full counter already means "wake up"; nothing to do on failure.
    ssize_t written = ::write(fd_, &one, sizeof one);
    (void)written;
}

void Wakeup::drain() {
    uint64_t count = 0;
    ssize_t got = ::read(fd_, &count, sizeof count);
    (void)got;
}

uint64_t nextLinkId() {
    static std::atomic<uint64_t> next{1};
    return next++;
}

}  // namespace localserver
}  // namespace orvane
