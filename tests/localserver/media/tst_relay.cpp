// The media relay on its own: routing by SSRC, control answers, silence, limits, bad and random
// datagrams, host modes. Raw sockets on 127.0.0.1 play publisher and players.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <random>
#include <thread>

#include "media/mediarelay.h"
#include "media/relaybatch.h"
#include "socketaddress.h"
#include "udppeer.h"
#include "waitfor.h"

namespace orvane {
namespace localserver {
namespace {

using std::chrono::milliseconds;
const std::string kHost = "127.0.0.1";

// Gives each test a relay of its own on a free port, with no server or HTTP around it. Derived
// fixtures change only the timings, which must be handed over at construction because SetUp
// already starts the relay.
class RelayTest : public ::testing::Test {
protected:
    explicit RelayTest(const MediaRelay::Timings& timings = MediaRelay::Timings()) : relay(log, timings) {}

    void SetUp() override {
        log.setQuiet(true);
        std::string error;
        ASSERT_TRUE(relay.start(kHost, 0, error)) << error;
        ASSERT_GT(relay.port(), 0);
    }

    // Sends one control request under a new request ID, the first being 101, and returns the
    // answer. When none comes, the EXPECT fails but the test goes on with a default answer.
    RelayAnswer ask(UdpPeer& peer, uint8_t type, const relay::SsrcList& list) {
        RelayAnswer answer;
        EXPECT_TRUE(request(peer, kHost, relay.port(), type, ++requestId, list, answer));
        return answer;
    }
    void expectAccepted(UdpPeer& peer, uint8_t type, const relay::SsrcList& list) {
        const RelayAnswer answer = ask(peer, type, list);
        EXPECT_EQ(relay::kAccept, answer.type) << "reason " << int(answer.reason) << " " << answer.text;
    }
    bool send(UdpPeer& peer, const std::string& datagram) { return peer.send(kHost, relay.port(), datagram); }
    // Waits until the counter reaches `value`.
    bool counted(RelayCounter counter, uint64_t value) {
        // The relay works on its own while the test runs, so a counter may lag behind a send that
        // has already returned. Reaching or passing the value is enough; a test that must rule out
        // extra counts compares exactly afterwards.
        return zvtest::waitFor([&] { return relay.count(counter) >= value; });
    }

    // Must stay declared before `relay`, which is constructed with it: members are built in this
    // order and destroyed in reverse, so the log outlives the relay.
    ServerLog log;
    MediaRelay relay;
    uint32_t requestId = 100;
};

// A short silence limit, longer under the sanitizers.
class ShortSilenceRelayTest : public RelayTest {
protected:
    ShortSilenceRelayTest() : RelayTest(MediaRelay::Timings{milliseconds(zvtest::scaledMs(400))}) {}
};

// The product's silence limit.
class RelayRealtime : public RelayTest {};

// A silence limit no run of the test reaches: its player only listens while thousands of datagrams
// are sent one by one, which on a loaded machine under a sanitizer outlasts the product's 5 s.
class LongSilenceRelayTest : public RelayTest {
protected:
    LongSilenceRelayTest() : RelayTest(MediaRelay::Timings{std::chrono::minutes(10)}) {}
};

TEST_F(RelayTest, ForwardsMediaByItsSsrcAndFeedbackToThePublisher) {
    // `both` plays the two streams and `videoOnly` just 2222, so a packet of 1111 that reaches
    // `videoOnly` shows wrong routing.
    UdpPeer publisher, both, videoOnly;
    expectAccepted(publisher, relay::kPublish, ssrcs({1111, 2222}));
    expectAccepted(both, relay::kPlay, ssrcs({1111, 2222}));
    expectAccepted(videoOnly, relay::kPlay, ssrcs({2222}));

    const std::string audio = rtpPacket(1111, 7);
    const std::string video = rtpPacket(2222, 8, 1200);
    ASSERT_TRUE(send(publisher, audio));
    ASSERT_TRUE(send(publisher, video));
    std::string got;
    ASSERT_TRUE(both.receive(got, kReceiveLimit));
    EXPECT_EQ(audio, got);
    ASSERT_TRUE(both.receive(got, kReceiveLimit));
    EXPECT_EQ(video, got);
    ASSERT_TRUE(videoOnly.receive(got, kReceiveLimit));
    EXPECT_EQ(video, got);

    // The publisher's sender report reaches the players of its SSRC.
    const std::string report = rtcpSenderReport(2222);
    ASSERT_TRUE(send(publisher, report));
    ASSERT_TRUE(both.receive(got, kReceiveLimit));
    EXPECT_EQ(report, got);
    ASSERT_TRUE(videoOnly.receive(got, kReceiveLimit));
    EXPECT_EQ(report, got);

    // Players' receiver reports and picture-loss requests reach the publisher.
    const std::string receiverReport = rtcpReceiverReport(0xAAAA, 1111);
    const std::string pli = rtcpPictureLossIndication(0xBBBB, 2222);
    ASSERT_TRUE(send(both, receiverReport));
    ASSERT_TRUE(publisher.receive(got, kReceiveLimit));
    EXPECT_EQ(receiverReport, got);
    ASSERT_TRUE(send(videoOnly, pli));
    ASSERT_TRUE(publisher.receive(got, kReceiveLimit));
    EXPECT_EQ(pli, got);
    const std::string fir = rtcpEmptyReportAndFir(0xCCCC, 2222);
    ASSERT_TRUE(send(videoOnly, fir));
    ASSERT_TRUE(publisher.receive(got, kReceiveLimit));
    EXPECT_EQ(fir, got);

    EXPECT_TRUE(videoOnly.receiveUntilQuiet(kQuiet).empty()) << "audio reached a video-only player";
    // Copies are counted, not packets: the audio went to one player and the video to two, which
    // makes 3.
    EXPECT_EQ(3u, relay.count(RelayCounter::RtpForwarded));
    // Two copies of the sender report, plus the receiver report, the picture-loss request and the
    // last feedback packet with one copy each, make 5.
    EXPECT_EQ(5u, relay.count(RelayCounter::RtcpForwarded));

    const auto streams = relay.streams();
    ASSERT_EQ(2u, streams.size());
    // The checks rely on the streams being listed by ascending SSRC, 1111 before 2222.
    EXPECT_EQ(1111u, streams[0].ssrc);
    EXPECT_EQ(kHost + ":" + std::to_string(publisher.port()), streams[0].publisher);
    EXPECT_EQ(1u, streams[0].players.size());
    EXPECT_EQ(2u, streams[1].players.size());
}

TEST_F(RelayTest, AnswersEveryControlRequestWithItsRequestId) {
    UdpPeer publisher, other;
    struct Case {
        const char* what;
        std::string datagram;
        uint8_t type;
        uint8_t reason;
    };
    const relay::SsrcList five = ssrcs({1, 2, 3, 4, 5});
    std::string truncated = relay::controlRequest(relay::kPlay, 9, ssrcs({7, 8}));
    // The list still claims two SSRCs, but the second has only three of its four bytes left.
    truncated.pop_back();
    std::string unknownType = relay::controlRequest(relay::kPlay, 9, ssrcs({7}));
    // A control datagram starts with four bytes of magic, then the version at offset 4, the type
    // at offset 5 and the request ID in the four bytes from offset 6.
    unknownType[5] = 0x09;
    // Order matters, since all cases come from one socket: 500 is published, published again by
    // the same address, which is no conflict, kept alive and stopped. The stop leaves no stream
    // behind, which the stream count at the end of the test depends on.
    const Case cases[] = {
        {"publish", relay::controlRequest(relay::kPublish, 9, ssrcs({500})), relay::kAccept, 0},
        {"publish again", relay::controlRequest(relay::kPublish, 9, ssrcs({500})), relay::kAccept, 0},
        {"keep-alive", relay::controlRequest(relay::kKeepAlive, 9, ssrcs({500})), relay::kAlive, 0},
        {"stop", relay::controlRequest(relay::kStop, 9, ssrcs({500})), relay::kAccept, 0},
        {"other version", relay::controlRequest(relay::kPublish, 9, ssrcs({500}), 2), relay::kRefuse,
         relay::kRefuseVersion},
        {"five SSRCs to publish", relay::controlRequest(relay::kPublish, 9, five), relay::kRefuse,
         relay::kRefuseMalformed},
        {"no SSRC", relay::controlRequest(relay::kPlay, 9, relay::SsrcList()), relay::kRefuse, relay::kRefuseMalformed},
        {"list shorter than its count", truncated, relay::kRefuse, relay::kRefuseMalformed},
        {"unknown type", unknownType, relay::kRefuse, relay::kRefuseMalformed},
    };
    uint32_t id = 40;
    for (const Case& c : cases) {
        std::string datagram = c.datagram;
        // Overwrites the 9 with which each case was built, so the nine cases carry 41 to 49 and an
        // answer to an earlier request cannot pass for the current one.
        relay::writeU32(reinterpret_cast<uint8_t*>(&datagram[6]), ++id);
        ASSERT_TRUE(send(publisher, datagram)) << c.what;
        std::string got;
        RelayAnswer answer;
        ASSERT_TRUE(publisher.receive(got, kReceiveLimit)) << c.what;
        ASSERT_TRUE(readAnswer(got, answer)) << c.what;
        EXPECT_EQ(id, answer.requestId) << c.what;
        EXPECT_EQ(c.type, answer.type) << c.what;
        if (c.type == relay::kRefuse) {
            EXPECT_EQ(c.reason, answer.reason) << c.what;
            // A refusal has to carry a readable text besides its reason.
            EXPECT_FALSE(answer.text.empty()) << c.what;
        }
    }

    // Another address may not take an SSRC that is published.
    expectAccepted(publisher, relay::kPublish, ssrcs({600}));
    // 601 is free and comes first in the list, so a relay that registered SSRCs one by one would
    // have added it before meeting the conflict on 600.
    const RelayAnswer taken = ask(other, relay::kPublish, ssrcs({601, 600}));
    EXPECT_EQ(relay::kRefuse, taken.type);
    EXPECT_EQ(relay::kRefusePublishedElsewhere, taken.reason);
    // All or nothing: the refused request registered none of its SSRCs.
    EXPECT_EQ(1u, relay.streams().size());
}

TEST_F(RelayTest, DropsAndCountsBadDatagrams) {
    UdpPeer publisher, player, stranger;
    expectAccepted(publisher, relay::kPublish, ssrcs({700}));
    expectAccepted(player, relay::kPlay, ssrcs({700}));

    std::string badRtcp = rtcpSenderReport(700);
    // RTCP gives its length in 32-bit words less one, so a 40 in the low byte claims at least 41
    // words, or 164 bytes.
    badRtcp[3] = 40;  // claims more words than the datagram has
    // Eight bytes hold the magic, version and type but only half of the request ID.
    std::string shortControl = relay::controlRequest(relay::kPlay, 1, ssrcs({700})).substr(0, 8);
    std::string shortOtherVersion = shortControl;
    // Just as short as the one above, yet expected under the version counter: the version is
    // judged before the length.
    shortOtherVersion[4] = 7;
    std::string answerToRelay = relay::controlRequest(relay::kPlay, 1, ssrcs({700}));
    // An accept is something the relay sends and never takes as a request.
    answerToRelay[5] = static_cast<char>(relay::kAccept);
    struct Case {
        const char* what;
        UdpPeer* from;
        std::string datagram;
        RelayCounter counter;
    };
    // RTP cut to 9 bytes is below its 12-byte header, and RTCP cut to 6 below the 8 bytes with the
    // sender's SSRC. The last cases are well formed and fail on who sent them: playing 700 gives
    // no right to send media on it.
    const Case cases[] = {
        {"short RTP", &publisher, rtpPacket(700, 1).substr(0, 9), RelayCounter::DroppedShort},
        {"short RTCP", &publisher, rtcpSenderReport(700).substr(0, 6), RelayCounter::DroppedShort},
        {"short control", &publisher, shortControl, RelayCounter::DroppedShort},
        {"short control of another version", &publisher, shortOtherVersion, RelayCounter::DroppedVersion},
        {"oversized RTP", &publisher, rtpPacket(700, 2, 2000), RelayCounter::DroppedOversized},
        {"oversized other", &stranger, std::string(MediaRelay::kMaxDatagramBytes + 1, '\0'),
         RelayCounter::DroppedOversized},
        {"RTCP whose length does not fit", &publisher, badRtcp, RelayCounter::DroppedMalformed},
        {"an answer sent to the relay", &stranger, answerToRelay, RelayCounter::DroppedMalformed},
        {"RTP of an unknown SSRC", &publisher, rtpPacket(701, 3), RelayCounter::DroppedUnknownSsrc},
        {"RTP from a non-publisher", &stranger, rtpPacket(700, 4), RelayCounter::DroppedNotSender},
        {"RTP from a player", &player, rtpPacket(700, 5), RelayCounter::DroppedNotSender},
        {"RTCP from a stranger", &stranger, rtcpReceiverReport(1, 700), RelayCounter::DroppedNotSender},
    };
    for (const Case& c : cases) {
        // Read anew for each case, because several share a counter; DroppedShort alone is raised
        // by three of them.
        const uint64_t before = relay.count(c.counter);
        ASSERT_TRUE(send(*c.from, c.datagram)) << c.what;
        EXPECT_TRUE(counted(c.counter, before + 1)) << c.what;
    }
    EXPECT_TRUE(player.receiveUntilQuiet(kQuiet).empty());
    // The wait for quiet above has already given late datagrams time to arrive, so the other two
    // sockets are just emptied.
    EXPECT_TRUE(publisher.receiveUntilQuiet(milliseconds(0)).empty());
    EXPECT_TRUE(stranger.receiveUntilQuiet(milliseconds(0)).empty());
    EXPECT_EQ(0u, relay.count(RelayCounter::RtpForwarded));
    // Bad datagrams must not fall through to the echo, which answers what is neither media nor
    // control.
    EXPECT_EQ(0u, relay.count(RelayCounter::Echoed));

    // The stream works afterwards.
    const std::string packet = rtpPacket(700, 6);
    ASSERT_TRUE(send(publisher, packet));
    std::string got;
    ASSERT_TRUE(player.receive(got, kReceiveLimit));
    EXPECT_EQ(packet, got);
}

TEST_F(RelayTest, EchoesEverythingElseUnchanged) {
    UdpPeer tester;
    const std::string probe = speedDatagram(20, 3);
    const std::string burst = speedDatagram(1200, 41);
    // Plain text shows that a datagram needs no particular form to be echoed.
    const std::string text = "hello relay";
    for (const std::string& datagram : {probe, burst, text}) {
        ASSERT_TRUE(send(tester, datagram));
        std::string got;
        sockaddr_in from{};
        ASSERT_TRUE(tester.receive(got, kReceiveLimit, &from));
        EXPECT_EQ(datagram, got);
        // The echo has to come from the port it was sent to, not from another socket of the relay.
        EXPECT_EQ(relay.port(), ntohs(from.sin_port));
    }
    EXPECT_TRUE(counted(RelayCounter::Echoed, 3));
}

TEST_F(ShortSilenceRelayTest, ForgetsWhoFallsSilentButNotWhoKeepsAlive) {
    UdpPeer publisher, lively, silent;
    expectAccepted(publisher, relay::kPublish, ssrcs({800}));
    expectAccepted(lively, relay::kPlay, ssrcs({800}));
    expectAccepted(silent, relay::kPlay, ssrcs({800}));

    // The publisher's media and the lively player's keep-alives hold them; the silent player goes.
    uint16_t sequence = 0;
    ASSERT_TRUE(zvtest::waitFor([&] {
        // Each round sends one media packet and one keep-alive, then sleeps 50 ms, well within the
        // limit of 400 ms. The wait ends when one player is left; if the publisher or the lively
        // player were forgotten as well, the condition could not hold.
        send(publisher, rtpPacket(800, ++sequence));
        send(lively, relay::controlRequest(relay::kKeepAlive, sequence, ssrcs({800})));
        std::this_thread::sleep_for(milliseconds(50));
        const auto streams = relay.streams();
        return streams.size() == 1 && streams[0].players.size() == 1;
    }));
    EXPECT_EQ(kHost + ":" + std::to_string(lively.port()), relay.streams()[0].players[0]);
    EXPECT_GE(relay.count(RelayCounter::Forgotten), 1u);
    // Throws away the packets this player received before it was forgotten, so that the check
    // below sees just the one sent next.
    silent.receiveUntilQuiet(milliseconds(0));
    send(publisher, rtpPacket(800, ++sequence));
    EXPECT_TRUE(silent.receiveUntilQuiet(kQuiet).empty());

    // Once everyone is silent the stream itself goes.
    EXPECT_TRUE(zvtest::waitFor([&] { return relay.streams().empty(); }));
}

TEST_F(RelayRealtime, ForgetsASilentPublisherAfterFiveSeconds) {
    UdpPeer publisher, taker;
    // Taken before the publish request, so the measured time includes the whole silence.
    // Forgetting may come from 4900 ms on, a tolerance of 100 ms under the five seconds, and the
    // wait gives up after 9000 ms.
    const auto start = std::chrono::steady_clock::now();
    expectAccepted(publisher, relay::kPublish, ssrcs({900}));
    // While the publisher is remembered, another address is refused. The refused request must not
    // renew the publisher's time either, or the measurement would start later.
    EXPECT_EQ(relay::kRefuse, ask(taker, relay::kPublish, ssrcs({900})).type);
    ASSERT_TRUE(zvtest::waitFor([&] { return relay.streams().empty(); }, milliseconds(9000)));
    EXPECT_GE(zvtest::msSince(start), 4900);
    // Forgotten, the SSRC is free for another address.
    expectAccepted(taker, relay::kPublish, ssrcs({900}));
}

TEST_F(RelayTest, RefusesBeyondItsLimits) {
    UdpPeer publisher;
    expectAccepted(publisher, relay::kPublish, ssrcs({1}));
    // The sockets have to stay open for the whole test: each player is known by its address, and a
    // closed socket's port could be handed out again and count as the same player.
    std::vector<std::unique_ptr<UdpPeer>> players;
    for (size_t i = 0; i < RelayRoutes::kMaxPlayersPerStream; ++i) {
        players.emplace_back(new UdpPeer());
        expectAccepted(*players.back(), relay::kPlay, ssrcs({1}));
    }
    // One more address than a stream may have players; its refusal names the limits as reason.
    UdpPeer onceTooMany;
    RelayAnswer answer = ask(onceTooMany, relay::kPlay, ssrcs({1}));
    EXPECT_EQ(relay::kRefuse, answer.type);
    EXPECT_EQ(relay::kRefuseLimits, answer.reason);

    // Streams: one address plays SSRCs until the relay holds as many streams as it may.
    UdpPeer collector;
    uint32_t next = 1000;
    // Asks for full lists as long as a whole one still fits, then the loop after it adds single
    // streams up to the limit. Playing an SSRC that nobody publishes also creates a stream, which
    // is what fills the relay here.
    while (relay.streams().size() + relay::kMaxPlaySsrcs <= RelayRoutes::kMaxStreams) {
        relay::SsrcList list;
        // The numbers start at 1000 and never repeat, so each entry adds a stream and none meets
        // the existing stream 1.
        for (int i = 0; i < relay::kMaxPlaySsrcs; ++i) list.ssrc[list.count++] = next++;
        expectAccepted(collector, relay::kPlay, list);
    }
    while (relay.streams().size() < RelayRoutes::kMaxStreams) expectAccepted(collector, relay::kPlay, ssrcs({next++}));
    answer = ask(collector, relay::kPlay, ssrcs({next++}));
    EXPECT_EQ(relay::kRefuse, answer.type);
    EXPECT_EQ(relay::kRefuseLimits, answer.reason);
    // Playing what exists already needs no new stream.
    expectAccepted(collector, relay::kPlay, ssrcs({1000}));
}

TEST_F(LongSilenceRelayTest, RandomDatagramsDoNotDisturbARunningStream) {
    UdpPeer publisher, player, noise;
    expectAccepted(publisher, relay::kPublish, ssrcs({4242}));
    expectAccepted(player, relay::kPlay, ssrcs({4242}));

    // The fixed seed repeats the same datagrams on each run, so a failure can be reproduced.
    std::mt19937 random(2024);
    constexpr int kRandomDatagrams = 10000;
    constexpr int kEveryNth = 50;  // one media packet among this many random datagrams
    std::vector<std::string> sent;
    for (int i = 0; i < kRandomDatagrams; ++i) {
        // Sizes run from 0 to 1599 bytes. Empty datagrams count as received too, which the totals
        // below depend on.
        std::string datagram(random() % 1600, '\0');
        // The next step sets the first byte of some of them to 0x80 to 0xBF, whose top two bits
        // are version 2 as in RTP and RTCP.
        for (char& byte : datagram) byte = static_cast<char>(random());
        // Some look like the relay's own datagrams: media headers and the control magic.
        if (i % 3 == 1 && !datagram.empty()) datagram[0] = static_cast<char>(0x80 | (random() & 0x3F));
        // Behind the magic, the version, type and request ID stay random. Ten bytes are the size
        // of that fixed part, so these get past a check for length and have to be refused for
        // their content.
        if (i % 7 == 2 && datagram.size() >= 10) datagram.replace(0, 4, "ZVRL");
        noise.send(kHost, relay.port(), datagram);
        // One in 50 of 10000 rounds sends media, which makes 200 packets with sequences 0 to 199.
        if (i % kEveryNth == 0) {
            sent.push_back(rtpPacket(4242, static_cast<uint16_t>(sent.size())));
            ASSERT_TRUE(send(publisher, sent.back()));
            // Paced by what the relay has read, so no socket buffer overflows on a slow machine.
            ASSERT_TRUE(counted(RelayCounter::Received, 2 + (i + 1) + sent.size()));
        }
    }
    std::vector<std::string> received;
    std::string got;
    while (received.size() < sent.size() && player.receive(got, kReceiveLimit)) received.push_back(got);
    // Equal vectors mean no loss, no extra copy, no change of content and the original order.
    EXPECT_EQ(sent, received);
    // In total 2 + 10000 + 200 = 10202 datagrams, so none of the noise was lost before the relay
    // read it.
    EXPECT_TRUE(counted(RelayCounter::Received, 2 + kRandomDatagrams + sent.size()));

    // Routes and answers are as before.
    const auto streams = relay.streams();
    ASSERT_EQ(1u, streams.size());
    EXPECT_EQ(kHost + ":" + std::to_string(publisher.port()), streams[0].publisher);
    ASSERT_EQ(1u, streams[0].players.size());
    // A keep-alive is answered as before, and the lists above show that the noise added no stream
    // and no player.
    EXPECT_EQ(relay::kAlive, ask(player, relay::kKeepAlive, ssrcs({4242})).type);
}

TEST_F(RelayTest, ABurstOfSeveralReceiveBatchesReachesEveryPlayerWholeAndInOrder) {
    UdpPeer publisher;
    UdpPeer players[3];
    expectAccepted(publisher, relay::kPublish, ssrcs({960}));
    for (UdpPeer& player : players) expectAccepted(player, relay::kPlay, ssrcs({960}));
    // Back to back, so that the relay finds more waiting than one receive takes.
    std::vector<std::string> sent;
    // Four full receive batches and 5 more leave a last one that is only partly filled, so both
    // sizes occur when the relay finds everything waiting.
    for (int i = 0; i < 4 * ReceiveBatch::kCapacity + 5; ++i) {
        sent.push_back(rtpPacket(960, static_cast<uint16_t>(i)));
        ASSERT_TRUE(send(publisher, sent.back()));
    }
    // The players are read one after the other once all is sent; what is meant for the later ones
    // waits in their sockets meanwhile.
    for (UdpPeer& player : players) {
        std::vector<std::string> received;
        std::string got;
        while (received.size() < sent.size() && player.receive(got, kReceiveLimit)) received.push_back(got);
        EXPECT_EQ(sent, received);
    }
}

TEST_F(RelayTest, APlayerWhosePortClosedDoesNotStopTheCopiesToTheOthers) {
    UdpPeer publisher, before, after;
    // Held by pointer so that it can be closed in the middle of the test. It is registered between
    // the other two, so its copy is likely to stand between theirs.
    auto closed = std::make_unique<UdpPeer>();
    expectAccepted(publisher, relay::kPublish, ssrcs({970}));
    expectAccepted(before, relay::kPlay, ssrcs({970}));
    expectAccepted(*closed, relay::kPlay, ssrcs({970}));
    expectAccepted(after, relay::kPlay, ssrcs({970}));
    closed.reset();  // still a player to the relay, its port now unreachable

    std::vector<std::string> sent;
    // Two send batches' worth of packets with three copies each make six batches' worth of copies,
    // so failures meet full batches as well.
    for (int i = 0; i < 2 * SendBatch::kCapacity; ++i) {
        sent.push_back(rtpPacket(970, static_cast<uint16_t>(i)));
        ASSERT_TRUE(send(publisher, sent.back()));
    }
    for (UdpPeer* player : {&before, &after}) {
        std::vector<std::string> received;
        std::string got;
        while (received.size() < sent.size() && player->receive(got, kReceiveLimit)) received.push_back(got);
        EXPECT_EQ(sent, received);
    }
    // Every copy was tried once, the closed port's too.
    EXPECT_TRUE(zvtest::waitFor([&] {
        // Only the sum is fixed. The system reports a closed port some time after a send, so a
        // copy to it may count as forwarded or as failed.
        return relay.count(RelayCounter::RtpForwarded) + relay.count(RelayCounter::SendFailed) == 3 * sent.size();
    }));
}

TEST(RelaySendBatchTest, ACopyTheSocketRefusesInTheMiddleOfABatchLosesOnlyItself) {
    sockaddr_in self{}, refused{};
    ASSERT_TRUE(ipv4Address(kHost, 0, self));
    // Unlike a closed port, whose error arrives later, this fails in the send call itself, so the
    // place of the failure within the batch is known.
    ASSERT_TRUE(ipv4Address(kHost, 0, refused));  // port 0: the socket refuses a copy there at once (EINVAL)
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_EQ(0, bind(fd, reinterpret_cast<sockaddr*>(&self), sizeof self));
    socklen_t length = sizeof self;
    // The bind above asked for port 0; this reads back the port the system chose, which the player
    // needs for its first datagram.
    ASSERT_EQ(0, getsockname(fd, reinterpret_cast<sockaddr*>(&self), &length));
    UdpPeer player;
    ASSERT_TRUE(player.send(kHost, ntohs(self.sin_port), "hello"));  // so that it takes what comes from there
    sockaddr_in to{};
    ASSERT_TRUE(ipv4Address(kHost, player.port(), to));

    RelayCounters counters;
    SendBatch batch(counters);
    const std::vector<std::string> copies = {"first", "refused", "second"};
    // `copies` lives past the send, as the batch is given pointers into its strings. The refused
    // one stands in the middle, so a batch that stopped at the first error would lose "second".
    for (const std::string& copy : copies) {
        batch.add(fd, reinterpret_cast<const uint8_t*>(copy.data()), copy.size(), copy == "refused" ? refused : to,
                  RelayCounter::RtpForwarded);
    }
    batch.send(fd);
    EXPECT_EQ(2u, counters.get(RelayCounter::RtpForwarded));
    EXPECT_EQ(1u, counters.get(RelayCounter::SendFailed));
    // Both good copies arrive in their order, and neither was sent twice when the batch went on
    // behind the failed one.
    EXPECT_EQ(std::vector<std::string>({"first", "second"}), player.receiveUntilQuiet(kQuiet));
    ::close(fd);
}

TEST_F(RelayTest, HostModesDropEverythingOrRefuseRequests) {
    UdpPeer peer;
    relay.setMode(MediaRelay::Mode::Refuse);
    RelayAnswer answer = ask(peer, relay::kPublish, ssrcs({5}));
    EXPECT_EQ(relay::kRefuse, answer.type);
    EXPECT_EQ(relay::kRefuseByFault, answer.reason);
    // Refusing applies to publishing here, while a keep-alive is still answered, even for an SSRC
    // that was never registered.
    EXPECT_EQ(relay::kAlive, ask(peer, relay::kKeepAlive, ssrcs({5})).type);

    relay.setMode(MediaRelay::Mode::Drop);
    // One control request and one speed-test datagram: neither the answer nor the echo may come,
    // and both count as dropped by the fault.
    ASSERT_TRUE(send(peer, relay::controlRequest(relay::kPlay, 1, ssrcs({5}))));
    ASSERT_TRUE(send(peer, speedDatagram(20, 0)));
    EXPECT_TRUE(counted(RelayCounter::DroppedByFault, 2));
    EXPECT_TRUE(peer.receiveUntilQuiet(kQuiet).empty());

    relay.setMode(MediaRelay::Mode::Forward);
    // The same request is accepted once the mode is back, with no restart of the relay.
    expectAccepted(peer, relay::kPlay, ssrcs({5}));
}

TEST_F(RelayTest, StopsAndStartsAgain) {
    const int port = relay.port();
    relay.stop();
    // A second stop in a row must do no harm.
    relay.stop();
    EXPECT_FALSE(relay.running());
    std::string error;
    // Asks for the same port as before, so the first run must have released its socket completely.
    ASSERT_TRUE(relay.start(kHost, port, error)) << error;
    UdpPeer peer;
    expectAccepted(peer, relay::kPlay, ssrcs({5}));
}

TEST_F(RelayTest, ARetransmissionGoesOnlyToThePlayersThatAskedOnceEach) {
    UdpPeer publisher, asking, other;
    expectAccepted(publisher, relay::kPublish, ssrcs({900}));
    expectAccepted(asking, relay::kPlay, ssrcs({900}));
    expectAccepted(other, relay::kPlay, ssrcs({900}));
    // Sequences 1 to 5 are new media and go to both players. Having passed 5, the relay takes a
    // later 3 as a retransmission.
    for (uint16_t sequence = 1; sequence <= 5; ++sequence) ASSERT_TRUE(send(publisher, rtpPacket(900, sequence)));
    EXPECT_EQ(5u, asking.receiveUntilQuiet(kQuiet).size());
    EXPECT_EQ(5u, other.receiveUntilQuiet(milliseconds(0)).size());

    // Resent without a request: nobody gets it.
    ASSERT_TRUE(send(publisher, rtpPacket(900, 3)));
    EXPECT_TRUE(counted(RelayCounter::DroppedUnasked, 1));

    // One player asks: the NACK reaches the publisher, the resend only that player, once.
    const std::string nack = rtcpNack(42, 900, {3});
    ASSERT_TRUE(send(asking, nack));
    std::string got;
    ASSERT_TRUE(publisher.receive(got, kReceiveLimit));
    EXPECT_EQ(nack, got);
    const std::string resend = rtpPacket(900, 3);
    // Sent twice on purpose: the first copy uses the player's request up, and the second finds
    // none left and is dropped like the one nobody asked for.
    ASSERT_TRUE(send(publisher, resend));
    ASSERT_TRUE(send(publisher, resend));
    ASSERT_TRUE(asking.receive(got, kReceiveLimit));
    EXPECT_EQ(resend, got);
    EXPECT_TRUE(counted(RelayCounter::DroppedUnasked, 2)) << "the second copy: the request was used up";
    EXPECT_TRUE(asking.receiveUntilQuiet(kQuiet).empty());
    EXPECT_TRUE(other.receiveUntilQuiet(milliseconds(0)).empty());
    // Retransmissions have their own counter, and one copy to one player raises it by 1.
    EXPECT_EQ(1u, relay.count(RelayCounter::Retransmitted));

    // New media goes on to everyone.
    ASSERT_TRUE(send(publisher, rtpPacket(900, 6)));
    EXPECT_TRUE(asking.receive(got, kReceiveLimit));
    EXPECT_TRUE(other.receive(got, kReceiveLimit));
}

TEST_F(RelayTest, BadFeedbackIsDroppedAndCountedAndNeverReachesAnotherPublisher) {
    UdpPeer publisher, otherPublisher, player;
    expectAccepted(publisher, relay::kPublish, ssrcs({910}));
    expectAccepted(otherPublisher, relay::kPublish, ssrcs({920}));
    expectAccepted(player, relay::kPlay, ssrcs({910}));
    std::string truncated = rtcpNack(42, 910, {1, 2});
    // Three bytes fewer leave the packet shorter than its own length field claims.
    truncated.resize(truncated.size() - 3);
    std::vector<uint16_t> storm;
    // Steps of 20 give 0, 20, 40 and so on. One NACK entry covers a sequence and the 16 after it,
    // so none of these can share an entry, and the total is one more than the limit for a player.
    for (uint16_t i = 0; i < RetransmitRequests::kMaxPerPlayer + 1; ++i) storm.push_back(static_cast<uint16_t>(i * 20));
    struct Case {
        const char* what;
        std::string datagram;
        RelayCounter counter;
    };
    // The player plays 910 alone, so its NACK for 920 names a stream that exists but is not its
    // own, while 930 does not exist at all.
    const Case cases[] = {
        {"a NACK for a stream the sender does not play", rtcpNack(42, 920, {1}), RelayCounter::DroppedNotSender},
        {"a NACK for an unknown stream", rtcpNack(42, 930, {1}), RelayCounter::DroppedUnknownSsrc},
        {"a truncated NACK", truncated, RelayCounter::DroppedMalformed},
        {"a NACK storm", rtcpNack(42, 910, storm), RelayCounter::DroppedFeedback},
    };
    for (const Case& c : cases) {
        const uint64_t before = relay.count(c.counter);
        ASSERT_TRUE(send(player, c.datagram)) << c.what;
        EXPECT_TRUE(counted(c.counter, before + 1)) << c.what;
    }
    EXPECT_TRUE(publisher.receiveUntilQuiet(kQuiet).empty());
    EXPECT_TRUE(otherPublisher.receiveUntilQuiet(milliseconds(0)).empty());
    // The storm must be dropped as a whole: forwarding even a part of it would raise this counter.
    EXPECT_EQ(0u, relay.count(RelayCounter::RtcpForwarded));
}

TEST_F(RelayTest, TheLossFaultLosesASeededShareOfOnePlayersCopies) {
    UdpPeer publisher, lossy, clean;
    expectAccepted(publisher, relay::kPublish, ssrcs({940}));
    expectAccepted(lossy, relay::kPlay, ssrcs({940}));
    expectAccepted(clean, relay::kPlay, ssrcs({940}));
    // The fault is bound to one player's address, which is why the other player on the same stream
    // can serve as the reference.
    sockaddr_in lossyAddress{};
    ASSERT_TRUE(ipv4Address(kHost, lossy.port(), lossyAddress));
    constexpr int kPackets = 200;
    // The sequence numbers one player receives of kPackets sent with the fault set anew.
    auto run = [&](uint16_t first, const LossFault& fault) {
        // Setting the fault again starts its seeded choice afresh; otherwise a second run with the
        // same values would go on where the first ended.
        relay.setLoss(940, fault, &lossyAddress);
        for (int i = 0; i < kPackets; ++i) EXPECT_TRUE(send(publisher, rtpPacket(940, uint16_t(first + i))));
        // RTP keeps the sequence in bytes 2 and 3, high byte first: 0x03 and 0xED are 1005.
        std::vector<uint16_t> received;
        for (const std::string& packet : lossy.receiveUntilQuiet(kQuiet))
            received.push_back(static_cast<uint16_t>(uint8_t(packet[2]) << 8 | uint8_t(packet[3])) - first);
        EXPECT_EQ(size_t(kPackets), clean.receiveUntilQuiet(milliseconds(0)).size()) << "the other player loses none";
        return received;
    };
    const auto first = run(1000, {20, 7, 1});
    // A loss of 20 percent leaves about 160 of 200 packets; more than 140 and fewer than 180 pass.
    EXPECT_GT(first.size(), kPackets * 70 / 100);
    EXPECT_LT(first.size(), kPackets * 90 / 100);
    EXPECT_EQ(first, run(2000, {20, 7, 1})) << "the same seed loses the same copies";
    const auto bursts = run(3000, {20, 7, 5});
    EXPECT_LT(bursts.size(), size_t(kPackets));
    // Three runs set a fault for the same stream and player, and one is left: a new fault replaces
    // the old one.
    ASSERT_EQ(1u, relay.losses().size());
    relay.clearLoss();
    // A share of 0 loses nothing, so all 200 arrive.
    EXPECT_EQ(size_t(kPackets), run(4000, {0, 7, 1}).size());
}

}  // namespace
}  // namespace localserver
}  // namespace orvane
