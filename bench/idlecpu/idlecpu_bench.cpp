// What sitting idle costs: the share of one core and the wake-ups per second (context switches of
// all its threads) of
//   1. one SDK member (the driver program on the shared library) logged in and in a room over TCP,
//   2. the same over KCP/UDP,
//   3. the local server holding idle sessions (half TCP, half KCP/UDP, each pinging every 3 s as
//      the SDK does),
// each read from /proc over the same stretch of time after the state has settled.
//
//   idlecpu_bench [--seconds 30] [--sessions 50] [--driver PATH] [--localserver PATH]
//
// --driver and --localserver measure other builds of the two programs (an older tree, say).

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Sdk/signal/packagebean.h"
#include "Sdk/utils/jsonutil.h"
#include "e2eharness.h"
#include "peer/signalpeer.h"

using namespace e2e;
using orvane::localserver::SessionPeer;
using orvane::localserver::SignalPeer;

namespace {

constexpr auto kSettle = std::chrono::seconds(3);         // after joining, before measuring
constexpr auto kPeerPingEvery = std::chrono::seconds(3);  // as the SDK's keep-alive

struct Usage {
    double cpuSeconds = 0;
    unsigned long long switches = 0;
};

// CPU time (user + system) and context switches summed over every thread of the process.
Usage usageOf(pid_t pid) {
    Usage usage;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t afterName = line.rfind(')');
    if (afterName != std::string::npos) {
        std::istringstream fields(line.substr(afterName + 2));
        std::string field;
        unsigned long long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14) utime = std::strtoull(field.c_str(), nullptr, 10);
            if (i == 15) stime = std::strtoull(field.c_str(), nullptr, 10);
        }
        usage.cpuSeconds = static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    if (DIR* dir = opendir(tasks.c_str())) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.') continue;
            std::ifstream status(tasks + "/" + entry->d_name + "/status");
            while (std::getline(status, line)) {
                if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                    line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
                    usage.switches += std::strtoull(line.substr(line.find(':') + 1).c_str(), nullptr, 10);
                }
            }
        }
        closedir(dir);
    }
    return usage;
}

struct Figures {
    bool ok = false;
    double corePercent = 0;
    double wakeupsPerSecond = 0;
};

Figures measure(pid_t pid, int seconds, const std::function<void()>& whileWaiting = nullptr) {
    const Usage before = usageOf(pid);
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
        if (whileWaiting) whileWaiting();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    const Usage after = usageOf(pid);
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    Figures f;
    f.ok = true;
    f.corePercent = 100.0 * (after.cpuSeconds - before.cpuSeconds) / elapsed;
    f.wakeupsPerSecond = static_cast<double>(after.switches - before.switches) / elapsed;
    return f;
}

struct Programs {
    std::string driver = ZV_SDK_DRIVER;
    std::string localServer = ZV_LOCALSERVER;
};

bool request(ChildProcess& member, int number, const std::string& verb, const std::string& args) {
    member.send(verb + " " + std::to_string(number) + " " + args);
    return !member.waitLine("R " + std::to_string(number) + " success", 20s).empty();
}

// One member logged in and in a room, then left alone.
Figures idleMember(const Programs& programs, bool udp, int seconds, const std::string& logDir) {
    LocalServerProcess server(programs.localServer, !udp, true, logDir + (udp ? "/server-udp.log" : "/server-tcp.log"));
    if (!server.listening()) return {};
    ChildProcess member(programs.driver, {}, logDir + (udp ? "/member-udp.log" : "/member-tcp.log"));
    member.send("init " + server.selectUrl());
    if (!request(member, 1, "login", "idler") || member.waitLine("E sessionConnected", 20s).empty() ||
        !request(member, 2, "join", "idle-room idler 2")) {
        std::fprintf(stderr, "the member could not join (log in %s)\n", logDir.c_str());
        return {};
    }
    member.send("query");
    const std::string state = member.waitLine("Q ", 5s);
    if (state.find(udp ? "udp=1" : "udp=0") == std::string::npos) {
        std::fprintf(stderr, "the member is not on %s: %s\n", udp ? "KCP/UDP" : "TCP", state.c_str());
        return {};
    }
    std::this_thread::sleep_for(kSettle);
    const Figures figures = measure(member.processId(), seconds);
    member.send("quit");
    return figures;
}

// The server with `sessions` idle sessions in one room, each pinging as an SDK member does.
Figures idleServer(const Programs& programs, int sessions, int seconds, const std::string& logDir) {
    LocalServerProcess server(programs.localServer, false, true, logDir + "/server-sessions.log");
    if (!server.listening()) return {};
    SessionPeer::Ports ports;
    ports.http = server.httpPort;
    ports.tcp = server.tcpPort;
    ports.udp = server.udpPort;
    std::vector<std::unique_ptr<SessionPeer>> peers;
    for (int i = 0; i < sessions; ++i) {
        std::string error;
        auto peer = SessionPeer::connect(i % 2 == 1 ? SignalPeer::Transport::Udp : SignalPeer::Transport::Tcp, ports,
                                         "idle" + std::to_string(i), error);
        if (!peer || zuva::json::getInt(peer->join("idle-room"), "errorcode", -1) != 0) {
            std::fprintf(stderr, "session %d: %s\n", i, error.c_str());
            return {};
        }
        peers.push_back(std::move(peer));
    }
    auto lastPing = Clock::now() - kPeerPingEvery;
    auto ping = [&] {
        if (Clock::now() - lastPing < kPeerPingEvery) return;
        lastPing = Clock::now();
        for (auto& peer : peers) peer->link().sendPacket(zuva::C2S_PING, "");
    };
    const auto settleEnd = Clock::now() + kSettle;
    while (Clock::now() < settleEnd) {
        ping();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return measure(server.processId(), seconds, ping);
}

void print(const char* what, const Figures& f) {
    if (!f.ok) {
        std::printf("%-58s failed\n", what);
        return;
    }
    std::printf("%-58s %8.3f %% of a core  %8.1f wake-ups/s\n", what, f.corePercent, f.wakeupsPerSecond);
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = 30;
    int sessions = 50;
    Programs programs;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--sessions") == 0)
            sessions = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--driver") == 0)
            programs.driver = argv[++i];
        else if (std::strcmp(argv[i], "--localserver") == 0)
            programs.localServer = argv[++i];
    }
    char pattern[] = "/tmp/zv-idlecpu-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string logDir = pattern;
    setenv("ZV_EVENTLOG_TEST", "1", 0);  // the member uploads no events

    const Figures tcp = idleMember(programs, false, seconds, logDir);
    const Figures udp = idleMember(programs, true, seconds, logDir);
    const Figures server = idleServer(programs, sessions, seconds, logDir);
    std::printf("idle for %d s:\n", seconds);
    print("SDK member in a room over TCP", tcp);
    print("SDK member in a room over KCP/UDP", udp);
    const std::string serverLine =
        "local server, " + std::to_string(sessions) + " idle sessions (half TCP, half KCP/UDP)";
    print(serverLine.c_str(), server);
    const bool ok = tcp.ok && udp.ok && server.ok;
    if (ok) std::filesystem::remove_all(logDir);
    return ok ? 0 : 1;
}
