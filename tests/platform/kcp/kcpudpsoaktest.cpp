// Two engines with the SDK's settings over real UDP sockets on 127.0.0.1, each losing 30 % of what
// it sends (seeded), one echoing what the other sends. The echoing side reads in bursts, so its
// receive window keeps closing and its window tells keep getting lost: sending must never stall
// for long, whichever segment, acknowledgement, tell or probe is lost. The longest wait is printed.
//
// Both engines run on the test's own clock, one millisecond per round: a round reads what arrived
// (a datagram on the loopback interface is queued for its reader before send() returns), lets the
// echoing side read in its phases and updates both engines. So the waits are the protocol's, the
// same on a loaded 2-core machine or under a sanitizer as on an idle one, and the bound of 2 s holds
// wherever the protocol holds it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ikcp.h"

namespace {

constexpr int kMessages = 2000;
constexpr double kLoss = 0.30;
constexpr uint32_t kLongestStallMs = 2000;
constexpr uint32_t kGiveUpMs = 120000;
constexpr int kSoakMaxWaitingSegments = 400;  // the sender keeps this much queued at most
constexpr int kEchoWindow = 128;              // the smallest receive window, so it fills quickly
constexpr uint32_t kReadPhaseMs = 100;        // the echoing side reads every other phase

struct LossyEnd {
    int fd = -1;
    std::mt19937 random;
    ikcpcb* kcp = nullptr;

    static int output(const char* buf, int len, ikcpcb*, void* user) {
        auto* end = static_cast<LossyEnd*>(user);
        if (std::uniform_real_distribution<double>(0.0, 1.0)(end->random) < kLoss) {
            return 0;
        }
        send(end->fd, buf, static_cast<size_t>(len), MSG_DONTWAIT);
        return 0;
    }

    // Feeds every datagram that arrived.
    void receive() {
        char datagram[2048];
        for (ssize_t n; (n = recv(fd, datagram, sizeof(datagram), MSG_DONTWAIT)) > 0;) {
            ikcp_input(kcp, datagram, static_cast<long>(n));
        }
    }
};

bool openPair(int& first, int& second) {
    first = socket(AF_INET, SOCK_DGRAM, 0);
    second = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sockaddr_in firstAddress = address;
    sockaddr_in secondAddress = address;
    socklen_t length = sizeof(address);
    return first >= 0 && second >= 0 && bind(first, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
           bind(second, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
           getsockname(first, reinterpret_cast<sockaddr*>(&firstAddress), &length) == 0 &&
           getsockname(second, reinterpret_cast<sockaddr*>(&secondAddress), &length) == 0 &&
           connect(first, reinterpret_cast<sockaddr*>(&secondAddress), sizeof(secondAddress)) == 0 &&
           connect(second, reinterpret_cast<sockaddr*>(&firstAddress), sizeof(firstAddress)) == 0;
}

void configure(ikcpcb* kcp, int receiveWindow, uint32_t now) {
    ikcp_setoutput(kcp, &LossyEnd::output);
    ikcp_nodelay(kcp, 1, 10, 2, 1);
    ikcp_wndsize(kcp, 1000, receiveWindow);
    ikcp_setmtu(kcp, 1200);
    ikcp_update(kcp, now);
}

TEST(KcpUdpSoak, EchoesUnderThirtyPercentLossWithoutAStallOverTwoSeconds) {
    LossyEnd client;
    LossyEnd server;
    ASSERT_TRUE(openPair(client.fd, server.fd));
    client.random.seed(20240611);
    server.random.seed(20240612);
    uint32_t now = 0;
    client.kcp = ikcp_create(0x50A5, &client);
    server.kcp = ikcp_create(0x50A5, &server);
    configure(client.kcp, 1000, now);
    configure(server.kcp, kEchoWindow, now);

    int sent = 0;
    int echoed = 0;
    uint32_t lastProgress = 0;
    uint32_t longestStall = 0;
    std::vector<char> buffer(4096);
    for (; echoed < kMessages && now < kGiveUpMs; ++now) {
        while (sent < kMessages && ikcp_waitsnd(client.kcp) < kSoakMaxWaitingSegments) {
            const std::string message = std::to_string(sent) + ":" + std::string(static_cast<size_t>(sent % 300), 'm');
            ASSERT_EQ(static_cast<int>(message.size()),
                      ikcp_send(client.kcp, message.data(), static_cast<int>(message.size())));
            ++sent;
        }
        client.receive();
        server.receive();
        if ((now / kReadPhaseMs) % 2 == 0) {
            for (int n = ikcp_recv(server.kcp, buffer.data(), static_cast<int>(buffer.size())); n >= 0;
                 n = ikcp_recv(server.kcp, buffer.data(), static_cast<int>(buffer.size()))) {
                ASSERT_GE(ikcp_send(server.kcp, buffer.data(), n), 0);
            }
        }
        for (int n = ikcp_recv(client.kcp, buffer.data(), static_cast<int>(buffer.size())); n >= 0;
             n = ikcp_recv(client.kcp, buffer.data(), static_cast<int>(buffer.size()))) {
            const std::string message(buffer.data(), static_cast<size_t>(n));
            ASSERT_EQ(std::to_string(echoed), message.substr(0, message.find(':'))) << "in order, exactly once";
            ++echoed;
            longestStall = std::max(longestStall, now - lastProgress);
            lastProgress = now;
        }
        for (ikcpcb* kcp : {client.kcp, server.kcp}) {
            ikcp_update(kcp, now);
            ikcp_flush(kcp);
        }
    }
    EXPECT_EQ(kMessages, echoed);
    EXPECT_LE(longestStall, kLongestStallMs) << "after " << now << " ms";
    std::printf("%d echoes in %u ms, longest wait for the next one %u ms\n", echoed, now, longestStall);
    ikcp_release(client.kcp);
    ikcp_release(server.kcp);
    close(client.fd);
    close(server.fd);
}

}  // namespace
