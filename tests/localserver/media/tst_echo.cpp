// The speed test's echo on every media host and its fault modes, and a relay that keeps working
// while another host drops everything.
#include <gtest/gtest.h>

#include <chrono>

#include "Sdk/utils/jsonutil.h"
#include "mediafixture.h"
#include "socketaddress.h"
#include "udppeer.h"
#include "waitfor.h"

namespace orvane {
namespace localserver {
namespace {

using std::chrono::milliseconds;
// The second-probe mode treats these sizes differently: a first datagram of 20 bytes is withheld,
// one of 1200 bytes is echoed at once.
constexpr size_t kProbeBytes = 20;
constexpr size_t kBurstBytes = 1200;

class MediaEchoTest : public MediaServerFixture {
protected:
    // Settings come in by value, so adding the host leaves the caller's object as it was and one
    // object can serve several calls.
    void setHost(const std::string& host, Json::Value settings) {
        settings["host"] = host;
        admin("/admin/media/host", settings);
    }
    void setEcho(const std::string& host, const std::string& mode, Json::Value settings = Json::Value()) {
        if (!settings.isObject()) settings = Json::Value(Json::objectValue);
        settings["echo"] = mode;
        setHost(host, settings);
    }
    // The echo of one datagram sent to `host`, and how long it took; false when none came.
    bool roundTrip(UdpPeer& peer, const std::string& host, const std::string& datagram, long long* ms = nullptr,
                   milliseconds limit = kReceiveLimit) {
        const auto start = zvtest::Clock::now();
        std::string echoed;
        // A failed send and a missing echo both return false and leave `ms` untouched. A wrong
        // echo still returns true, but fails the test through the EXPECT below.
        if (!peer.send(host, mediaPort(), datagram) || !peer.receive(echoed, limit)) return false;
        if (ms) *ms = zvtest::msSince(start);
        EXPECT_EQ(datagram, echoed);
        return true;
    }
};

TEST_F(MediaEchoTest, EveryHostEchoesProbesAndBurstsUnchanged) {
    UdpPeer peer;
    // One socket talks to all three hosts in turn, so each relay has to answer the address a
    // datagram came from, without any registration before it.
    for (int i = 0; i < kHosts; ++i) {
        const std::string host = MediaService::hostAddress(i);
        EXPECT_TRUE(roundTrip(peer, host, speedDatagram(kProbeBytes, i))) << host;
        EXPECT_TRUE(roundTrip(peer, host, speedDatagram(kBurstBytes, 1000 + i))) << host;
    }
}

TEST_F(MediaEchoTest, DropModesAreSetPerHost) {
    setEcho("127.0.0.2", "drop");
    UdpPeer peer;
    EXPECT_TRUE(roundTrip(peer, "127.0.0.1", speedDatagram(kProbeBytes, 1)));
    EXPECT_TRUE(roundTrip(peer, "127.0.0.3", speedDatagram(kProbeBytes, 3)));
    ASSERT_TRUE(peer.send("127.0.0.2", mediaPort(), speedDatagram(kProbeBytes, 2)));
    EXPECT_TRUE(peer.receiveUntilQuiet(kQuiet).empty());
    EXPECT_EQ(1u, relay(1).count(RelayCounter::EchoDropped));

    setEcho("127.0.0.2", "echo");
    EXPECT_TRUE(roundTrip(peer, "127.0.0.2", speedDatagram(kProbeBytes, 2)));
}

TEST_F(MediaEchoTest, DropShareWithholdsItsSeededShare) {
    Json::Value settings;
    settings["percent"] = 30;
    settings["seed"] = 7;
    setEcho("127.0.0.1", "drop-share", settings);
    UdpPeer peer;
    constexpr int kDatagrams = 10000;
    constexpr int kBatch = 250;
    size_t echoes = 0;
    // The inner loop advances `sent`, so the outer one has no step of its own: 40 rounds of 250
    // make 10000.
    for (int sent = 0; sent < kDatagrams;) {
        for (int i = 0; i < kBatch; ++i, ++sent)
            ASSERT_TRUE(peer.send("127.0.0.1", mediaPort(), speedDatagram(kBurstBytes, sent)));
        // Paced by what the relay has handled, so no socket buffer overflows.
        ASSERT_TRUE(zvtest::waitFor([&] {
            // An echoed and a withheld datagram each raise one of these counters, so their sum
            // reaches 250 after the first round, 500 after the second, and so on.
            return relay(0).count(RelayCounter::Echoed) + relay(0).count(RelayCounter::EchoDropped) >=
                   static_cast<uint64_t>(sent);
        }));
        // Takes what has already arrived without waiting, which keeps this socket's buffer from
        // filling; stragglers are picked up in a later round or by the 50 ms wait after the loop.
        echoes += peer.receiveUntilQuiet(milliseconds(0)).size();
    }
    echoes += peer.receiveUntilQuiet(milliseconds(50)).size();
    // With 30 percent withheld, 7000 echoes are expected and 6700 to 7300 pass.
    EXPECT_NEAR(kDatagrams * 0.7, static_cast<double>(echoes), kDatagrams * 0.03);
    // Exact, unlike the share above: each echo the relay counted must also have come in here.
    EXPECT_EQ(static_cast<uint64_t>(echoes), relay(0).count(RelayCounter::Echoed));
}

TEST_F(MediaEchoTest, DuplicateSendsExactlyTwoCopies) {
    setEcho("127.0.0.3", "duplicate");
    UdpPeer peer;
    for (const size_t size : {kProbeBytes, kBurstBytes}) {
        const std::string datagram = speedDatagram(size, 5);
        ASSERT_TRUE(peer.send("127.0.0.3", mediaPort(), datagram));
        // Reading until silence, not just twice, lets a third copy show up as a size of 3.
        const std::vector<std::string> copies = peer.receiveUntilQuiet(kQuiet);
        ASSERT_EQ(2u, copies.size()) << size;
        EXPECT_EQ(datagram, copies[0]);
        EXPECT_EQ(datagram, copies[1]);
    }
}

TEST_F(MediaEchoTest, DelayHoldsEachEchoForTheSetTime) {
    constexpr int kDelayMs = 150;
    Json::Value settings;
    settings["delay_ms"] = kDelayMs;
    setEcho("127.0.0.2", "delay", settings);
    UdpPeer peer;
    long long fastest = -1;
    for (int i = 0; i < 5; ++i) {
        long long ms = 0;
        ASSERT_TRUE(roundTrip(peer, "127.0.0.2", speedDatagram(kProbeBytes, i), &ms));
        EXPECT_GE(ms, kDelayMs - 1);
        // The -1 stands for no sample yet. Samples of 163, 150 and 158 ms leave 150, which passes
        // the limit of 155 although two of them would not.
        fastest = fastest < 0 ? ms : std::min(fastest, ms);
    }
    // On a busy machine single samples run late; the fastest shows the relay's own precision.
    EXPECT_LE(fastest, kDelayMs + 5);
    // Other hosts answer at once.
    long long undelayed = 0;
    ASSERT_TRUE(roundTrip(peer, "127.0.0.1", speedDatagram(kProbeBytes, 9), &undelayed));
    EXPECT_LT(undelayed, kDelayMs);
}

TEST_F(MediaEchoTest, SecondProbeModeAnswersOnlyEachSecondProbe) {
    setEcho("127.0.0.1", "second-probe");
    UdpPeer peer;
    std::string first = speedDatagram(kProbeBytes, 0);
    std::string second = first;
    // Both probes have the same size and differ in this byte alone, so the single echo shows which
    // of them was answered.
    second[0] = 2;  // told apart here only; the speed test sends the same probe twice
    ASSERT_TRUE(peer.send("127.0.0.1", mediaPort(), first));
    ASSERT_TRUE(peer.send("127.0.0.1", mediaPort(), second));
    const std::vector<std::string> echoes = peer.receiveUntilQuiet(kQuiet);
    ASSERT_EQ(1u, echoes.size());
    EXPECT_EQ(second, echoes[0]);
    // Bursts are echoed as usual.
    EXPECT_TRUE(roundTrip(peer, "127.0.0.1", speedDatagram(kBurstBytes, 0)));
}

TEST_F(MediaEchoTest, ARelayOnAnotherHostForwardsWhileOneDropsEverything) {
    UdpPeer publisher, player;
    const relay::SsrcList stream = ssrcs({31, 32});
    // Registers the same two sockets with the relay on `host`. Each relay keeps its own routes, so
    // this has to be repeated after a move to another host, and the player must be accepted before
    // media is sent or it would miss the packet.
    auto join = [&](const std::string& host) {
        RelayAnswer answer;
        EXPECT_TRUE(request(publisher, host, mediaPort(), relay::kPublish, 1, stream, answer));
        EXPECT_EQ(relay::kAccept, answer.type) << host;
        EXPECT_TRUE(request(player, host, mediaPort(), relay::kPlay, 2, stream, answer));
        EXPECT_EQ(relay::kAccept, answer.type) << host;
    };
    join("127.0.0.2");
    std::string got;
    ASSERT_TRUE(publisher.send("127.0.0.2", mediaPort(), rtpPacket(32, 1)));
    ASSERT_TRUE(player.receive(got, kReceiveLimit));

    Json::Value drop;
    drop["relay"] = "drop";
    setHost("127.0.0.2", drop);
    // Both registrations were accepted before the mode changed, so the silence that follows comes
    // from the drop mode and not from a missing route.
    ASSERT_TRUE(publisher.send("127.0.0.2", mediaPort(), rtpPacket(32, 2)));
    EXPECT_TRUE(player.receiveUntilQuiet(kQuiet).empty());
    EXPECT_EQ("drop", listing()["relays"][1]["mode"].asString());

    // Both move to 127.0.0.3, which forwards as usual.
    join("127.0.0.3");
    for (uint16_t sequence = 3; sequence < 13; ++sequence) {
        // Sequences 3 to 12 alternate between the streams: 3 goes out on SSRC 31, 4 on 32, so both
        // are shown to work on the new host.
        const std::string packet = rtpPacket(sequence % 2 ? 31 : 32, sequence);
        ASSERT_TRUE(publisher.send("127.0.0.3", mediaPort(), packet));
        sockaddr_in from{};
        ASSERT_TRUE(player.receive(got, kReceiveLimit, &from)) << sequence;
        EXPECT_EQ(packet, got);
        EXPECT_EQ("127.0.0.3", peerText(from).substr(0, 9));
    }
    EXPECT_GE(relay(1).count(RelayCounter::DroppedByFault), 1u);
}

}  // namespace
}  // namespace localserver
}  // namespace orvane
