#include "relaybatch.h"

namespace orvane {
namespace localserver {

ReceiveBatch::ReceiveBatch(size_t maxDatagramBytes)
    : maxDatagramBytes_(maxDatagramBytes), buffers_(kCapacity * maxDatagramBytes) {
    for (int i = 0; i < kCapacity; ++i) {
        vectors_[i] = {buffers_.data() + static_cast<size_t>(i) * maxDatagramBytes_, maxDatagramBytes_};
        messages_[i].msg_hdr.msg_iov = &vectors_[i];
        messages_[i].msg_hdr.msg_iovlen = 1;
        messages_[i].msg_hdr.msg_name = &from_[i];
    }
}

int ReceiveBatch::receive(int fd) {
    // The kernel shortens the address length it was given; the rest of the headers it only writes.
    for (mmsghdr& message : messages_) message.msg_hdr.msg_namelen = sizeof(sockaddr_in);
    // MSG_TRUNC: a datagram longer than its buffer reports its whole length, so it can be dropped.
    return recvmmsg(fd, messages_, kCapacity, MSG_TRUNC, nullptr);
}

SendBatch::SendBatch(RelayCounters& counters) : counters_(counters) {
    for (int i = 0; i < kCapacity; ++i) {
        messages_[i].msg_hdr.msg_name = &to_[i];
        messages_[i].msg_hdr.msg_namelen = sizeof to_[i];
        messages_[i].msg_hdr.msg_iov = &vectors_[i];
        messages_[i].msg_hdr.msg_iovlen = 1;
    }
}

void SendBatch::add(int fd, const uint8_t* data, size_t size, const sockaddr_in& to, RelayCounter counter) {
    if (count_ == kCapacity) send(fd);
    to_[count_] = to;
    vectors_[count_] = {const_cast<uint8_t*>(data), size};
    counted_[count_] = counter;
    ++count_;
}

void SendBatch::send(int fd) {
    for (int first = 0; first < count_;) {
        const int sent = sendmmsg(fd, &messages_[first], static_cast<unsigned>(count_ - first), 0);
        for (int i = first; i < first + sent; ++i) counters_.add(counted_[i]);
        first += sent > 0 ? sent : 0;
        // sendmmsg stops at the first copy the socket refuses (EAGAIN, a pending ICMP error, ...):
        // that one is lost, as with sendto, and the rest still go.
        if (first < count_) {
            counters_.add(RelayCounter::SendFailed);
            ++first;
        }
    }
    count_ = 0;
}

}  // namespace localserver
}  // namespace orvane
