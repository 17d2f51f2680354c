/*
 * Plays the server end of the KCP transport over one UDP socket, on a thread of its own. Each
 * round of the loop drains the socket, logs every datagram that holds a whole KCP segment, feeds
 * those not dropped to the session they belong to, and then takes complete messages out as frames.
 * Calls from the test thread share the sessions, the log and the KCP state with that thread under
 * one mutex. The port is closed by the loop itself, on request.
 */
#include "udp_loopback_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/ip.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "Sdk/signal/kcp/rtcudpsignal.h"
#include "kcp/ikcp.h"

namespace zvtest {

namespace {

// conv 4, cmd 1, frg 1, wnd 2, then ts, sn, una and len at 4 bytes each: 24.
constexpr size_t kSegmentHeaderSize = 24;
constexpr int kPeerReceiveBuffer = 8 * 1024 * 1024;  // room for a whole send window of the client

// KCP puts its integers on the wire low byte first: 01 02 00 00 reads as 513.
uint32_t readU32(const unsigned char* at) {
    return uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) | (uint32_t(at[3]) << 24);
}

// The cut to 32 bits wraps after about 49 days, which KCP tolerates because it compares times by
// signed difference.
uint32_t nowMs() {
    return static_cast<uint32_t>(std::chrono::duration_cast<milliseconds>(Clock::now().time_since_epoch()).count());
}

// Returns a non-blocking socket that the caller must close. Non-blocking matters: receiveDatagrams
// reads until recvmsg fails, and would otherwise hang there with the mutex held.
int boundUdpSocket(int& port) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        throw std::runtime_error("socket failed");
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(addr);
    // sin_port is still 0, so the kernel picks a free port and getsockname tells which.
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
        close(fd);
        throw std::runtime_error("bind failed");
    }
    port = ntohs(addr.sin_port);
    return fd;
}

}  // namespace

std::vector<KcpSegmentHeader> parseKcpSegments(const char* data, size_t size) {
    std::vector<KcpSegmentHeader> out;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    size_t offset = 0;
    while (size - offset >= kSegmentHeaderSize) {
        const unsigned char* at = bytes + offset;
        KcpSegmentHeader h;
        h.conv = readU32(at);
        h.cmd = at[4];
        h.frg = at[5];
        h.wnd = static_cast<uint16_t>(at[6] | (at[7] << 8));
        h.ts = readU32(at + 8);
        h.sn = readU32(at + 12);
        h.una = readU32(at + 16);
        h.len = readU32(at + 20);
        // Compared by subtraction so that a huge len cannot wrap the sum. In a 60-byte datagram a
        // first segment may carry 60 - 24 = 36 bytes; at 37 parsing stops, keeping the headers
        // found before it. It also keeps offset from passing size, so the loop condition cannot
        // underflow.
        if (h.len > size - offset - kSegmentHeaderSize) {
            break;
        }
        out.push_back(h);
        offset += kSegmentHeaderSize + h.len;
    }
    return out;
}

int closedUdpPort() {
    int port = 0;
    close(boundUdpSocket(port));
    return port;
}

// One KCP conversation with one client address. KCP holds a pointer to this object for its output
// callback, so it must stay at its address; fd is borrowed and not closed here.
struct UdpLoopbackPeer::Session {
    Session(int fd, const sockaddr_in& client, uint32_t conv, int index) : fd(fd), client(client), index(index) {
        kcp = ikcp_create(conv, this);
        ikcp_setoutput(kcp, &Session::output);
        ikcp_nodelay(kcp, RtcUdpSignal::kKcpNoDelay, RtcUdpSignal::kKcpIntervalMs, RtcUdpSignal::kKcpFastResend,
                     RtcUdpSignal::kKcpNoCongestionWindow);
        ikcp_wndsize(kcp, RtcUdpSignal::kKcpSendWindow, RtcUdpSignal::kKcpRecvWindow);
        ikcp_setmtu(kcp, RtcUdpSignal::kKcpMtu);
        ikcp_update(kcp, nowMs());  // starts the clock: flushing does nothing before it
    }
    ~Session() { ikcp_release(kcp); }

    static int output(const char* buf, int len, ikcpcb*, void* user) {
        auto* self = static_cast<Session*>(user);
        // The result is ignored: to KCP a failed send is like a lost datagram, and unacknowledged
        // data is sent again.
        sendto(self->fd, buf, static_cast<size_t>(len), 0, reinterpret_cast<const sockaddr*>(&self->client),
               sizeof(self->client));
        return 0;
    }

    int fd;
    sockaddr_in client;
    int index;
    ikcpcb* kcp = nullptr;
};

// A pause of at least a KCP step puts each piece into a message of its own.
UdpLoopbackPeer::UdpLoopbackPeer() : LoopbackPeer(milliseconds(1)) {
    fd = boundUdpSocket(listenPort);
    // The forced variant may exceed the system limit but needs privileges; without them the plain
    // option gets as much as the limit allows.
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &kPeerReceiveBuffer, sizeof(kPeerReceiveBuffer)) != 0) {
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kPeerReceiveBuffer, sizeof(kPeerReceiveBuffer));
    }
    const int on = 1;
    // Makes the kernel attach the TOS byte to each datagram, for receiveDatagrams to log.
    setsockopt(fd, IPPROTO_IP, IP_RECVTOS, &on, sizeof(on));
    thread = std::thread(&UdpLoopbackPeer::loop, this);
}

UdpLoopbackPeer::~UdpLoopbackPeer() {
    // The loop uses the sessions and the socket, so it has to end before they go.
    stopThread();
    std::lock_guard<std::mutex> lock(mutex);
    current.reset();
    sessions.clear();
    // After closePort the descriptor is already closed, and its number may belong to something
    // else by now.
    if (!closed) {
        close(fd);
    }
}

std::vector<PeerDatagram> UdpLoopbackPeer::datagrams() {
    std::lock_guard<std::mutex> lock(mutex);
    return datagramLog;
}

// The filter runs on the peer's thread with the mutex held, so it must not call peer methods that
// lock it. An empty filter drops nothing.
void UdpLoopbackPeer::setDropFilter(std::function<bool(const PeerDatagram&)> filter) {
    std::lock_guard<std::mutex> lock(mutex);
    dropFilter = std::move(filter);
}

bool UdpLoopbackPeer::sendRaw(const std::string& bytes) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!current || closed) {
        return false;
    }
    if (ikcp_send(current->kcp, bytes.data(), static_cast<int>(bytes.size())) < 0) {
        return false;
    }
    // ikcp_send only queues. The flush sends at once what the window allows, instead of at the
    // next interval; true means queued, not delivered.
    ikcp_update(current->kcp, nowMs());
    ikcp_flush(current->kcp);
    return true;
}

// Bypasses KCP: the bytes reach the newest session's client as they are, with no header added and
// no resending.
bool UdpLoopbackPeer::sendDatagram(const std::string& bytes) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!current || closed) {
        return false;
    }
    return sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&current->client),
                  sizeof(current->client)) == static_cast<ssize_t>(bytes.size());
}

void UdpLoopbackPeer::closePort() {
    // Only a request: the loop closes the socket between two rounds, so never while it is polling
    // or reading it.
    closeRequested = true;
    waitFor([&] { return closed.load(); });
}

void UdpLoopbackPeer::loop() {
    while (!stopping) {
        if (closeRequested && !closed) {
            // sendRaw and sendDatagram check closed under this same lock, so they cannot use the
            // descriptor once it is closed.
            std::lock_guard<std::mutex> lock(mutex);
            close(fd);
            closed = true;
        }
        if (closed) {
            std::this_thread::sleep_for(milliseconds(1));
            continue;
        }
        pollfd waitFor{fd, POLLIN, 0};
        // Waits outside the lock so test calls can get in. The 1 ms limit keeps KCP's timers and
        // resends running when nothing arrives.
        poll(&waitFor, 1, 1);
        std::lock_guard<std::mutex> lock(mutex);
        receiveDatagrams();
        driveSessions();
    }
}

void UdpLoopbackPeer::receiveDatagrams() {
    char buffer[2048];
    char control[64];
    for (;;) {
        sockaddr_in from{};
        iovec io{buffer, sizeof(buffer)};
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof(from);
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof(control);
        const ssize_t got = recvmsg(fd, &message, 0);
        if (got < 0) {
            return;  // EAGAIN, or an error the next round sees again
        }
        int tos = -1;
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TOS) {
                tos = *reinterpret_cast<unsigned char*>(CMSG_DATA(c));
            }
        }
        auto segments = parseKcpSegments(buffer, static_cast<size_t>(got));
        if (segments.empty()) {
            continue;
        }
        // Comes before the filter, so even a dropped first datagram opens a session and counts as
        // one.
        auto session = sessionFor(segments.front().conv, from);
        PeerDatagram datagram{session->index, static_cast<size_t>(got), tos, std::move(segments), Clock::now(), false};
        // A dropped datagram stays in the log, marked as such, but KCP never sees it, as if the
        // network had lost it.
        datagram.dropped = dropFilter && dropFilter(datagram);
        datagramLog.push_back(datagram);
        if (!datagram.dropped) {
            ikcp_input(session->kcp, buffer, got);
        }
    }
}

std::shared_ptr<UdpLoopbackPeer::Session> UdpLoopbackPeer::sessionFor(uint32_t conv, const sockaddr_in& from) {
    for (const auto& s : sessions) {
        if (s->kcp->conv == conv && s->client.sin_port == from.sin_port &&
            s->client.sin_addr.s_addr == from.sin_addr.s_addr) {
            return s;
        }
    }
    // Sessions stay in the list until destruction, so its size gives the next unused index: 0,
    // then 1. The newest session becomes the target of sends; later datagrams of an older one do
    // not change that.
    auto session = std::make_shared<Session>(fd, from, conv, static_cast<int>(sessions.size()));
    sessions.push_back(session);
    recordSessionStart();
    current = session;
    return session;
}

void UdpLoopbackPeer::driveSessions() {
    const uint32_t now = nowMs();
    for (const auto& s : sessions) {
        // While reading is off, messages stay inside KCP, its receive window fills up and the
        // client has to hold back.
        while (readingEnabled) {
            const int size = ikcp_peeksize(s->kcp);
            if (size < 0) {
                break;
            }
            std::string frame(static_cast<size_t>(size), '\0');
            char none = 0;
            // An empty message must be taken out too, or it would block those behind it; it gets a
            // dummy byte as its buffer.
            if (ikcp_recv(s->kcp, size > 0 ? &frame[0] : &none, size) < 0) {
                break;
            }
            recordFrame(s->index, std::move(frame));
        }
        ikcp_update(s->kcp, now);
        // Sends acknowledgements and the reopened window in this round rather than at KCP's next
        // interval.
        ikcp_flush(s->kcp);
    }
}

}  // namespace zvtest
