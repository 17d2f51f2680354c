#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "relaycounters.h"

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

// The relay's outgoing copies, queued and sent a batch per system call (sendmmsg) in the order
// they were queued. Only the address is copied: the bytes must stay put until send().
class SendBatch {
public:
    static constexpr int kCapacity = 64;

    explicit SendBatch(RelayCounters& counters);
    SendBatch(const SendBatch&) = delete;
    SendBatch& operator=(const SendBatch&) = delete;

    // Queues a copy, counted under `counter` once sent; a full queue is sent first.
    void add(int fd, const uint8_t* data, size_t size, const sockaddr_in& to, RelayCounter counter);
    // Sends every queued copy, each tried once: one the socket refuses is counted SendFailed and
    // the rest still go.
    void send(int fd);

private:
    RelayCounters& counters_;
    sockaddr_in to_[kCapacity] = {};
    iovec vectors_[kCapacity] = {};
    mmsghdr messages_[kCapacity] = {};
    RelayCounter counted_[kCapacity] = {};
    int count_ = 0;
};

}  // namespace localserver
}  // namespace orvane
