// The media SDK's own cost, through ZvMediaSdk in member processes (the end-to-end driver on the
// shared library) against the local server's relay on 127.0.0.1:
// - cpu: a member's CPU while it publishes its synthetic camera and tone microphone at 640x360@15,
//   and another's while it plays that stream, each less the member's idle CPU before;
// - latency: a publish of external frames that carry their number in luma blocks; the time from
//   setYuvData of frame n to the first onYuvData that shows n in the playing member;
// - players: members playing the camera stream added 1, 2, 4, ... until the slowest decodes fewer
//   than 14 of the 15 frames a second; the count that still held, their CPU and memory.
//
//   mediasdk_bench [--seconds 5] [--max-players 16] [--driver PATH] [--localserver PATH]

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2eharness.h"
#include "e2emember.h"
#include "procfigures.h"

using namespace e2e;

namespace {

// Upper limit for the waits on media events. The answer to init uses the harness's kStep instead,
// and the count and time queries use 5 s.
constexpr auto kMediaStep = 30s;
// One frame a second below the nominal 15, so a stretch whose edges cut off a frame or two still
// passes: over 5 s a player may show 70 of its 75 frames.
constexpr double kHeldFps = 14.0;
// Pause between a publish or play that succeeded and the first reading, which keeps the start-up
// work out of the measured stretch.
constexpr auto kWarmUp = 2s;

struct Options {
    int seconds = 5;
    int maxPlayers = 16;
    std::string driver = ZV_SDK_DRIVER;
    std::string localServer = ZV_LOCALSERVER;
};

// Percent of one core a process used over the next `seconds`.
double cpuPercentOver(pid_t pid, int seconds) {
    // The difference of two cumulative readings, so CPU used before the call does not count: 0.6 s
    // used over 5 s gives 12. A process with several busy threads can pass 100. The calling thread
    // sleeps meanwhile, and `seconds` must not be 0.
    const double before = zvproc::cpuSeconds(pid);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    return (zvproc::cpuSeconds(pid) - before) * 100.0 / seconds;
}

// Owns the local server and the log folder and makes members, which are driven by text lines: a
// command goes out, then its answer is awaited. The static helpers need only a Member. A Bench has
// to outlive its members, since they work against its server; main declares it first for that.
class Bench {
public:
    explicit Bench(Options options) : options(std::move(options)) {
        // mkdtemp writes the final name over the X's, so this has to be a writable array, and the
        // same buffer holds the folder's name afterwards.
        char pattern[] = "/tmp/zv-mediasdk-bench-XXXXXX";
        logDir = mkdtemp(pattern) ? pattern : "/tmp";
        // The parameter hides the field of the same name and has been moved from, hence
        // `this->options`. The log folder must be known by now because the server's log goes into
        // it, which is why the server is built in the body.
        server = std::make_unique<LocalServerProcess>(this->options.localServer, true, true, logDir + "/server.log", 1);
    }

    // Listening alone is not enough: without a media port there would be no relay for the streams.
    bool ready() const { return server->listening() && server->mediaPort > 0; }

    // A member logged in, with its media side started, in the room.
    std::unique_ptr<Member> member(const std::string& userId) {
        // The steps run strictly in turn, each waiting for its answer before the next goes out.
        // The first one that fails gives null and destroys the half-started member.
        auto m = std::make_unique<Member>(userId, logDir, std::string(), options.driver);  // product timings
        m->send("init " + server->selectUrl());
        if (m->driver.waitLine("ok init", kStep).empty()) return nullptr;
        // The media side is up before the member joins, so a publish or play sent to a returned
        // member never has to wait for it.
        m->send("media http://127.0.0.1:" + std::to_string(server->httpPort));
        if (m->driver.waitLine("M ready", kMediaStep).empty()) return nullptr;
        if (m->outcome(m->request("login", userId)) != "success") return nullptr;
        if (m->outcome(m->request("join", "bench-room Nick-" + userId + " 2")) != "success") return nullptr;
        return m;
    }

    static std::string publish(Member& m, const std::string& command) {
        // The line count is taken before the command is sent. Taken later, a quick answer could
        // already lie behind it and be missed; without it, the line of an earlier publish could
        // match.
        const size_t from = m.driver.lines().size();
        m.send(command);
        const std::string line = m.driver.waitLine("M publishing ", kMediaStep, from);
        if (line.empty()) return std::string();
        // The stream id is whatever follows the prefix: "M publishing abc" gives "abc". It is
        // handed back only after the result event for that id reports 1; otherwise the caller gets
        // an empty string.
        const std::string id = line.substr(std::string("M publishing ").size());
        return m.driver.waitLine("E mstreamResult " + id + " 1", kMediaStep).empty() ? std::string() : id;
    }

    static bool play(Member& m, const std::string& id) {
        // mplay goes out only after this member has itself reported the stream, since the publish
        // happens in another process and its news may arrive later.
        if (m.driver.waitLine("E mstreamCreate " + id, kMediaStep).empty()) return false;
        m.send("mplay " + id);
        return !m.driver.waitLine("E mstreamResult " + id + " 1", kMediaStep).empty();
    }

    static long frames(Member& m, const std::string& id) {
        // The same member is asked before and after each stretch, so the search must start past
        // the earlier answers or it would return an old count.
        const size_t from = m.driver.lines().size();
        m.send("frames " + id);
        // Dropping "F " leaves the id and the count: "F cam 75" reads "cam" into `ignored` and 75
        // into `count`.
        std::istringstream in(m.driver.waitLine("F " + id + " ", 5s, from).substr(2));
        std::string ignored;
        long count = 0;
        in >> ignored >> count;
        return count;
    }

    // "<tag> n:t n:t ..." as number -> time.
    static std::map<unsigned, long long> times(Member& m, const std::string& command, const std::string& tag) {
        const size_t from = m.driver.lines().size();
        m.send(command);
        std::istringstream in(m.driver.waitLine(tag + " ", 5s, from).substr(tag.size()));
        // Filled with emplace, which does not overwrite: a number listed twice keeps its first
        // time. "S 7:1000 8:2000" becomes 7 -> 1000 and 8 -> 2000.
        std::map<unsigned, long long> result;
        std::string pair;
        while (in >> pair) {
            const size_t colon = pair.find(':');
            // Words without a colon are passed over.
            if (colon != std::string::npos)
                result.emplace(std::stoul(pair.substr(0, colon)), std::stoll(pair.substr(colon + 1)));
        }
        return result;
    }

    const Options options;
    std::string logDir;
    std::unique_ptr<LocalServerProcess> server;
};

double percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(share * static_cast<double>(values.size())))];
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    // Arguments are read as name and value pairs, hence the step of two. Unknown names are
    // ignored, as is a last name with no value.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--seconds") options.seconds = std::atoi(argv[i + 1]);
        if (name == "--max-players") options.maxPlayers = std::atoi(argv[i + 1]);
        if (name == "--driver") options.driver = argv[i + 1];
        if (name == "--localserver") options.localServer = argv[i + 1];
    }
    Bench bench(options);
    if (!bench.ready()) {
        std::fprintf(stderr, "local server did not start (log in %s)\n", bench.logDir.c_str());
        return 1;
    }

    // CPU of one publish and of one play.
    auto publisher = bench.member("publisher");
    auto player = bench.member("player");
    if (!publisher || !player) {
        std::fprintf(stderr, "members did not start (logs in %s)\n", bench.logDir.c_str());
        return 1;
    }
    // The baseline has to be read before the publish starts. It covers what a joined member spends
    // anyway: 14 % busy less 2 % idle is reported as 12 %.
    const double publisherIdle = cpuPercentOver(publisher->driver.processId(), 2);
    const std::string cameraId = Bench::publish(*publisher, "mpublish");
    if (cameraId.empty()) return 1;
    std::this_thread::sleep_for(kWarmUp);
    const double publishCpu = cpuPercentOver(publisher->driver.processId(), options.seconds) - publisherIdle;
    // Read while the camera stream is already being published but before this member plays it, so
    // only the play itself is added afterwards.
    const double playerIdle = cpuPercentOver(player->driver.processId(), 2);
    if (!Bench::play(*player, cameraId)) return 1;
    std::this_thread::sleep_for(kWarmUp);
    const double playCpu = cpuPercentOver(player->driver.processId(), options.seconds) - playerIdle;
    std::printf("publish 640x360@15 (camera + microphone), %% of one core: %.1f (member idle %.1f)\n", publishCpu,
                publisherIdle);
    std::printf("play of it, %% of one core: %.1f (member idle %.1f)\n", playCpu, playerIdle);

    // Latency of numbered external frames.
    auto numbered = bench.member("numbered");
    if (!numbered) return 1;
    player->send("numbers");
    const std::string externalId = Bench::publish(*numbered, "mpublishext");
    // The play of the camera stream has not been stopped, so the latency is taken in a member that
    // is busy with both streams.
    if (externalId.empty() || !Bench::play(*player, externalId)) return 1;
    std::this_thread::sleep_for(std::chrono::seconds(options.seconds));
    const auto sent = Bench::times(*numbered, "sent", "S");
    const auto received = Bench::times(*player, "received " + externalId, "V");
    std::vector<double> millis;
    for (const auto& entry : received) {
        // Frames are paired by number. One that was sent but never shown has no entry in
        // `received`, so it does not weigh on the percentiles. The difference is in nanoseconds
        // and becomes milliseconds: 12,500,000 gives 12.5.
        auto given = sent.find(entry.first);
        if (given != sent.end() && entry.second >= given->second)
            millis.push_back((entry.second - given->second) / 1e6);
    }
    std::printf("setYuvData to onYuvData, %zu frames: p50 %.1f ms, p99 %.1f ms\n", millis.size(),
                percentile(millis, 0.5), percentile(millis, 0.99));
    // Both stop here so that their work does not load the machine while players are being added.
    // The camera publisher goes on, as the players need its stream.
    numbered->send("mstop");
    player->send("mstop");

    // Parallel players of the camera stream.
    std::vector<std::unique_ptr<Member>> players;
    // These change only after a round has passed, so they describe the last round that held, and
    // stay 0 if even one player is too slow.
    int held = 0;
    double heldCpu = 0, heldRss = 0;
    // Players from earlier rounds keep running: the round of 4 only adds p3 and p4. With a limit
    // of 10 the last round is the one of 8.
    for (int wanted = 1; wanted <= options.maxPlayers; wanted *= 2) {
        while (static_cast<int>(players.size()) < wanted) {
            auto next = bench.member("p" + std::to_string(players.size() + 1));
            if (!next || !Bench::play(*next, cameraId)) {
                std::fprintf(stderr, "player %zu did not start\n", players.size() + 1);
                // Ends the doubling after this round, yet still lets the players that did start be
                // measured: if p3 fails in the round of 4, the two running ones are measured once
                // more.
                wanted = options.maxPlayers + 1;
                break;
            }
            players.push_back(std::move(next));
        }
        if (static_cast<int>(players.size()) < wanted && wanted <= options.maxPlayers) break;
        std::this_thread::sleep_for(kWarmUp);
        std::vector<long> before;
        std::vector<double> cpuBefore;
        // Both loops visit the players in the same order, so each player's two readings lie about
        // equally far apart.
        for (auto& p : players) {
            before.push_back(Bench::frames(*p, cameraId));
            cpuBefore.push_back(zvproc::cpuSeconds(p->driver.processId()));
        }
        std::this_thread::sleep_for(std::chrono::seconds(options.seconds));
        // The huge start value gives way to the first player's rate.
        double slowest = 1e9, cpu = 0, rss = 0;
        for (size_t i = 0; i < players.size(); ++i) {
            const double fps = static_cast<double>(Bench::frames(*players[i], cameraId) - before[i]) / options.seconds;
            slowest = std::min(slowest, fps);
            cpu += (zvproc::cpuSeconds(players[i]->driver.processId()) - cpuBefore[i]) * 100.0 / options.seconds;
            // Resident memory is summed per process, so library pages shared by the members count
            // once for each of them.
            rss += zvproc::statusKiB(players[i]->driver.processId(), "VmRSS") / 1024.0;
        }
        std::printf("%zu players: slowest %.1f frames/s, CPU %.0f %% of one core in all, RSS %.0f MiB in all\n",
                    players.size(), slowest, cpu, rss);
        // A larger count is not tried after a failure, nor one in between: if 4 held and 8 did
        // not, 4 is reported.
        if (slowest < kHeldFps) break;
        held = static_cast<int>(players.size());
        heldCpu = cpu;
        heldRss = rss;
    }
    std::printf("players held at >= %.0f frames/s: %d (CPU %.0f %%, RSS %.0f MiB)\n", kHeldFps, held, heldCpu, heldRss);
    for (auto& p : players) p->send("quit");
    publisher->send("quit");
    player->send("quit");
    numbered->send("quit");
    std::filesystem::remove_all(bench.logDir);
    return 0;
}
