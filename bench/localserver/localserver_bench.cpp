// Load benchmark: N sessions (TCP and KCP/UDP alternating) join one room; each sends R broadcast
// remote calls per second for S seconds. Every member must receive every other member's calls
// exactly once, in order, with an unbroken index chain. Prints pushes per second and the push
// latency (call sent to push delivered) at p50/p99.
//
//   localserver_bench [--sessions 50] [--seconds 30] [--rate 5] [--packets]
//   --packets sends the calls as signalling packets 'S' instead of HTTP calls.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Sdk/signal/packagebean.h"
#include "Sdk/utils/jsonutil.h"
#include "peer/signalpeer.h"
#include "src/localserver.h"

using namespace orvane::localserver;
using Clock = std::chrono::steady_clock;

namespace {

// Runs a LocalServer in this process, connects the sessions one by one and has each join the same
// room before sending starts. One thread per session then broadcasts calls whose message holds the
// sender, a call number and the send time. Each member's handler takes these apart again and keeps
// its own tally of order, index chain and latency. The main thread waits for the tallies to fill,
// closes the links and only then adds them up. The exit code is 0 for a faultless run, 1 for a
// failed one and 2 for bad arguments.
struct Settings {
    int sessions = 50;
    int seconds = 30;
    int rate = 5;
    bool packets = false;
};

// Steady clock time as a plain number, so that it can travel inside a message. The receiving
// handler subtracts it from the arrival time, which works because both ends run in the same
// process.
int64_t nowNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// What one member saw; touched only by its peer's thread until the run is over.
struct MemberTally {
    // There is one slot per session, the member's own included. That slot is left out when the
    // missing calls are summed.
    explicit MemberTally(int sessions) : nextFrom(static_cast<size_t>(sessions), 0) {}
    std::vector<int> nextFrom;  // per sender: the call number expected next
    uint64_t delivered = 0;
    uint64_t duplicated = 0;    // a call number seen before
    uint64_t gaps = 0;          // a call number beyond the expected one (something was skipped)
    uint64_t indexBreaks = 0;
    uint64_t lastIndex = 0;
    std::vector<double> latencyMs;
    // Atomic because the main thread polls it while the handlers still run; the plain fields are
    // read only after the links are closed.
    std::atomic<uint64_t> seen{0};
};

// Picks the value at the nearest rank without a full sort: for 4 values and a share of 0.5 the
// position is 0.5 * 3 + 0.5 = 2, the third smallest. The vector is reordered in place, so its
// arrival order is lost, but further calls on it still give correct results.
double percentile(std::vector<double>& values, double share) {
    if (values.empty()) return 0;
    const size_t at = std::min(values.size() - 1, static_cast<size_t>(share * (values.size() - 1) + 0.5));
    std::nth_element(values.begin(), values.begin() + static_cast<long>(at), values.end());
    return values[at];
}

bool parse(int argc, char** argv, Settings& settings) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the argument after the option and moves i past it. Text that is not a number
        // becomes 0 in atoi and is refused along with zero and negative values.
        auto number = [&](int& out) {
            if (i + 1 >= argc) return false;
            out = std::atoi(argv[++i]);
            return out > 0;
        };
        if (arg == "--sessions") {
            // With a single session nobody would be left to receive its broadcasts.
            if (!number(settings.sessions) || settings.sessions < 2) return false;
        } else if (arg == "--seconds") {
            if (!number(settings.seconds)) return false;
        } else if (arg == "--rate") {
            if (!number(settings.rate)) return false;
        } else if (arg == "--packets") {
            settings.packets = true;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    if (!parse(argc, argv, settings)) {
        std::fprintf(stderr, "usage: localserver_bench [--sessions N>=2] [--seconds S] [--rate R] [--packets]\n");
        return 2;
    }

    LocalServerOptions options;
    options.quiet = true;
    LocalServer server(options);
    std::string error;
    if (!server.start(error)) {
        std::fprintf(stderr, "server: %s\n", error.c_str());
        return 1;
    }
    SessionPeer::Ports ports;
    ports.http = server.httpPort();
    ports.tcp = server.tcpPort();
    ports.udp = server.udpPort();

    const int calls = settings.seconds * settings.rate;
    std::vector<std::unique_ptr<SessionPeer>> peers;
    // Held by pointer because the handlers keep the raw address while the vector grows, and
    // because the atomic member makes a tally impossible to move.
    std::vector<std::unique_ptr<MemberTally>> tallies;
    int udpSessions = 0;
    for (int i = 0; i < settings.sessions; ++i) {
        const bool udp = i % 2 == 1;
        udpSessions += udp ? 1 : 0;
        auto peer = SessionPeer::connect(udp ? SignalPeer::Transport::Udp : SignalPeer::Transport::Tcp, ports,
                                         "user" + std::to_string(i), error);
        if (!peer) {
            std::fprintf(stderr, "session %d: %s\n", i, error.c_str());
            return 1;
        }
        tallies.emplace_back(new MemberTally(settings.sessions));
        MemberTally* tally = tallies.back().get();
        // Room for all latencies up front, so that the handler does not reallocate in the middle
        // of the measurement.
        tally->latencyMs.reserve(static_cast<size_t>(calls) * static_cast<size_t>(settings.sessions));
        tally->lastIndex = 1;  // the session push
        // Set before the join, so that pushes caused by the join already run through the index
        // check.
        peer->link().setHandler([tally](const ReceivedPacket& packet) {
            if (packet.type == static_cast<uint8_t>(zuva::S2C_PONG) || packet.type == static_cast<uint8_t>(zuva::S2C_PKG)) return;
            const std::string last = zuva::json::getString(packet.json, "last_index");
            const std::string current = zuva::json::getString(packet.json, "current_index");
            // Each push must name the previous index and the one after it: with lastIndex 7, only
            // 7 and 8 fit. After a break the tally carries on from the index received, so one hole
            // is counted once and not again for every later push.
            if (last != std::to_string(tally->lastIndex) || current != std::to_string(tally->lastIndex + 1)) ++tally->indexBreaks;
            if (!current.empty()) tally->lastIndex = std::strtoull(current.c_str(), nullptr, 10);
            if (packet.type != static_cast<uint8_t>(zuva::S2C_RPC)) return;
            // message: "<sender>:<number>:<sent nanos>"
            const std::string message = zuva::json::getString(packet.json, "message");
            int sender = -1, number = -1;
            long long sent = 0;
            if (std::sscanf(message.c_str(), "%d:%d:%lld", &sender, &number, &sent) != 3 || sender < 0 ||
                sender >= static_cast<int>(tally->nextFrom.size())) {
                return;
            }
            const int64_t arrived =
                std::chrono::duration_cast<std::chrono::nanoseconds>(packet.at.time_since_epoch()).count();
            tally->latencyMs.push_back(static_cast<double>(arrived - sent) / 1e6);
            int& expected = tally->nextFrom[static_cast<size_t>(sender)];
            // With 5 expected, number 7 adds 2 to the gaps and moves the expected number to 8. If
            // 5 turns up afterwards it is below 8 and goes to duplicated, so a call out of order
            // fails the run too.
            if (number < expected) {
                ++tally->duplicated;
            } else {
                if (number > expected) tally->gaps += static_cast<uint64_t>(number - expected);
                expected = number + 1;
                ++tally->delivered;
            }
            ++tally->seen;
        });
        const Json::Value joined = peer->join("bench");
        if (zuva::json::getInt(joined, "errorcode", -1) != 0) {
            std::fprintf(stderr, "session %d: join refused\n", i);
            return 1;
        }
        peers.push_back(std::move(peer));
    }

    std::printf("localserver_bench: %d sessions (%d tcp, %d udp) in one room, %d %s broadcasts/s each for %d s\n",
                settings.sessions, settings.sessions - udpSessions, udpSessions, settings.rate,
                settings.packets ? "packet" : "HTTP", settings.seconds);
    std::fflush(stdout);

    std::atomic<uint64_t> callFailures{0};
    std::mutex callLatencyMutex;
    std::vector<double> callLatencyMs;
    // A start slightly in the future gives the threads time to come up before the first call is
    // due.
    const auto start = Clock::now() + std::chrono::milliseconds(100);
    std::vector<std::thread> senders;
    for (int i = 0; i < settings.sessions; ++i) {
        senders.emplace_back([&, i] {
            std::vector<double> mine;
            // Senders start spread over one interval so the room's load is even.
            const auto interval = std::chrono::microseconds(1000000 / settings.rate);
            // At 5 calls per second the interval is 200000 us, so session 25 of 50 starts 100000
            // us after session 0.
            const auto offset = interval * i / settings.sessions;
            for (int n = 0; n < calls; ++n) {
                // Waits for a fixed point in time rather than for a pause after the last call, so
                // a slow call does not shift the ones after it.
                std::this_thread::sleep_until(start + offset + interval * n);
                Json::Value rpc(Json::objectValue);
                rpc["message"] = std::to_string(i) + ":" + std::to_string(n) + ":" + std::to_string(nowNanos());
                rpc["type"] = 1;
                rpc["delay"] = 0;
                const auto before = Clock::now();
                if (settings.packets) {
                    // A packet is sent without waiting for an answer, so this branch records
                    // neither failures nor round trips. The call latencies stay empty and their
                    // line is not printed.
                    rpc["session_token"] = peers[i]->token();
                    peers[i]->link().sendPacket(zuva::C2S_BROADCAST_RPC, zuva::json::write(rpc));
                    continue;
                }
                if (zuva::json::getInt(peers[i]->call("room/rpc/broadcast.do", rpc), "errorcode", -1) != 0) ++callFailures;
                mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - before).count());
            }
            // Merged once per thread at the end, so the senders do not contend for the lock while
            // they are being timed.
            std::lock_guard<std::mutex> lock(callLatencyMutex);
            callLatencyMs.insert(callLatencyMs.end(), mine.begin(), mine.end());
        });
    }
    for (std::thread& sender : senders) sender.join();
    const double sendingSeconds = std::chrono::duration<double>(Clock::now() - start).count();

    // Let the last pushes arrive.
    const uint64_t expectedPerMember = static_cast<uint64_t>(settings.sessions - 1) * static_cast<uint64_t>(calls);
    // One deadline shared by all members, not 20 seconds for each. A member still short of its
    // count holds the wait until then.
    const auto drainLimit = Clock::now() + std::chrono::seconds(20);
    for (const auto& tally : tallies) {
        while (tally->seen < expectedPerMember && Clock::now() < drainLimit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    const double totalSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (auto& peer : peers) peer->link().close();  // handlers stop before the tallies are read

    uint64_t delivered = 0, duplicated = 0, gaps = 0, indexBreaks = 0, missing = 0;
    std::vector<double> latencies;
    for (int i = 0; i < settings.sessions; ++i) {
        MemberTally& tally = *tallies[static_cast<size_t>(i)];
        delivered += tally.delivered;
        duplicated += tally.duplicated;
        gaps += tally.gaps;
        indexBreaks += tally.indexBreaks;
        for (int from = 0; from < settings.sessions; ++from) {
            // Counts only the calls missing at the end of a sender's sequence: of 150 calls with
            // number 147 as the last one seen, nextFrom is 148 and 2 are missing. Holes further up
            // are already in gaps.
            if (from != i) missing += static_cast<uint64_t>(calls - tally.nextFrom[static_cast<size_t>(from)]);
        }
        latencies.insert(latencies.end(), tally.latencyMs.begin(), tally.latencyMs.end());
    }
    const uint64_t expected = expectedPerMember * static_cast<uint64_t>(settings.sessions);

    std::printf("calls sent:          %d (%llu failed)\n", settings.sessions * calls,
                static_cast<unsigned long long>(callFailures.load()));
    std::printf("pushes expected:     %llu\n", static_cast<unsigned long long>(expected));
    std::printf("pushes delivered:    %llu (lost %llu, duplicated %llu, skipped %llu, index breaks %llu)\n",
                static_cast<unsigned long long>(delivered), static_cast<unsigned long long>(missing),
                static_cast<unsigned long long>(duplicated), static_cast<unsigned long long>(gaps),
                static_cast<unsigned long long>(indexBreaks));
    // The rate divides by the sending time alone; the wait for the last pushes shows only in the
    // second figure.
    std::printf("pushes per second:   %.0f (over %.1f s of sending, %.1f s until the last push)\n",
                static_cast<double>(delivered) / sendingSeconds, sendingSeconds, totalSeconds);
    std::printf("push latency:        p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", percentile(latencies, 0.50),
                percentile(latencies, 0.99), latencies.empty() ? 0.0 : *std::max_element(latencies.begin(), latencies.end()));
    if (!callLatencyMs.empty()) {
        std::printf("call round trip:     p50 %.2f ms, p99 %.2f ms\n", percentile(callLatencyMs, 0.50),
                    percentile(callLatencyMs, 0.99));
    }
    peers.clear();
    server.stop();
    const bool clean = missing == 0 && duplicated == 0 && gaps == 0 && indexBreaks == 0 && callFailures == 0;
    std::printf("result:              %s\n", clean ? "no push lost or duplicated" : "FAILED");
    return clean ? 0 : 1;
}
