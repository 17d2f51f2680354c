// What sitting idle costs: the share of one core and the wake-ups per second (context switches of
// all its threads) of
//   1. one SDK member (the driver program on the shared library) logged in and in a room over TCP,
//   2. the same over KCP/UDP,
//   3. the local server holding idle sessions (half TCP, half KCP/UDP, each pinging every 3 s as
//      the SDK does),
//   4. a member publishing its camera and microphone and a member playing that stream, with
//      nothing else asked of either: besides the totals (media included), the wake-ups of the
//      threads GStreamer did not name (the SDK's workers, relay links and signalling),
// each read from /proc over the same stretch of time after the state has settled.
//
//   idlecpu_bench [--seconds 30] [--sessions 50] [--driver PATH] [--localserver PATH] [--media-only]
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
#include "procfigures.h"

using namespace e2e;
using orvane::localserver::SessionPeer;
using orvane::localserver::SignalPeer;

namespace {

constexpr auto kSettle = std::chrono::seconds(3);         // after joining, before measuring
constexpr auto kPeerPingEvery = std::chrono::seconds(3);  // as the SDK's keep-alive

struct Usage {
    double cpuSeconds = 0;
    unsigned long long switches = 0;
    // Of threads that kept the process's own name (std::thread does not rename; GStreamer's
    // streaming threads carry their pad's name).
    unsigned long long ownSwitches = 0;
};

std::string firstLine(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// CPU time (user + system) and context switches summed over every thread of the process.
Usage usageOf(pid_t pid) {
    Usage usage;
    usage.cpuSeconds = zvproc::cpuSeconds(pid);
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    const std::string processName = firstLine("/proc/" + std::to_string(pid) + "/comm");
    if (DIR* dir = opendir(tasks.c_str())) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.') continue;
            const std::string task = tasks + "/" + entry->d_name;
            const bool own = firstLine(task + "/comm") == processName;
            std::ifstream status(task + "/status");
            for (std::string line; std::getline(status, line);) {
                if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                    line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
                    const unsigned long long n = std::strtoull(line.substr(line.find(':') + 1).c_str(), nullptr, 10);
                    usage.switches += n;
                    if (own) usage.ownSwitches += n;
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
    double ownWakeupsPerSecond = 0;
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
    f.ownWakeupsPerSecond = static_cast<double>(after.ownSwitches - before.ownSwitches) / elapsed;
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

// Logs the member in and joins it to the room with its media side started first (it takes its media
// user from the log-in).
bool joinWithMedia(ChildProcess& member, const std::string& userId, const LocalServerProcess& server) {
    member.send("init " + server.selectUrl());
    member.send("media http://127.0.0.1:" + std::to_string(server.httpPort));
    return !member.waitLine("M ready", 30s).empty() && request(member, 1, "login", userId) &&
           request(member, 2, "join", "media-room " + userId + " 2");
}

// One member publishes, the other plays it; then both are left alone and measured side by side.
struct MediaFigures {
    Figures publisher, player;
};

MediaFigures idleMedia(const Programs& programs, int seconds, const std::string& logDir) {
    LocalServerProcess server(programs.localServer, true, true, logDir + "/server-media.log", 1);
    if (!server.listening()) return {};
    ChildProcess publisher(programs.driver, {}, logDir + "/publisher.log");
    ChildProcess player(programs.driver, {}, logDir + "/player.log");
    if (!joinWithMedia(publisher, "publisher", server) || !joinWithMedia(player, "player", server)) {
        std::fprintf(stderr, "the media members could not join (logs in %s)\n", logDir.c_str());
        return {};
    }
    publisher.send("mpublish");
    const std::string line = publisher.waitLine("M publishing ", 30s);
    const std::string id = line.empty() ? std::string() : line.substr(std::string("M publishing ").size());
    if (id.empty() || player.waitLine("E mstreamCreate " + id, 30s).empty()) {
        std::fprintf(stderr, "no stream to play (logs in %s)\n", logDir.c_str());
        return {};
    }
    player.send("mplay " + id);
    if (player.waitLine("E mstreamResult " + id + " 1 0", 30s).empty()) {
        std::fprintf(stderr, "the play did not start (logs in %s)\n", logDir.c_str());
        return {};
    }
    std::this_thread::sleep_for(kSettle);
    MediaFigures figures;
    std::thread other([&] { figures.player = measure(player.processId(), seconds); });
    figures.publisher = measure(publisher.processId(), seconds);
    other.join();
    publisher.send("quit");
    player.send("quit");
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

void printOwn(const char* what, const Figures& f) {
    if (f.ok) std::printf("%-58s %29.1f wake-ups/s\n", what, f.ownWakeupsPerSecond);
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = 30;
    int sessions = 50;
    Programs programs;
    bool mediaOnly = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--media-only") == 0) mediaOnly = true;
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
    setenv("ZV_RTC_SYNTHETIC_DEVICES", "1", 0);  // a camera and a microphone on a headless machine
    if (mediaOnly) {
        const MediaFigures media = idleMedia(programs, seconds, logDir);
        std::printf("idle for %d s:\n", seconds);
        print("publishing member, whole process", media.publisher);
        printOwn("  of it the threads GStreamer did not name", media.publisher);
        print("playing member, whole process", media.player);
        printOwn("  of it the threads GStreamer did not name", media.player);
        const bool ok = media.publisher.ok && media.player.ok;
        if (ok) std::filesystem::remove_all(logDir);
        return ok ? 0 : 1;
    }

    const Figures tcp = idleMember(programs, false, seconds, logDir);
    const Figures udp = idleMember(programs, true, seconds, logDir);
    const Figures server = idleServer(programs, sessions, seconds, logDir);
    const MediaFigures media = idleMedia(programs, seconds, logDir);
    std::printf("idle for %d s:\n", seconds);
    print("SDK member in a room over TCP", tcp);
    print("SDK member in a room over KCP/UDP", udp);
    const std::string serverLine =
        "local server, " + std::to_string(sessions) + " idle sessions (half TCP, half KCP/UDP)";
    print(serverLine.c_str(), server);
    print("publishing member, whole process", media.publisher);
    printOwn("  of it the threads GStreamer did not name", media.publisher);
    print("playing member, whole process", media.player);
    printOwn("  of it the threads GStreamer did not name", media.player);
    const bool ok = tcp.ok && udp.ok && server.ok && media.publisher.ok && media.player.ok;
    if (ok) std::filesystem::remove_all(logDir);
    return ok ? 0 : 1;
}
