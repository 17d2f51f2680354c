/*
 * Runs one KCP conversation over a connected UDP socket. Dial tries the address as IPv4, then as
 * IPv6, and createSession joins the socket to a KCP control block. Write queues a message and
 * Flush sends it: KCP calls out_wrapper, which leads to output() and the socket. Incoming
 * datagrams go through Update into KCP, and Read takes out the messages they complete. A socket
 * failure in either direction ends in error(), whose errorSeen flag then stops Update, Flush and
 * output.
 */
#include "Sdk/signal/kcp/sess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Sdk/signal/socketerrors.h"
#include "Sdk/utils/stdoutline.h"
#include "Sdk/zuvasdk.h"

namespace {

// KCP segment header: conv u32, cmd u8, frg u8, wnd u16, ts u32, sn u32, una u32, len u32.
constexpr int kSegmentHeaderSize = 24;
constexpr uint8_t kCmdWindowAsk = 83;
// Datagrams fed to KCP per Update at most, so that a flood cannot hold the thread.
constexpr int kMaxDatagramsPerUpdate = 4096;

// Low byte first, whatever the machine's own order: 1000 (0x03E8) is written as E8 03.
void putU16(char* at, uint16_t value) {
    at[0] = static_cast<char>(value & 0xFF);
    at[1] = static_cast<char>(value >> 8);
}

void putU32(char* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// Connecting a UDP socket sends nothing. It fixes the peer, so send and recv need no address,
// datagrams from elsewhere are filtered out, and a refused port can come back as a socket error.
int connectedUdpSocket(int family, const sockaddr* addr, socklen_t length) {
    const int sock = socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0) {
        ZV_INFO(std::string("UDPSession:socket failed:") + std::strerror(errno));
        return -1;
    }
    if (connect(sock, addr, length) != 0) {
        ZV_INFO(std::string("UDPSession:connect failed:") + std::strerror(errno));
        close(sock);
        return -1;
    }
    return sock;
}

}  // namespace

uint64_t iclock64() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

// Wraps to 0 after about 49.7 days, so two values may only be compared by their unsigned
// difference, as MsUntilDue does.
uint32_t iclock() { return static_cast<uint32_t>(iclock64() & 0xFFFFFFFFu); }

uint64_t currentMs() { return iclock64(); }

UDPSession::UDPSession(int sock, ikcpcb* kcp) : sock(sock), kcp(kcp) {}

UDPSession::~UDPSession() {
    if (kcp) {
        ikcp_release(kcp);
    }
    if (sock >= 0) {
        close(sock);
    }
}

UDPSession* UDPSession::DialWithOptions(const char* ip, unsigned short port, size_t dataShards, size_t parityShards) {
    if (dataShards > 0 && parityShards > 0) {
        ZV_INFO("UDPSession:forward error correction is not supported");
        return nullptr;
    }
    return Dial(ip, port);
}

UDPSession* UDPSession::Dial(const char* ip, unsigned short port) {
    if (ip == nullptr) {
        return nullptr;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    int sock = -1;
    if (inet_pton(AF_INET, ip, &addr.sin_addr) == 1) {
        sock = connectedUdpSocket(AF_INET, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr));
    } else {
        sock = dialIPv6(ip, port);
    }
    if (sock < 0) {
        return nullptr;
    }
    return createSession(sock);
}

int UDPSession::dialIPv6(const char* ip, unsigned short port) {
    sockaddr_in6 addr{};
    addr.sin6_family = AF_INET6;
    addr.sin6_port = htons(port);
    if (inet_pton(AF_INET6, ip, &addr.sin6_addr) != 1) {
        ZV_INFO(std::string("UDPSession:not an IP address:") + ip);
        return -1;
    }
    return connectedUdpSocket(AF_INET6, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr));
}

UDPSession* UDPSession::createSession(int sock) {
    // Update reads until recv reports a transient error; on a blocking socket that loop would hang
    // once the last datagram was taken.
    const int flags = fcntl(sock, F_GETFL, 0);
    if (flags < 0 || fcntl(sock, F_SETFL, flags | O_NONBLOCK) < 0) {
        ZV_INFO(std::string("UDPSession:non-blocking mode failed:") + std::strerror(errno));
        close(sock);
        return nullptr;
    }
    // The conversation id comes from the C library's generator, as every client of this protocol does.
    ikcpcb* kcp = ikcp_create(static_cast<IUINT32>(std::rand()), nullptr);
    if (kcp == nullptr) {
        ZV_INFO("UDPSession:cannot create the KCP control block");
        close(sock);
        return nullptr;
    }
    auto* session = new UDPSession(sock, kcp);
    // KCP passes this pointer to out_wrapper, so it must be set before anything is sent.
    // ikcp_create got null because the session did not exist yet.
    kcp->user = session;
    ikcp_setoutput(kcp, &UDPSession::out_wrapper);
    ikcp_update(kcp, iclock());  // starts KCP's clock: a flush does nothing before the first update
    return session;
}

void UDPSession::Destroy(UDPSession* session) { delete session; }

int UDPSession::out_wrapper(const char* buf, int len, ikcpcb*, void* user) {
    return static_cast<UDPSession*>(user)->output(buf, len);
}

int UDPSession::output(const char* buf, int len) {
    if (errorSeen) {
        return -1;
    }
    const ssize_t sent = send(sock, buf, static_cast<size_t>(len), MSG_NOSIGNAL);
    if (sent < 0 && zuva::isTransientSocketError(errno)) {
        return 0;  // the datagram is lost; KCP sends it again
    }
    if (sent <= 0) {
        error(sent < 0 ? errno : 0);
        return -1;
    }
    return 0;
}

void UDPSession::Update(uint32_t current) {
    if (errorSeen) {
        return;
    }
    for (int i = 0; i < kMaxDatagramsPerUpdate; ++i) {
        const ssize_t got = recv(sock, datagramBuffer, sizeof(datagramBuffer), 0);
        if (got < 0 && zuva::isTransientSocketError(errno)) {
            break;
        }
        if (got <= 0) {
            error(got < 0 ? errno : 0);
            return;
        }
        // Set before KCP judges the datagram: even one that KCP rejects shows that the server's
        // address answers.
        receivedDatagram = true;
        if (ikcp_input(kcp, datagramBuffer, got) < 0) {
            // Noise on the port; the first one of a session is worth a line, a flood is not.
            if (droppedDatagrams++ == 0) {
                ZV_INFO("UDPSession:datagram of " + std::to_string(got) + " bytes is not for this session");
            }
        }
    }
    Flush(current);
}

void UDPSession::Flush(uint32_t current) {
    if (errorSeen) {
        return;
    }
    // ikcp_update sets KCP's current time but flushes only when its interval has come; the
    // explicit flush after it sends without that wait and uses the time just set.
    ikcp_update(kcp, current);
    ikcp_flush(kcp);
}

int UDPSession::MsUntilDue(uint32_t current) const {
    if (ikcp_waitsnd(kcp) == 0) {
        return -1;
    }
    // ikcp_check gives an absolute time, and the unsigned subtraction survives the clock's wrap:
    // due at 3 with current 0xFFFFFFFE gives 5 ms.
    return static_cast<int>(ikcp_check(kcp, current) - current);
}

int UDPSession::Read(char* buf, size_t len) {
    // The rest of an earlier long message goes out before KCP is asked again, which keeps the
    // bytes in order. For a 25-byte message read with len 5 and then 20, the first call leaves
    // start 5 and fill 20, and the second empties the buffer and puts start back to 0.
    if (streamBufferFill > 0) {
        const size_t count = std::min(len, streamBufferFill);
        std::memcpy(buf, streamBuffer.data() + streamBufferStart, count);
        streamBufferStart += count;
        streamBufferFill -= count;
        if (streamBufferFill == 0) {
            streamBufferStart = 0;
        }
        return static_cast<int>(count);
    }
    // Negative means that no complete message waits; 0 is a complete message without bytes,
    // dropped here because returning 0 would tell the caller that nothing is left.
    int size = ikcp_peeksize(kcp);
    while (size == 0) {
        skipEmptyMessage();
        size = ikcp_peeksize(kcp);
    }
    if (size <= 0) {
        return 0;
    }
    // The message fits the caller's buffer, so it is copied once, without the detour through
    // streamBuffer.
    if (static_cast<size_t>(size) <= len) {
        return ikcp_recv(kcp, buf, size);
    }
    if (streamBuffer.size() < static_cast<size_t>(size)) {
        streamBuffer.resize(static_cast<size_t>(size));
    }
    // KCP hands out whole messages only and refuses a buffer that is too small, so the message is
    // taken in full and the caller gets its first len bytes.
    const int got = ikcp_recv(kcp, streamBuffer.data(), size);
    if (got < 0) {
        return got;
    }
    std::memcpy(buf, streamBuffer.data(), len);
    streamBufferStart = len;
    streamBufferFill = static_cast<size_t>(got) - len;
    return static_cast<int>(len);
}

void UDPSession::skipEmptyMessage() {
    char none = 0;
    // With length 0, ikcp_recv removes the empty message; a negative length would only peek and
    // leave Read looping.
    ikcp_recv(kcp, &none, 0);
}

int UDPSession::Write(const char* buf, size_t len) {
    const int result = ikcp_send(kcp, buf, static_cast<int>(len));
    // Returns len rather than KCP's own success value, because RtcUdpSignal::SendMsg adds the
    // result to sentCount.
    return result < 0 ? result : static_cast<int>(len);
}

int UDPSession::waitsnd() const { return ikcp_waitsnd(kcp); }

bool UDPSession::SetDSCP(int dscp) {
    // DSCP fills the upper six bits of the byte, and the lower two belong to congestion
    // notification: 46 becomes 184 (0xB8).
    const int tos = (dscp & 0x3F) << 2;
    return setsockopt(sock, IPPROTO_IP, IP_TOS, &tos, sizeof(tos)) == 0;
}

void UDPSession::SetStreamMode(bool stream) { kcp->stream = stream ? 1 : 0; }

void UDPSession::NoDelay(int nodelay, int interval, int resend, int nc) {
    ikcp_nodelay(kcp, nodelay, interval, resend, nc);
}

void UDPSession::WndSize(int sndwnd, int rcvwnd) { ikcp_wndsize(kcp, sndwnd, rcvwnd); }

// The size includes KCP's 24-byte segment header: an MTU of 1200 leaves 1176 bytes of payload per
// segment.
bool UDPSession::SetMtu(int mtu) { return ikcp_setmtu(kcp, mtu) == 0; }

// Builds the segment by hand and sends it past KCP's queue, so it is not resent if lost. The
// fields not written stay 0, including the payload length.
void UDPSession::Announce(int rcvwnd) {
    char segment[kSegmentHeaderSize] = {0};
    putU32(segment, kcp->conv);
    segment[4] = static_cast<char>(kCmdWindowAsk);
    // The window field has 16 bits: 70000 would go out as 65535 instead of wrapping to 4464.
    putU16(segment + 6, static_cast<uint16_t>(std::clamp(rcvwnd, 0, 0xFFFF)));
    putU32(segment + 8, iclock());
    output(segment, kSegmentHeaderSize);
}

void UDPSession::setErrorCallBack(ErrorCallBack callback, void* user) {
    errorCallback = callback;
    errorUser = user;
}

void UDPSession::error(int err) {
    // Set before the callback runs, so output() and Update() already refuse further work and
    // cannot report a second error.
    errorSeen = true;
    // "udp error111:" is a fixed text of this line, kept as it is.
    zuva::writeStdoutLine("udp error111:" + std::to_string(err));
    if (errorCallback) {
        // This can run inside ikcp_flush, by way of output(), so the callback must not destroy the
        // session; RtcUdpSignal::udpError just writes a line and sets a flag.
        errorCallback(errorUser, err);
    }
}
