#pragma once

// The speed test's result recorder and a small UDP stand-in for the answers the local relays
// cannot give (echoes from elsewhere, cut-short datagrams).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "journal.h"
#include "private/cfullspeed.h"

namespace zvtest {

// The order of the fields matters: the recorder fills them by position from the callback's
// arguments, and five of them are plain ints that could be swapped without a compile error.
struct SpeedResult {
    std::string host;
    int port = 0;
    int rtt = 0;
    int loss = 0;
    int jitter = 0;
    int up = 0;
    int down = 0;
};

// Journal entries: "first <host>:<port> ..." for the ranking, "one <host>:<port>" per server,
// "all" at the end.
class RecordingSpeedCallback : public zuva::CFullSpeedCallBack {
public:
    void OnOneServerFinished(const std::string& host, int port, int rtt, int loss, int jitter, int up,
                             int down) override {
        {
            // The lock covers the vector only and is released before the journal call, so a reader
            // woken by the entry can take it at once and already finds the result.
            std::lock_guard<std::mutex> lock(mutex);
            results_.push_back({host, port, rtt, loss, jitter, up, down});
        }
        journal.add("one " + host + ":" + std::to_string(port));
    }
    void OnAllServerFinished() override { journal.add("all"); }
    void OnFirstTest(std::list<zuva::stServer> servers) override {
        // The text is built before the list is moved into ranked_, as the moved-from list can no
        // longer be relied on. Servers a and b on port 1 give "first a:1 b:1".
        std::string entry = "first";
        for (const zuva::stServer& server : servers) entry += " " + server.host + ":" + std::to_string(server.port);
        {
            std::lock_guard<std::mutex> lock(mutex);
            ranked_ = std::move(servers);
        }
        journal.add(entry);
    }

    // Hands out a copy made under the lock, so the caller can walk it while callbacks go on.
    std::list<zuva::stServer> ranked() const {
        std::lock_guard<std::mutex> lock(mutex);
        return ranked_;
    }
    std::vector<SpeedResult> results() const {
        std::lock_guard<std::mutex> lock(mutex);
        return results_;
    }
    bool waitFinished(milliseconds limit) const { return journal.waitCount("all", 1, limit); }

    Journal journal;

private:
    mutable std::mutex mutex;
    std::list<zuva::stServer> ranked_;
    std::vector<SpeedResult> results_;
};

// A UDP server on ip (a free port) that keeps every datagram it receives and answers it as told.
class UdpEchoStandIn {
public:
    enum class Answer {
        Echo,              // the datagram, from where it was received
        FromOtherPort,     // the datagram, from another port of the same address
        FromOtherAddress,  // the datagram, from the same port of 127.0.0.9
        CutShort,          // its last five bytes only
        ProbesOnly,        // probes echoed; bursts answered from another port
    };

    UdpEchoStandIn(const std::string& ip, Answer answer) : answer_(answer) {
        // Port 0 lets the system pick a free port, which getsockname then reads back in network
        // byte order.
        socket_ = bound(ip, 0);
        sockaddr_in address{};
        socklen_t length = sizeof(address);
        getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // The first socket still holds its port, so a second bind to port 0 on the same address
        // has to get a different one.
        if (answer == Answer::FromOtherPort || answer == Answer::ProbesOnly) other_ = bound(ip, 0);
        // Needs port_ from above. The same port number can be bound again because the address
        // differs.
        if (answer == Answer::FromOtherAddress) other_ = bound("127.0.0.9", port_);
        // The thread starts last, when both sockets and the port are set; it reads them without a
        // lock.
        worker_ = std::thread([this] { serve(); });
    }
    ~UdpEchoStandIn() {
        // The worker sees the flag after its current poll, within about 5 ms when nothing arrives.
        // It must be joined before the sockets close, or it could poll or send on a descriptor
        // that is already closed.
        stop_ = true;
        worker_.join();
        close(socket_);
        if (other_ >= 0) close(other_);
    }
    UdpEchoStandIn(const UdpEchoStandIn&) = delete;
    UdpEchoStandIn& operator=(const UdpEchoStandIn&) = delete;

    // The second socket counts only for the answers that send from it; for Echo and CutShort it
    // stays at -1 by design.
    bool ok() const { return socket_ >= 0 && (other_ >= 0 || !needsOther()); }
    int port() const { return port_; }
    std::vector<std::vector<uint8_t>> received() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }
    size_t receivedOfSize(size_t size) const {
        std::lock_guard<std::mutex> lock(mutex_);
        size_t count = 0;
        for (const auto& datagram : received_) count += datagram.size() == size ? 1 : 0;
        return count;
    }

private:
    bool needsOther() const { return answer_ != Answer::Echo && answer_ != Answer::CutShort; }

    static int bound(const std::string& ip, int port) {
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, ip.c_str(), &address.sin_addr);
        // A failed bind closes the socket and gives -1, the same value as a failed socket call, so
        // ok() has one thing to test.
        if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            close(fd);
            return -1;
        }
        return fd;
    }

    void serve() {
        std::vector<uint8_t> buffer(2048);
        while (!stop_) {
            pollfd readable{socket_, POLLIN, 0};
            // The short timeout is what lets the loop notice the stop flag. Timeouts and errors
            // both go round again, and poll skips a negative descriptor, so a failed bind just
            // idles here until the destructor runs.
            if (poll(&readable, 1, 5) <= 0) continue;
            sockaddr_in from{};
            socklen_t length = sizeof(from);
            const ssize_t got =
                recvfrom(socket_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
            // Empty datagrams are neither stored nor answered.
            if (got <= 0) continue;
            std::vector<uint8_t> datagram(buffer.begin(), buffer.begin() + got);
            {
                // Stored before it is answered, so a client that has its reply can already find
                // the datagram in received().
                std::lock_guard<std::mutex> lock(mutex_);
                received_.push_back(datagram);
            }
            answer(datagram, from);
        }
    }

    void answer(const std::vector<uint8_t>& datagram, const sockaddr_in& to) {
        const auto* address = reinterpret_cast<const sockaddr*>(&to);
        // The size alone tells a probe from a burst datagram, which is why a burst of exactly the
        // probe's size would be echoed as a probe.
        const bool probe = datagram.size() == zuva::CFullSpeed::kProbeSize;
        switch (answer_) {
            case Answer::Echo:
                sendto(socket_, datagram.data(), datagram.size(), 0, address, sizeof(to));
                break;
            case Answer::FromOtherPort:
            case Answer::FromOtherAddress:
                sendto(other_, datagram.data(), datagram.size(), 0, address, sizeof(to));
                break;
            case Answer::CutShort:
                sendto(socket_, datagram.data() + datagram.size() - 5, 5, 0, address, sizeof(to));
                break;
            case Answer::ProbesOnly:
                sendto(probe ? socket_ : other_, datagram.data(), datagram.size(), 0, address, sizeof(to));
                break;
        }
    }

    const Answer answer_;
    int socket_ = -1;
    int other_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread worker_;
    mutable std::mutex mutex_;
    std::vector<std::vector<uint8_t>> received_;
};

// Sets only the address; the other fields of the server keep what its default construction gives
// them.
inline zuva::stServer candidate(const std::string& host, int port) {
    zuva::stServer server;
    server.host = host;
    server.port = port;
    return server;
}

}  // namespace zvtest
