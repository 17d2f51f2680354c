// Memory a transport holds for a peer that announces the largest frame and then trickles its
// body: each of --peers peers on 127.0.0.1 sends the header of a 100000-byte frame, then one byte
// of its body every --pace-ms to its own transport. The peers run in a child process; the
// transports' process samples its resident memory every second. It must stay flat while the
// bodies trickle in, since a transport holds at most one frame.
// With --udp the transports are KCP/UDP ones and every byte is a KCP message of its own.
//
//   signal_slowpeer_bench [--peers 200] [--seconds 10] [--pace-ms 10] [--udp]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Sdk/signal/kcp/rtcudpsignal.h"
#include "Sdk/signal/packagebean.h"
#include "Sdk/signal/rtcsignal.h"
#include "procfigures.h"
#include "udp_loopback_peer.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Settings {
    int peers = 200;
    int seconds = 10;
    int paceMs = 10;
    bool udp = false;
};

class CountingObserver : public RtcSignalObserve {
public:
    void SignalMsgCallBack(char*, int, int) override { frames++; }
    void SignalStatusCallBack(int status, std::string, int) override {
        if (status == 0) {
            connected++;
        } else {
            lost++;
        }
    }
    void SentMsgCallBack(unsigned int, int, char*, int) override {}

    std::atomic<int> frames{0};
    std::atomic<int> connected{0};
    std::atomic<int> lost{0};
};

// The peers' side: how many are in session, and bytes to every one of them.
class Peers {
public:
    virtual ~Peers() = default;
    virtual int inSession() = 0;
    virtual void sendToAll(const std::string& bytes) = 0;
};

// One listening TCP port; every accepted connection is one peer.
class TcpPeers : public Peers {
public:
    TcpPeers() {
        listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(listenFd, 1024) != 0) {
            std::perror("listen");
            std::exit(1);
        }
        socklen_t length = sizeof(addr);
        getsockname(listenFd, reinterpret_cast<sockaddr*>(&addr), &length);
        port = ntohs(addr.sin_port);
        acceptor = std::thread([this] { acceptAll(); });
    }
    ~TcpPeers() override {
        stopping = true;
        acceptor.join();
        for (int fd : connections) close(fd);
        close(listenFd);
    }
    int inSession() override {
        std::lock_guard<std::mutex> lock(mutex);
        return static_cast<int>(connections.size());
    }
    void sendToAll(const std::string& bytes) override {
        std::lock_guard<std::mutex> lock(mutex);
        for (int fd : connections) send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    int port = 0;

private:
    void acceptAll() {
        while (!stopping) {
            pollfd waitFor{listenFd, POLLIN, 0};
            if (poll(&waitFor, 1, 10) <= 0) continue;
            const int fd = accept(listenFd, nullptr, nullptr);
            if (fd < 0) continue;
            const int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
            std::lock_guard<std::mutex> lock(mutex);
            connections.push_back(fd);
        }
    }
    int listenFd = -1;
    std::mutex mutex;
    std::vector<int> connections;
    std::atomic<bool> stopping{false};
    std::thread acceptor;
};

// One KCP loopback peer (the transport tests' peer) per transport; every send is one KCP message.
class UdpPeers : public Peers {
public:
    explicit UdpPeers(int count) {
        for (int i = 0; i < count; ++i) peers.emplace_back(new zvtest::UdpLoopbackPeer());
    }
    int inSession() override {
        int n = 0;
        for (auto& peer : peers) n += peer->sessionCount() > 0 ? 1 : 0;
        return n;
    }
    void sendToAll(const std::string& bytes) override {
        for (auto& peer : peers) peer->sendRaw(bytes);
    }
    std::vector<std::unique_ptr<zvtest::UdpLoopbackPeer>> peers;
};

// The transports under test, started.
class Transports {
public:
    virtual ~Transports() = default;
    virtual void stop() = 0;
};

template <class Transport>
class TransportsOf : public Transports {
public:
    void add(RtcSignalObserve* observer, int port) {
        list.emplace_back(new Transport(observer, {CServer("127.0.0.1", port)}));
        list.back()->StartRtcSingnal();
    }
    void stop() override {
        for (auto& transport : list) transport->StopRtcSignal();
    }

private:
    std::vector<std::unique_ptr<Transport>> list;
};

Settings parse(int argc, char** argv) {
    Settings settings;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--udp") {
            settings.udp = true;
            continue;
        }
        if (i + 1 >= argc) break;
        const int value = std::atoi(argv[++i]);
        if (name == "--peers") settings.peers = value;
        else if (name == "--seconds") settings.seconds = value;
        else if (name == "--pace-ms") settings.paceMs = value;
    }
    return settings;
}

// Reads exactly `size` bytes from the pipe; false at its end.
bool readAll(int fd, void* into, size_t size) {
    auto* at = static_cast<char*>(into);
    while (size > 0) {
        const ssize_t got = read(fd, at, size);
        if (got <= 0) return false;
        at += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

// The peers' process: reports its ports, waits until every peer is in session, sends each the
// header, reports that, and trickles the body until it is killed.
[[noreturn]] void runPeers(const Settings& settings, int pipeOut) {
    std::unique_ptr<Peers> peers;
    std::vector<int> ports;
    if (settings.udp) {
        auto udp = std::make_unique<UdpPeers>(settings.peers);
        for (auto& peer : udp->peers) ports.push_back(peer->port());
        peers = std::move(udp);
    } else {
        auto tcp = std::make_unique<TcpPeers>();
        ports.assign(static_cast<size_t>(settings.peers), tcp->port);
        peers = std::move(tcp);
    }
    write(pipeOut, ports.data(), ports.size() * sizeof(int));
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (peers->inSession() < settings.peers && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::string header(zuva::kPackageHeaderSize, '\0');
    header[0] = zuva::S2C_USER_IN;
    const int32_t body = zuva::kMaxPackageBodySize;
    std::memcpy(&header[1], &body, sizeof(body));
    peers->sendToAll(header);
    const int inSession = peers->inSession();
    write(pipeOut, &inSession, sizeof(inSession));
    auto nextByte = Clock::now();
    for (int32_t sent = 0; sent < body; ++sent) {
        nextByte += std::chrono::milliseconds(settings.paceMs);
        std::this_thread::sleep_until(nextByte);
        peers->sendToAll("x");
    }
    pause();
    std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    const Settings settings = parse(argc, argv);
    std::printf("%s, %d peers, one body byte per %d ms for %d s; each peer announces a %d-byte frame\n",
                settings.udp ? "KCP/UDP" : "TCP", settings.peers, settings.paceMs, settings.seconds,
                zuva::kMaxPackageSize);
    std::fflush(stdout);
    // The peers run in a process of their own, so that only the transports count here.
    int channel[2];
    if (pipe(channel) != 0) return 1;
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        runPeers(settings, channel[1]);
    }
    close(channel[1]);
    std::vector<int> ports(static_cast<size_t>(settings.peers));
    if (!readAll(channel[0], ports.data(), ports.size() * sizeof(int))) return 1;

    const long startKb = zvproc::statusKiB(0, "VmRSS");
    CountingObserver observer;
    std::unique_ptr<Transports> transports;
    if (settings.udp) {
        auto udp = std::make_unique<TransportsOf<RtcUdpSignal>>();
        for (int port : ports) udp->add(&observer, port);
        transports = std::move(udp);
    } else {
        auto tcp = std::make_unique<TransportsOf<RtcSignal>>();
        for (int port : ports) tcp->add(&observer, port);
        transports = std::move(tcp);
    }
    int inSession = 0;
    if (!readAll(channel[0], &inSession, sizeof(inSession))) return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    const long connectedKb = zvproc::statusKiB(0, "VmRSS");
    std::printf("transport process rss before the transports %ld KiB; with %d in session and the header in %ld KiB "
                "(%.1f KiB per transport)\n",
                startKb, inSession, connectedKb, static_cast<double>(connectedKb - startKb) / std::max(1, settings.peers));
    std::printf("%6s %10s %21s %7s\n", "second", "rss KiB", "growth since header", "frames");
    long peakKb = connectedKb;
    for (int second = 1; second <= settings.seconds; ++second) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const long kb = zvproc::statusKiB(0, "VmRSS");
        peakKb = std::max(peakKb, kb);
        std::printf("%6d %10ld %21ld %7d\n", second, kb, kb - connectedKb, observer.frames.load());
    }
    std::printf("body bytes per peer by the end: about %d; peak growth while trickling: %ld KiB over %d peers "
                "(%.2f KiB per peer); one frame is %.1f KiB\n",
                settings.seconds * 1000 / std::max(1, settings.paceMs), peakKb - connectedKb, settings.peers,
                static_cast<double>(peakKb - connectedKb) / std::max(1, settings.peers), zuva::kMaxPackageSize / 1024.0);
    std::printf("frames delivered %d, sessions lost %d\n", observer.frames.load(), observer.lost.load());
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    transports->stop();
    return 0;
}
