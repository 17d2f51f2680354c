#pragma once

#include <atomic>
#include <cstdint>

namespace orvane {
namespace localserver {

// Wakes a transport thread that sleeps in poll(): the thread polls fd(); anyone calls wake().
class Wakeup {
public:
    Wakeup();
    ~Wakeup();
    Wakeup(const Wakeup&) = delete;
    Wakeup& operator=(const Wakeup&) = delete;

    bool valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    void wake();
    // Called by the polling thread once fd() is readable.
    void drain();

private:
    int fd_ = -1;
};

// Link ids are unique across both transports for the life of the process.
uint64_t nextLinkId();

}  // namespace localserver
}  // namespace orvane
