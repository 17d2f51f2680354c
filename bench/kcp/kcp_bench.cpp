// Prints figures for the KCP engine with the signalling SDK's settings:
//  1. echo round trips over a seeded link losing 10 % of datagrams each way, with 60-125 ms
//     round trips, one small message every 20 ms (simulated clock);
//  2. throughput of a lossless transfer between two engines in memory and over UDP on
//     127.0.0.1 (real time).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "ikcp.h"
#include "simulatedlink.h"

namespace {

constexpr int kEchoCount = 1000;
constexpr uint32_t kEchoEveryMs = 20;
constexpr uint32_t kEchoMessageSize = 64;
// With the 1200-byte MTU and KCP's 24-byte header a segment carries 1176 bytes, so one such
// message becomes 86 segments. It has to fit the receive window of 1000, or it could never be put
// together.
constexpr int kTransferMessageSize = 100000;    // the largest signalling frame
constexpr int kHarnessMessageSize = 64 * 1024;  // the message size throughput is compared at
constexpr long long kTransferBytes = 512LL * 1024 * 1024;
// Twice the send window, so the sender always has segments ready without the whole transfer being
// queued in memory.
constexpr int kMaxWaitingSegments = 2000;

// No-delay mode, a 10 ms interval, fast resend after 2 skipped acknowledgements and no congestion
// window. With stream mode off, message boundaries are kept, which the echo's time stamp relies
// on.
void useSdkSettings(ikcpcb* kcp) {
    ikcp_nodelay(kcp, 1, 10, 2, 1);
    ikcp_wndsize(kcp, 1000, 1000);
    ikcp_setmtu(kcp, 1200);
    kcp->stream = 0;
    ikcp_update(kcp, 0);  // starts the clock: flushing does nothing before it
}

// One engine's user data for simulatedOutput(): the link it sends into and the clock of the
// running benchmark, shared by pointer so that both ends see the same time.
struct SimulatedEnd {
    ikcpcb* kcp = nullptr;
    kcptest::SimulatedLink* link = nullptr;
    const uint32_t* now = nullptr;
};

int simulatedOutput(const char* buf, int len, ikcpcb*, void* user) {
    auto* end = static_cast<SimulatedEnd*>(user);
    end->link->send(buf, len, *end->now);
    return 0;
}

// Flushes every millisecond as the UDP transport does, or through ikcp_update.
enum class ServerDrive { FlushEveryMs, Update };

// Each turn of the loop is one simulated millisecond: messages are queued, due datagrams
// delivered, echoes returned and times taken, and both ends flushed last. The fixed seeds make a
// run repeatable.
void echoBench(double lossRate, ServerDrive serverDrive, const char* label) {
    const kcptest::LinkConditions link{lossRate, 0.0, 30, 62};  // one way; round trips 60..124 ms
    kcptest::SimulatedLink up(link, 20240611);
    kcptest::SimulatedLink down(link, 20240612);
    uint32_t now = 0;
    // Each engine gets the address of the object that holds it; the callback uses it only later,
    // once the fields are set. Both ends need the same conversation number, as ikcp_input rejects
    // others.
    SimulatedEnd client{ikcp_create(7, &client), &up, &now};
    SimulatedEnd server{ikcp_create(7, &server), &down, &now};
    for (SimulatedEnd* end : {&client, &server}) {
        ikcp_setoutput(end->kcp, &simulatedOutput);
        useSdkSettings(end->kcp);
    }

    std::vector<uint32_t> rtts;
    int sent = 0;
    std::vector<char> buffer(2048);
    // Ends after 1000 echoes or ten simulated minutes. Sending takes only 1000 * 20 ms = 20 s of
    // that, so the rest is room for resends.
    while (static_cast<int>(rtts.size()) < kEchoCount && now < 600000) {
        ++now;
        // ikcp_flush reads the time from this field and does not advance it, so it is set by hand
        // before anything else happens in the millisecond.
        client.kcp->current = now;
        server.kcp->current = now;
        if (sent < kEchoCount && now % kEchoEveryMs == 0) {
            std::vector<char> message(kEchoMessageSize, 'e');
            // The send time travels in the first four bytes and comes back with the echo: sent at
            // 1000 and received at 1064 gives 64 ms, with no table of messages in flight.
            std::memcpy(message.data(), &now, sizeof(now));
            ikcp_send(client.kcp, message.data(), static_cast<int>(message.size()));
            ++sent;
        }
        up.deliverDue(
            now, [&](const std::vector<char>& d) { ikcp_input(server.kcp, d.data(), static_cast<long>(d.size())); });
        down.deliverDue(
            now, [&](const std::vector<char>& d) { ikcp_input(client.kcp, d.data(), static_cast<long>(d.size())); });
        // ikcp_recv gives a negative value when no complete message is ready. Echoes are queued
        // before the flush below, so they can leave in the same millisecond.
        for (int n = ikcp_recv(server.kcp, buffer.data(), 2048); n >= 0;
             n = ikcp_recv(server.kcp, buffer.data(), 2048)) {
            ikcp_send(server.kcp, buffer.data(), n);
        }
        for (int n = ikcp_recv(client.kcp, buffer.data(), 2048); n >= 0;
             n = ikcp_recv(client.kcp, buffer.data(), 2048)) {
            uint32_t sentAt = 0;
            std::memcpy(&sentAt, buffer.data(), sizeof(sentAt));
            rtts.push_back(now - sentAt);
        }
        ikcp_flush(client.kcp);
        if (serverDrive == ServerDrive::FlushEveryMs) {
            ikcp_flush(server.kcp);
        } else {
            // Unlike a direct flush, this one sends only when the 10 ms interval is due, so an
            // echo can wait several milliseconds longer.
            ikcp_update(server.kcp, now);
        }
    }
    ikcp_release(client.kcp);
    ikcp_release(server.kcp);

    // Sorted in a copy for the percentiles: with 1000 echoes the median is element 500 and the
    // 99th percentile element 990.
    std::vector<uint32_t> sorted = rtts;
    std::sort(sorted.begin(), sorted.end());
    const double average = std::accumulate(rtts.begin(), rtts.end(), 0.0) / static_cast<double>(rtts.size());
    std::printf(
        "echo, %s: %zu echoes, RTT average %.1f ms, median %u ms, 99th percentile %u ms, maximum %u ms "
        "(link: 60-124 ms round trips, %.0f%% loss each way)\n",
        label, rtts.size(), average, sorted[sorted.size() / 2], sorted[sorted.size() * 99 / 100], sorted.back(),
        lossRate * 100);
}

uint32_t realClockMs(std::chrono::steady_clock::time_point start) {
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

// CPU time of this thread: on a shared machine wall time would also count other programs' turns.
double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Sends kTransferBytes from one engine to the other; pump moves datagrams between them.
double transfer(ikcpcb* sender, ikcpcb* receiver, const std::function<void()>& pump,
                int messageSize = kTransferMessageSize) {
    const std::vector<char> message(static_cast<size_t>(messageSize), 't');
    std::vector<char> buffer(static_cast<size_t>(messageSize));
    long long queued = 0;
    long long received = 0;
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = threadCpuSeconds();
    while (received < kTransferBytes) {
        // Only whole messages are queued, so the total may pass the target: 5369 messages of
        // 100000 bytes make 536,900,000 bytes against 536,870,912. Stopping short of the target
        // would leave the outer loop without an end.
        while (queued < kTransferBytes && ikcp_waitsnd(sender) < kMaxWaitingSegments) {
            ikcp_send(sender, message.data(), messageSize);
            queued += messageSize;
        }
        const uint32_t now = realClockMs(start);
        sender->current = now;
        receiver->current = now;
        // The order completes a round trip in one turn: data goes out and is delivered, then the
        // receiver's acknowledgements go out and are delivered, which frees the send window for
        // the next turn.
        ikcp_flush(sender);
        pump();
        ikcp_flush(receiver);
        pump();
        for (int n = ikcp_recv(receiver, buffer.data(), messageSize); n >= 0;
             n = ikcp_recv(receiver, buffer.data(), messageSize)) {
            received += n;
        }
    }
    const double seconds = threadCpuSeconds() - cpuStart;
    // Both engines and the pump run in this thread, so the rate covers the work of both ends: 512
    // MiB in 2 CPU seconds gives 256.
    return static_cast<double>(received) / (1024.0 * 1024.0) / seconds;
}

struct MemoryEnd {
    std::deque<std::vector<char>> outbox;
};

// The datagram is copied because the engine reuses its output buffer once this returns.
int memoryOutput(const char* buf, int len, ikcpcb*, void* user) {
    static_cast<MemoryEnd*>(user)->outbox.emplace_back(buf, buf + len);
    return 0;
}

void memoryThroughput(int messageSize) {
    MemoryEnd a;
    MemoryEnd b;
    ikcpcb* sender = ikcp_create(9, &a);
    ikcpcb* receiver = ikcp_create(9, &b);
    for (ikcpcb* kcp : {sender, receiver}) {
        ikcp_setoutput(kcp, &memoryOutput);
        useSdkSettings(kcp);
    }
    const double rate = transfer(
        sender, receiver,
        [&] {
            // ikcp_input does not call the output function, so the queue does not change while its
            // front element is being read.
            for (; !a.outbox.empty(); a.outbox.pop_front()) {
                ikcp_input(receiver, a.outbox.front().data(), static_cast<long>(a.outbox.front().size()));
            }
            for (; !b.outbox.empty(); b.outbox.pop_front()) {
                ikcp_input(sender, b.outbox.front().data(), static_cast<long>(b.outbox.front().size()));
            }
        },
        messageSize);
    std::printf("throughput, in memory: %.0f MiB per CPU second (%lld MiB in %d-byte messages)\n", rate,
                kTransferBytes / (1024 * 1024), messageSize);
    ikcp_release(sender);
    ikcp_release(receiver);
}

// When the socket buffer is full the datagram is simply lost and the result ignored; KCP sends the
// segment again later.
int udpOutput(const char* buf, int len, ikcpcb*, void* user) {
    return static_cast<int>(send(*static_cast<int*>(user), buf, static_cast<size_t>(len), MSG_DONTWAIT));
}

// Two connected non-blocking UDP sockets on 127.0.0.1.
bool openUdpPair(int& first, int& second) {
    first = socket(AF_INET, SOCK_DGRAM, 0);
    second = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    sockaddr_in firstAddress = address;
    sockaddr_in secondAddress = address;
    const int bufferSize = 8 * 1024 * 1024;
    // One flush can send up to a window of 1000 segments, about 1.2 MB, before the other side is
    // read, so large buffers are asked for; the kernel may grant less.
    for (int fd : {first, second}) {
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bufferSize, sizeof(bufferSize));
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bufferSize, sizeof(bufferSize));
    }
    // Binding to port 0 lets the system choose, so getsockname has to fetch the real ports before
    // each socket can be connected to the other.
    if (first < 0 || second < 0 || bind(first, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        bind(second, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        getsockname(first, reinterpret_cast<sockaddr*>(&firstAddress), &length) != 0 ||
        getsockname(second, reinterpret_cast<sockaddr*>(&secondAddress), &length) != 0 ||
        connect(first, reinterpret_cast<sockaddr*>(&secondAddress), sizeof(secondAddress)) != 0 ||
        connect(second, reinterpret_cast<sockaddr*>(&firstAddress), sizeof(firstAddress)) != 0) {
        return false;
    }
    return true;
}

void udpThroughput() {
    int senderSocket = -1;
    int receiverSocket = -1;
    if (!openUdpPair(senderSocket, receiverSocket)) {
        std::printf("throughput, UDP on 127.0.0.1: sockets unavailable\n");
        return;
    }
    // The engines keep pointers to the two socket variables, which must stay valid until the
    // engines are released.
    ikcpcb* sender = ikcp_create(11, &senderSocket);
    ikcpcb* receiver = ikcp_create(11, &receiverSocket);
    for (ikcpcb* kcp : {sender, receiver}) {
        ikcp_setoutput(kcp, &udpOutput);
        useSdkSettings(kcp);
    }
    // Larger than the 1200-byte MTU, so no datagram is cut.
    char datagram[2048];
    const double rate = transfer(sender, receiver, [&] {
        // Reads until the socket is empty, when the non-blocking recv returns -1.
        for (ssize_t n; (n = recv(receiverSocket, datagram, sizeof(datagram), MSG_DONTWAIT)) > 0;) {
            ikcp_input(receiver, datagram, n);
        }
        for (ssize_t n; (n = recv(senderSocket, datagram, sizeof(datagram), MSG_DONTWAIT)) > 0;) {
            ikcp_input(sender, datagram, n);
        }
    });
    std::printf("throughput, UDP on 127.0.0.1: %.0f MiB per CPU second (%lld MiB in %d-byte messages)\n", rate,
                kTransferBytes / (1024 * 1024), kTransferMessageSize);
    ikcp_release(sender);
    ikcp_release(receiver);
    close(senderSocket);
    close(receiverSocket);
}

}  // namespace

int main() {
    // The first two runs differ only in how the server end is driven, so comparing them shows what
    // the 10 ms interval adds; the third shows the link's delay without loss.
    echoBench(0.10, ServerDrive::FlushEveryMs, "both ends flush every 1 ms");
    echoBench(0.10, ServerDrive::Update, "server on ikcp_update (10 ms interval)");
    echoBench(0.0, ServerDrive::FlushEveryMs, "no loss, for comparison");
    memoryThroughput(kHarnessMessageSize);
    memoryThroughput(kTransferMessageSize);
    udpThroughput();
    return 0;
}
