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

}  // namespace localserver
}  // namespace orvane
