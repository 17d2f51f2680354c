// Media relay benchmark: one publisher sends RTP packets of 1200 bytes at a given rate to a relay
// on 127.0.0.1 that forwards them to N players. Prints, per player count, the copies forwarded per
// second, the share lost, and the relay thread's CPU time per forwarded copy and in all.
//
//   relay_bench [--players 1,8,32,64] [--seconds 5] [--rate 100]
//   --rate 0 sends as fast as the relay forwards them and the players take the copies (paced by
//   what the players received) to find the relay's capacity.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "media/mediarelay.h"
#include "socketaddress.h"

using namespace orvane::localserver;
using Clock = std::chrono::steady_clock;

namespace {

// Measures a MediaRelay inside this process over real UDP sockets on the loopback address, with a
// fresh relay and fresh sockets for each player count. The publisher and the players first
// announce themselves with control requests. Then the calling thread sends the packets while a
// reader thread empties the player sockets and counts the copies. The relay's own counter tells
// how many copies it forwarded, and its thread is picked out by comparing thread lists, so that
// its CPU time can be read separately.
constexpr size_t kPacketBytes = 1200;
// Announced in control() and written into each packet's header; the two must agree for the packets
// to belong to the announced stream.
constexpr uint32_t kSsrc = 4242;

struct Settings {
    std::vector<int> players = {1, 8, 32, 64};
    int seconds = 5;
    int rate = 100;
};

// CPU time of one thread of this process in nanoseconds (first field of its schedstat).
uint64_t threadCpuNanos(int tid) {
    // If the file cannot be read, the result is 0.
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/schedstat");
    uint64_t nanos = 0;
    in >> nanos;
    return nanos;
}

// Thread ids of this process, or an empty list if the command cannot be started. The path is built
// from getpid() because /proc/self would mean the child process that runs ls.
std::vector<int> tasks() {
    std::vector<int> ids;
    FILE* list = popen(("ls /proc/" + std::to_string(getpid()) + "/task").c_str(), "r");
    if (!list) return ids;
    int id = 0;
    while (fscanf(list, "%d", &id) == 1) ids.push_back(id);
    pclose(list);
    return ids;
}

// Binds to port 0 so that the system picks a free port, then writes the address it got back into
// bound. The large receive buffer is a request that the system may cap.
int udpSocket(sockaddr_in& bound) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ipv4Address("127.0.0.1", 0, bound);
    const int bufferBytes = 1 << 21;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);
    bind(fd, reinterpret_cast<sockaddr*>(&bound), sizeof bound);
    socklen_t length = sizeof bound;
    getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
    return fd;
}

// Announces the stream to the relay as publisher or player and waits up to 2 seconds for the
// answer. Taking the answer off the socket matters for players, because the reader would otherwise
// count it as a media copy.
void control(int fd, const sockaddr_in& relay, uint8_t type) {
    relay::SsrcList list;
    list.ssrc[list.count++] = kSsrc;
    const std::string datagram = relay::controlRequest(type, 1, list);
    sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&relay), sizeof relay);
    pollfd wait = {fd, POLLIN, 0};
    char answer[64];
    if (poll(&wait, 1, 2000) > 0) recv(fd, answer, sizeof answer, 0);
}

void runOnce(const Settings& settings, int playerCount) {
    ServerLog log;
    log.setQuiet(true);
    MediaRelay relay(log);
    // Must be taken before the relay starts: the thread that is new afterwards is the relay's. The
    // reader thread starts only after this comparison, so it cannot be mistaken for it.
    const std::vector<int> before = tasks();
    std::string error;
    if (!relay.start("127.0.0.1", 0, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(1);
    }
    int relayThread = 0;
    for (int id : tasks()) {
        if (std::find(before.begin(), before.end(), id) == before.end()) relayThread = id;
    }
    sockaddr_in relayAddress{};
    ipv4Address("127.0.0.1", relay.port(), relayAddress);

    sockaddr_in bound{};
    const int publisher = udpSocket(bound);
    control(publisher, relayAddress, relay::kPublish);
    std::vector<int> players;
    for (int i = 0; i < playerCount; ++i) {
        players.push_back(udpSocket(bound));
        control(players.back(), relayAddress, relay::kPlay);
    }

    std::atomic<bool> sending{true};
    std::atomic<uint64_t> received{0};
    std::thread reader([&] {
        std::vector<pollfd> fds;
        for (int fd : players) fds.push_back({fd, POLLIN, 0});
        char buffer[2048];
        // Once sending is over, the reader goes on until it has as many copies as were forwarded.
        // If some were lost that number is never reached, and 200 ms without data ends the loop
        // instead.
        while (sending || received < relay.count(RelayCounter::RtpForwarded)) {
            if (poll(fds.data(), fds.size(), 200) <= 0 && !sending) break;
            for (pollfd& fd : fds) {
                if (!(fd.revents & POLLIN)) continue;
                while (recv(fd.fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) ++received;
            }
        }
    });

    std::string packet(kPacketBytes, '\0');
    // RTP version 2 with no padding, extension or contributing sources, followed by a payload type
    // from the dynamic range. The SSRC goes into bytes 8 to 11.
    packet[0] = static_cast<char>(0x80);
    packet[1] = 96;
    relay::writeU32(reinterpret_cast<uint8_t*>(&packet[8]), kSsrc);
    const uint64_t cpuBefore = threadCpuNanos(relayThread);
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(settings.seconds);
    uint64_t sent = 0;
    while (Clock::now() < end) {
        // The sequence number, high byte first; the casts keep only 16 bits, so it wraps to 0
        // after 65535.
        packet[2] = static_cast<char>(sent >> 8);
        packet[3] = static_cast<char>(sent);
        sendto(publisher, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&relayAddress),
               sizeof relayAddress);
        ++sent;
        if (settings.rate > 0) {
            // Counted from the start, and multiplied before dividing, so rounding does not add up:
            // at 3 packets per second, the wait after the third packet ends at exactly 1000000 us.
            std::this_thread::sleep_until(start + std::chrono::microseconds(sent * 1000000 / settings.rate));
        } else {
            // Never more than a few hundred packets ahead of the players, so that no socket buffer
            // on the way overflows (the relay's nor a player's).
            const uint64_t copies = sent * static_cast<uint64_t>(playerCount);
            // With 8 players the lead may be 2048 copies: after 300 packets, or 2400 copies,
            // sending waits until 352 have arrived. Lost copies could hold this up forever, hence
            // the second test against the end time.
            while (received + 256 * static_cast<uint64_t>(playerCount) < copies && Clock::now() < end) {
                std::this_thread::yield();
            }
        }
    }
    // Taken before the pause below, so that the rates cover only the time spent sending.
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    // Let the relay and the reader finish what is under way.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const uint64_t cpu = threadCpuNanos(relayThread) - cpuBefore;
    sending = false;
    // The sockets and the relay must outlive the reader, which uses both until it returns.
    reader.join();

    const uint64_t forwarded = relay.count(RelayCounter::RtpForwarded);
    // The share received is measured against what was sent, not what was forwarded, so a packet
    // lost before the relay counts too: 500 packets to 8 players make 4000 copies, and 3980
    // received are 99.5 %.
    const uint64_t expected = sent * static_cast<uint64_t>(playerCount);
    std::printf(
        "players %3d  sent %8.0f pkt/s  forwarded %9.0f copies/s  received %5.1f %%  relay CPU %6.0f ns/copy, "
        "%5.1f %% of a core\n",
        playerCount, sent / elapsed, forwarded / elapsed, expected ? 100.0 * received / expected : 0.0,
        forwarded ? static_cast<double>(cpu) / forwarded : 0.0, 100.0 * cpu / 1e9 / elapsed);
    close(publisher);
    for (int fd : players) close(fd);
    relay.stop();
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--seconds") {
            settings.seconds = std::max(1, std::atoi(value.c_str()));
        } else if (name == "--rate") {
            settings.rate = std::max(0, std::atoi(value.c_str()));
        } else if (name == "--players") {
            // A given list replaces the default counts instead of adding to them.
            settings.players.clear();
            std::stringstream list(value);
            for (std::string item; std::getline(list, item, ',');) {
                // Keeps each count between 1 and the relay's limit per stream; text that is not a
                // number becomes 1.
                settings.players.push_back(std::max(
                    1, std::min(std::atoi(item.c_str()), static_cast<int>(RelayRoutes::kMaxPlayersPerStream))));
            }
        } else {
            std::fprintf(stderr, "usage: relay_bench [--players 1,8,32,64] [--seconds 5] [--rate 100]\n");
            return 2;
        }
    }
    std::printf("RTP packets of %zu bytes, rate %s, %d s per run\n", kPacketBytes,
                settings.rate > 0 ? (std::to_string(settings.rate) + " pkt/s").c_str() : "as fast as the relay reads",
                settings.seconds);
    for (int players : settings.players) runOnce(settings, players);
    return 0;
}
