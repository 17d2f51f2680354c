// The program with media on: the extended listening line, a relay answering on every host, and all
// relays starting on one port or none.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>

#include <chrono>
#include <regex>

#include "childprocess.h"
#include "media/mediaservice.h"
#include "socketaddress.h"
#include "udppeer.h"

namespace orvane {
namespace localserver {
namespace {

// Upper bound of every wait for the program (its start, its lines, its exit).
constexpr std::chrono::seconds kProgramWait{30};

// A UDP port free on 127.0.0.1 and 127.0.0.2 a moment ago (the program takes no "free port" for media).
int freeMediaPort() {
    for (int attempt = 0; attempt < 20; ++attempt) {
        UdpPeer first("127.0.0.1");
        if (!first.ok()) continue;
        sockaddr_in address{};
        if (!ipv4Address("127.0.0.2", first.port(), address)) return 0;
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        const bool free = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        if (free) return first.port();
    }
    return 0;
}

TEST(LocalServerMediaProgram, StartsARelayOnEveryHostAndNamesItsPort) {
    const int mediaPort = freeMediaPort();
    ASSERT_GT(mediaPort, 0);
    zvtest::ChildProcess child(ORVANE_LOCALSERVER_PROGRAM,
                               {"--http-port", "0", "--tcp-port", "0", "--udp-port", "0", "--quiet", "--media-port",
                                std::to_string(mediaPort), "--media-hosts", "2"},
                               "");
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.waitCount("", 1, kProgramWait));
    const std::string line = child.lines().front();
    const std::regex format(
        R"(^orvane-localserver listening host=127\.0\.0\.1 http_port=\d+ tcp_port=\d+ udp_port=\d+ media_port=(\d+) media_hosts=2$)");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, format)) << line;
    EXPECT_EQ(mediaPort, std::stoi(match[1]));

    for (const char* host : {"127.0.0.1", "127.0.0.2"}) {
        UdpPeer peer;
        const std::string probe = speedDatagram(20, 0);
        ASSERT_TRUE(peer.send(host, mediaPort, probe)) << host;
        std::string echoed;
        ASSERT_TRUE(peer.receive(echoed, std::chrono::milliseconds(5000))) << host;
        EXPECT_EQ(probe, echoed) << host;
    }

    child.signal(SIGTERM);
    ASSERT_TRUE(child.waitExit(kProgramWait));
    EXPECT_EQ(0, child.exitStatus());
    ASSERT_TRUE(child.waitCount("", 2, kProgramWait));
    EXPECT_EQ("orvane-localserver stopped", child.lines().at(1));
}

TEST(LocalServerMediaService, StartsEveryRelayOrNone) {
    UdpPeer taken("127.0.0.2");
    ASSERT_TRUE(taken.ok());
    ServerLog log;
    log.setQuiet(true);
    FaultPlan faults;
    MediaService media(log, faults, MediaRelay::Timings());
    std::string error;
    EXPECT_FALSE(media.start(taken.port(), 2, error));
    EXPECT_NE(std::string::npos, error.find("127.0.0.2")) << error;
    EXPECT_TRUE(media.relays().empty());
    // The program refuses to start the same way.
    zvtest::ChildProcess child(ORVANE_LOCALSERVER_PROGRAM,
                               {"--http-port", "0", "--tcp-port", "0", "--udp-port", "0", "--quiet", "--media-port",
                                std::to_string(taken.port()), "--media-hosts", "2"},
                               "");
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.waitExit(kProgramWait));
    EXPECT_EQ(1, child.exitStatus());

    // A free port is looked for on every host at once.
    ASSERT_TRUE(media.start(0, 3, error)) << error;
    ASSERT_EQ(3u, media.relays().size());
    for (const auto& relay : media.relays()) EXPECT_EQ(media.port(), relay->port()) << relay->host();
    EXPECT_EQ(media.relays()[2].get(), media.relay("127.0.0.3"));
    EXPECT_FALSE(media.start(0, MediaService::kMaxHosts + 1, error));
}

}  // namespace
}  // namespace localserver
}  // namespace orvane
