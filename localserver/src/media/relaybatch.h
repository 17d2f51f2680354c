#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvane {
namespace localserver {

// Datagrams taken from the relay's non-blocking socket a batch per system call (recvmmsg), each
// into a buffer of its own that stays put until the next receive. Allocates only when made.
class ReceiveBatch {
public:
    static constexpr int kCapacity = 32;

    explicit ReceiveBatch(size_t maxDatagramBytes);
    ReceiveBatch(const ReceiveBatch&) = delete;
    ReceiveBatch& operator=(const ReceiveBatch&) = delete;

    // Takes up to kCapacity waiting datagrams; returns how many, or -1 with errno (EAGAIN: none).
    int receive(int fd);
    const uint8_t* data(int index) const { return buffers_.data() + static_cast<size_t>(index) * maxDatagramBytes_; }
    // The datagram's whole length: longer than its buffer when it was cut short.
    size_t size(int index) const { return messages_[index].msg_len; }
    const sockaddr_in& from(int index) const { return from_[index]; }

private:
    const size_t maxDatagramBytes_;
    std::vector<uint8_t> buffers_;
    sockaddr_in from_[kCapacity] = {};
    iovec vectors_[kCapacity] = {};
    mmsghdr messages_[kCapacity] = {};
};

}  // namespace localserver
}  // namespace orvane
