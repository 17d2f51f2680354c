// Round trip of a broadcast remote call between two SDK members in two processes (the driver
// program on the shared library) through the local signalling server, over TCP and over KCP/UDP,
// as room HTTP calls and as signalling packets, beside the raw paths measured in the same run:
// the raw loopback round trip of a 200-byte frame, and the raw path an HTTP round trip is built
// from (two HTTP POSTs over one kept-alive connection plus two 200-byte frame echoes).
//
//   sdkroundtrip_bench [--calls 1000] [--driver PATH] [--localserver PATH]
//
// --driver and --localserver measure other builds of the two programs (an older tree, say).
//
// One member answers every "ping <k>" call with "pong <k>"; the other sends the next ping once the
// pong is in, so each figure is one whole round trip: HTTP call to the server, push to the other
// member, its HTTP answer, push back (or, on the packet path, packet to the server in place of
// each HTTP call).

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2eharness.h"

using namespace e2e;

namespace {

constexpr int kFrameBytes = 200;
constexpr long long kCallType = 500;
constexpr int kWarmUpCalls = 20;

struct Figures {
    bool ok = false;
    long long count = 0;
    double p50Us = 0;
    double p99Us = 0;
    double maxUs = 0;
};

Figures summarise(std::vector<double> micros) {
    Figures f;
    if (micros.empty()) return f;
    std::sort(micros.begin(), micros.end());
    auto at = [&micros](double share) {
        return micros[std::min(micros.size() - 1, static_cast<size_t>(share * static_cast<double>(micros.size())))];
    };
    f.ok = true;
    f.count = static_cast<long long>(micros.size());
    f.p50Us = at(0.5);
    f.p99Us = at(0.99);
    f.maxUs = micros.back();
    return f;
}

double microsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

bool readAll(int fd, char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = read(fd, data + done, size - done);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool writeAll(int fd, const char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

sockaddr_in loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

uint16_t boundPort(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// A TCP connection on 127.0.0.1 to a thread that sends back each of `frames` 200-byte frames, both
// ends without Nagle's delay.
class TcpEcho {
public:
    explicit TcpEcho(int frames)
        : listener_(socket(AF_INET, SOCK_STREAM, 0)), client_(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in any = loopback(0);
        bind(listener_, reinterpret_cast<sockaddr*>(&any), sizeof any);
        listen(listener_, 1);
        echo_ = std::thread([this, frames] {
            const int peer = accept(listener_, nullptr, nullptr);
            noDelay(peer);
            char frame[kFrameBytes];
            for (int i = 0; i < frames && readAll(peer, frame, sizeof frame); ++i) writeAll(peer, frame, sizeof frame);
            close(peer);
        });
        const sockaddr_in server = loopback(boundPort(listener_));
        connect(client_, reinterpret_cast<const sockaddr*>(&server), sizeof server);
        noDelay(client_);
    }
    ~TcpEcho() {
        close(client_);
        echo_.join();
        close(listener_);
    }
    TcpEcho(const TcpEcho&) = delete;
    TcpEcho& operator=(const TcpEcho&) = delete;
    // The connection's own end.
    int fd() const { return client_; }

private:
    static void noDelay(int fd) {
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    const int listener_;
    const int client_;
    std::thread echo_;
};

// A 200-byte frame over a TCP connection on 127.0.0.1 to an echoing thread and back.
Figures rawTcp(int rounds) {
    TcpEcho echo(rounds);
    std::vector<double> micros;
    char frame[kFrameBytes];
    std::memset(frame, 'x', sizeof frame);
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        if (!writeAll(echo.fd(), frame, sizeof frame) || !readAll(echo.fd(), frame, sizeof frame)) break;
        micros.push_back(microsSince(start));
    }
    return summarise(micros);
}

// A 200-byte datagram on 127.0.0.1 to an echoing thread and back.
Figures rawUdp(int rounds) {
    const int server = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in any = loopback(0);
    bind(server, reinterpret_cast<sockaddr*>(&any), sizeof any);
    const sockaddr_in serverAddress = loopback(boundPort(server));
    timeval wait{1, 0};
    setsockopt(server, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    std::thread echo([server, rounds] {
        char frame[kFrameBytes];
        for (int i = 0; i < rounds; ++i) {
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t n = recvfrom(server, frame, sizeof frame, 0, reinterpret_cast<sockaddr*>(&from), &length);
            if (n <= 0) break;
            sendto(server, frame, static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&from), length);
        }
    });
    const int client = socket(AF_INET, SOCK_DGRAM, 0);
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    std::vector<double> micros;
    char frame[kFrameBytes];
    std::memset(frame, 'x', sizeof frame);
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        sendto(client, frame, sizeof frame, 0, reinterpret_cast<const sockaddr*>(&serverAddress), sizeof serverAddress);
        if (recv(client, frame, sizeof frame, 0) != kFrameBytes) break;
        micros.push_back(microsSince(start));
    }
    close(client);
    echo.join();
    close(server);
    return summarise(micros);
}

// The raw parts of one HTTP round trip: two JSON POSTs to a local HTTP server over one kept-alive
// connection, each followed by a 200-byte frame to an echoing thread and back over TCP.
Figures rawHttpPath(int rounds) {
    httplib::Server http;
    http.set_tcp_nodelay(true);
    http.Post("/call", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("{\"errorcode\":0}", "application/json");
    });
    const int httpPort = http.bind_to_any_port("127.0.0.1");
    std::thread serving([&http] { http.listen_after_bind(); });
    while (!http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    httplib::Client client("127.0.0.1", httpPort);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    const std::string body(kFrameBytes, 'b');

    std::vector<double> micros;
    {
        TcpEcho echo(2 * rounds);
        char frame[kFrameBytes];
        std::memset(frame, 'x', sizeof frame);
        for (int i = 0; i < rounds; ++i) {
            const auto start = Clock::now();
            bool ok = true;
            for (int leg = 0; leg < 2 && ok; ++leg) {
                const auto reply = client.Post("/call", body, "application/json");
                ok = reply && reply->status == 200 && writeAll(echo.fd(), frame, sizeof frame) &&
                     readAll(echo.fd(), frame, sizeof frame);
            }
            if (!ok) break;
            micros.push_back(microsSince(start));
        }
    }
    http.stop();
    serving.join();
    return summarise(micros);
}

// Sends "<verb> <n> <args>" and waits for the receipt's success.
bool request(ChildProcess& member, int& number, const std::string& verb, const std::string& args) {
    ++number;
    member.send(verb + " " + std::to_string(number) + " " + args);
    return member.waitLine("R " + std::to_string(number) + " success", 20s) != "";
}

// Round trips over one path between two members that are in one room.
Figures pingPong(ChildProcess& caller, ChildProcess& answerer, int calls, bool packets, const std::string& logDir) {
    const std::string path = packets ? " packet" : " http";
    const size_t echoFrom = answerer.lines().size();
    answerer.send("echo " + std::to_string(kCallType) + path);
    answerer.waitLine("ok echo", 5s, echoFrom);
    // A few unmeasured calls first: both members know each other and every connection is open.
    size_t from = caller.lines().size();
    caller.send("pingpong " + std::to_string(kWarmUpCalls) + " " + std::to_string(kCallType) + path);
    const std::string warmUp = caller.waitLine("P ", 30s, from);
    if (warmUp.empty() || warmUp.rfind("P failed", 0) == 0) {
        std::fprintf(stderr, "warm-up calls failed (log in %s)\n", logDir.c_str());
        return {};
    }
    from = caller.lines().size();
    caller.send("pingpong " + std::to_string(calls) + " " + std::to_string(kCallType) + path);
    const std::string line = caller.waitLine("P ", std::chrono::seconds(30 + calls / 10), from);
    Figures f;
    long long count = 0, p50 = 0, p99 = 0, max = 0;
    if (std::sscanf(line.c_str(), "P %lld %lld %lld %lld", &count, &p50, &p99, &max) == 4) {
        f.ok = true;
        f.count = count;
        f.p50Us = static_cast<double>(p50);
        f.p99Us = static_cast<double>(p99);
        f.maxUs = static_cast<double>(max);
    } else {
        std::fprintf(stderr, "round trips failed: %s (log in %s)\n", line.c_str(), logDir.c_str());
    }
    return f;
}

struct PathFigures {
    Figures http;
    Figures packets;
};

struct Programs {
    std::string driver = ZV_SDK_DRIVER;
    std::string localServer = ZV_LOCALSERVER;
};

// Two members in one room of a fresh server; the figures of `calls` broadcast round trips on each path.
PathFigures sdkRoundTrips(const Programs& programs, bool udp, int calls, const std::string& baseDir) {
    const std::string logDir = baseDir + (udp ? "/udp" : "/tcp");
    std::filesystem::create_directories(logDir);
    LocalServerProcess server(programs.localServer, !udp, true, logDir + "/server.log");
    if (!server.listening()) {
        std::fprintf(stderr, "the local server did not start\n");
        return {};
    }
    ChildProcess caller(programs.driver, {}, logDir + "/caller.log");
    ChildProcess answerer(programs.driver, {}, logDir + "/answerer.log");
    int number = 0;
    for (ChildProcess* member : {&caller, &answerer}) {
        const std::string userId = member == &caller ? "caller" : "answerer";
        member->send("init " + server.selectUrl());
        // Over TCP the log-in is answered at the session push; the room takes members once the
        // session is complete.
        if (!request(*member, number, "login", userId) || member->waitLine("E sessionConnected", 20s).empty() ||
            !request(*member, number, "join", "bench-room " + userId + " 2")) {
            std::fprintf(stderr, "%s could not join (log in %s)\n", userId.c_str(), logDir.c_str());
            return {};
        }
    }
    PathFigures figures;
    figures.http = pingPong(caller, answerer, calls, false, logDir);
    figures.packets = pingPong(caller, answerer, calls, true, logDir);
    for (ChildProcess* member : {&caller, &answerer}) member->send("quit");
    return figures;
}

void print(const char* what, const Figures& f) {
    if (!f.ok) {
        std::printf("%-52s failed\n", what);
        return;
    }
    std::printf("%-52s %6lld  %10.1f  %10.1f  %10.1f\n", what, f.count, f.p50Us, f.p99Us, f.maxUs);
}

}  // namespace

int main(int argc, char** argv) {
    int calls = 1000;
    Programs programs;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--calls") == 0)
            calls = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--driver") == 0)
            programs.driver = argv[++i];
        else if (std::strcmp(argv[i], "--localserver") == 0)
            programs.localServer = argv[++i];
    }
    char pattern[] = "/tmp/zv-sdkroundtrip-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string logDir = pattern;
    setenv("ZV_EVENTLOG_TEST", "1", 0);  // the members upload no events

    const Figures tcpRaw = rawTcp(calls);
    const Figures udpRaw = rawUdp(calls);
    const Figures httpRaw = rawHttpPath(calls);
    const PathFigures tcpSdk = sdkRoundTrips(programs, false, calls, logDir);
    const PathFigures udpSdk = sdkRoundTrips(programs, true, calls, logDir);

    std::printf("%-52s %6s  %10s  %10s  %10s\n", "round trip (microseconds)", "count", "p50", "p99", "max");
    print("raw loopback TCP, 200-byte frame", tcpRaw);
    print("raw loopback UDP, 200-byte datagram", udpRaw);
    print("raw path: 2 kept-alive HTTP POSTs + 2 frame echoes", httpRaw);
    print("SDK broadcast remote call via server, TCP", tcpSdk.http);
    print("SDK broadcast remote call via server, KCP/UDP", udpSdk.http);
    print("SDK broadcast packet call via server, TCP", tcpSdk.packets);
    print("SDK broadcast packet call via server, KCP/UDP", udpSdk.packets);
    if (httpRaw.ok && tcpSdk.http.ok && udpSdk.http.ok) {
        std::printf("ratio p50: SDK TCP / raw path %.2f, SDK KCP/UDP / SDK TCP %.2f\n",
                    tcpSdk.http.p50Us / httpRaw.p50Us, udpSdk.http.p50Us / tcpSdk.http.p50Us);
    }
    const bool ok = tcpRaw.ok && udpRaw.ok && httpRaw.ok && tcpSdk.http.ok && udpSdk.http.ok && tcpSdk.packets.ok &&
                    udpSdk.packets.ok;
    if (ok) std::filesystem::remove_all(logDir);
    return ok ? 0 : 1;
}
