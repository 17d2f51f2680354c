#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "Sdk/signal/kcp/rtcudpsignal.h"
#include "transport_contract_tests.h"
#include "udp_loopback_peer.h"

namespace zvtest {

namespace {

// The UDP ping: FC, the body length, and the wall-clock time in nanoseconds as 19 digits.
bool isUdpPing(const std::string& frame) {
    if (frame.size() != 24 || frame[0] != zuva::C2S_PING || zuva::PackageBean::readBodyLength(frame.data()) != 19) {
        return false;
    }
    for (size_t i = 5; i < frame.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(frame[i]))) {
            return false;
        }
    }
    return true;
}

bool carriesPush(const PeerDatagram& d) {
    for (const auto& s : d.segments) {
        if (s.cmd == kKcpPush) {
            return true;
        }
    }
    return false;
}

}  // namespace

struct UdpTransportTraits {
    using Transport = RtcUdpSignal;
    using Peer = UdpLoopbackPeer;
    static bool isPing(const std::string& frame) { return isUdpPing(frame); }
    // A lost session with the only server of the list is the last failure of a round.
    static constexpr int kOnlyServerLostStatus = -2;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Udp, TransportContract, UdpTransportTraits);

// Behaviour only the UDP transport has.
class UdpTransport : public TransportContract<UdpTransportTraits> {
protected:
    static constexpr int kSessionWaitMs = 5000;
};

TEST_F(UdpTransport, EveryFrameIsOneKcpMessageBothWays) {
    UdpLoopbackPeer peer;
    start({loopbackServer(peer.port())});
    ASSERT_TRUE(waitForSession(peer, 1));
    const int bodySizes[] = {0, 1, 1171, 1172, 50000, zuva::kMaxPackageBodySize};
    std::vector<std::string> frames;
    unsigned int id = 1;
    for (int size : bodySizes) {
        frames.push_back(frameOf(zuva::C2S_BROADCAST_PKG, std::string(static_cast<size_t>(size), 'u')));
        ASSERT_EQ(queue(frames.back(), id++), 0);
        ASSERT_TRUE(peer.sendRaw(frames.back()));
    }
    ASSERT_TRUE(peer.waitForDataFrames(frames.size()));
    ASSERT_TRUE(observer.waitForFrames(frames.size()));
    const auto received = peer.dataFrames();
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(frames[i].size());
        EXPECT_EQ(received[i].bytes, frames[i]);  // one message at the peer is exactly one frame
        EXPECT_EQ(observer.frames()[i], frames[i]);
    }
}

TEST_F(UdpTransport, PingCarriesTheWallClockInNanoseconds) {
    UdpLoopbackPeer peer;
    start({loopbackServer(peer.port())}, 200);
    ASSERT_TRUE(waitFor([&] { return !peer.frames().empty(); }));
    const std::string ping = peer.frames()[0].bytes;
    ASSERT_TRUE(isUdpPing(ping)) << ping;
    const long long sentNs = std::stoll(ping.substr(5));
    const long long nowNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    EXPECT_LT(std::llabs(nowNs - sentNs), 5000000000LL);
    ASSERT_TRUE(waitFor([&] { return !observer.sent().empty(); }));
    EXPECT_EQ(observer.sent()[0].msgId, kPingMsgId);
    EXPECT_EQ(observer.sent()[0].bytes, ping);
}

// Dial failures: -1 for each server of the round, -2 for the last one, then -1 until a connection
// succeeds; a connection starts a new round.
TEST_F(UdpTransport, DialFailuresReportTheEndOfARoundOnce) {
    start({CServer("not-an-address", 1), CServer("256.0.0.1", 2), CServer("::zz", 3)});
    ASSERT_TRUE(waitFor([&] { return observer.statuses().size() >= 7; }));
    const std::vector<int> expected = {-1, -1, -2, -1, -1, -1, -1};
    const std::vector<std::string> ips = {"not-an-address", "256.0.0.1", "::zz"};
    const auto statuses = observer.statuses();
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(statuses[i].status, expected[i]) << i;
        EXPECT_EQ(statuses[i].ip, ips[i % 3]) << i;
        EXPECT_EQ(statuses[i].port, static_cast<int>(i % 3) + 1) << i;
        if (i > 0) {  // the pause between attempts
            EXPECT_GE(std::chrono::duration_cast<milliseconds>(statuses[i].at - statuses[i - 1].at).count(), 90);
        }
    }
}

TEST_F(UdpTransport, AConnectionStartsANewRound) {
    UdpLoopbackPeer peer;
    start({CServer("not-an-address", 1), CServer("256.0.0.1", 2), loopbackServer(peer.port())});
    ASSERT_TRUE(observer.waitForStatusCount(0, 1));
    ASSERT_TRUE(peer.waitForSessions(1));
    ASSERT_TRUE(peer.sendRaw(headerOf(zuva::S2C_CHAT, -1)));  // ends the session
    ASSERT_TRUE(observer.waitForStatusCount(0, 2));
    std::vector<int> round;
    for (const auto& s : observer.statuses()) {
        round.push_back(s.status);
    }
    EXPECT_EQ(round, (std::vector<int>{-1, -1, 0, -1, -1, -2, 0}));
}

// A socket error on a link that never heard from its server (a refused port) is a failed attempt:
// it is reported, and the next server follows after the pause.
TEST_F(UdpTransport, PortUnreachableIsAFailedAttemptAndMovesToTheNextServer) {
    UdpLoopbackPeer peer;
    const int closedPort = closedUdpPort();
    start({loopbackServer(closedPort), loopbackServer(peer.port())});
    ASSERT_TRUE(observer.waitForStatusCount(0, 2));
    const auto statuses = observer.statuses();
    ASSERT_EQ(statuses.size(), 3u);
    EXPECT_EQ(statuses[0].status, 0);
    EXPECT_EQ(statuses[0].port, closedPort);
    EXPECT_EQ(statuses[1].status, -1);
    EXPECT_EQ(statuses[1].port, closedPort);
    EXPECT_EQ(statuses[2].port, peer.port());
    const auto gap = std::chrono::duration_cast<milliseconds>(statuses[2].at - statuses[1].at).count();
    EXPECT_GE(gap, 95);
    EXPECT_LT(gap, 500);
    ASSERT_TRUE(peer.waitForSessions(1));
}

// Refused links count towards the round like dial failures, although each one first reports
// connected: -1, -1, -2 for the last of the round, then -1 again.
TEST_F(UdpTransport, RefusedLinksReportTheEndOfARoundOnce) {
    const int closedA = closedUdpPort();
    const int closedB = closedUdpPort();
    start({loopbackServer(closedA), loopbackServer(closedB), CServer("not-an-address", 3)});
    ASSERT_TRUE(waitFor([&] { return observer.countStatus(-1) + observer.countStatus(-2) >= 5; }));
    std::vector<int> losses;
    for (const auto& s : observer.statuses()) {
        if (s.status != 0) losses.push_back(s.status);
    }
    losses.resize(5);
    EXPECT_EQ(losses, (std::vector<int>{-1, -1, -2, -1, -1}));
}

TEST_F(UdpTransport, PeerThatGoesAwayIsLeftAtTheNextDatagram) {
    UdpLoopbackPeer first;
    UdpLoopbackPeer second;
    start({loopbackServer(first.port()), loopbackServer(second.port())}, 200);
    ASSERT_TRUE(waitForSession(first, 1));
    first.closePort();
    const auto closedAt = Clock::now();
    ASSERT_TRUE(second.waitForSessions(1, milliseconds(2000)));
    EXPECT_LT(msSince(closedAt), 1000);  // the next ping meets the closed port
    EXPECT_EQ(observer.countStatus(-1) + observer.countStatus(-2), 0);
}

TEST_F(UdpTransport, SessionsUseTheSignallingKcpSettings) {
    UdpLoopbackPeer peer;
    create({loopbackServer(peer.port())});
    EXPECT_EQ(transport->getWaitSendKcpSize(), 0);  // before the first attempt
    // Nothing of the frame is acknowledged at first: without a congestion window the whole
    // message leaves at once.
    std::atomic<bool> deaf{true};
    peer.setDropFilter([&](const PeerDatagram& d) { return deaf && carriesPush(d); });
    const std::string frame = frameOf(zuva::C2S_BROADCAST_PKG, std::string(zuva::kMaxPackageBodySize, 's'));
    ASSERT_EQ(queue(frame, 7), 0);
    ASSERT_EQ(transport->StartRtcSingnal(), 0);
    ASSERT_TRUE(peer.waitForSessions(1));

    const int segments = (zuva::kMaxPackageSize + 1175) / 1176;  // MTU 1200 less the 24-byte header
    auto pushes = [&] {
        std::set<uint32_t> sn;
        for (const auto& d : peer.datagrams()) {
            for (const auto& s : d.segments) {
                if (s.cmd == kKcpPush) sn.insert(s.sn);
            }
        }
        return sn.size();
    };
    ASSERT_TRUE(waitFor([&] { return pushes() >= static_cast<size_t>(segments); }, milliseconds(150)));
    // The backlog is published after the step that sent it.
    EXPECT_TRUE(waitFor([&] { return transport->getWaitSendKcpSize() >= segments; }, milliseconds(100)));
    deaf = false;
    ASSERT_TRUE(peer.waitForDataFrames(1));
    EXPECT_EQ(peer.dataFrames()[0].bytes, frame);
    EXPECT_TRUE(waitFor([&] { return transport->getWaitSendKcpSize() == 0; }));

    const auto datagrams = peer.datagrams();
    ASSERT_FALSE(datagrams.empty());
    // The first datagram announces the conversation with the receive window.
    ASSERT_EQ(datagrams[0].segments.size(), 1u);
    EXPECT_EQ(datagrams[0].segments[0].cmd, kKcpWindowAsk);
    EXPECT_EQ(datagrams[0].segments[0].wnd, RtcUdpSignal::kKcpRecvWindow);
    std::set<int> fragments;
    for (const auto& d : datagrams) {
        EXPECT_LE(d.size, 1200u);
        EXPECT_EQ(d.tos, 0xB8);
        for (const auto& s : d.segments) {
            if (s.cmd == kKcpPush) {
                fragments.insert(s.frg);
                EXPECT_LE(s.len, 1176u);
            }
        }
    }
    // Message mode: the fragments count down to 0 within the one message.
    EXPECT_EQ(fragments.size(), static_cast<size_t>(segments));
    EXPECT_EQ(*fragments.rbegin(), segments - 1);
}

// A lost segment is sent again as soon as two later ones are acknowledged, long before its time-out
// (200 ms before any round trip was measured). The later frames go apart, so that their
// acknowledgements come in datagrams of their own.
TEST_F(UdpTransport, LostSegmentIsResentAfterTwoLaterAcknowledgements) {
    UdpLoopbackPeer peer;
    start({loopbackServer(peer.port())});
    ASSERT_TRUE(peer.waitForSessions(1));
    std::atomic<int> droppedFirst{0};
    peer.setDropFilter([&](const PeerDatagram& d) {
        for (const auto& s : d.segments) {
            if (s.cmd == kKcpPush && s.sn == 0 && droppedFirst == 0) {
                droppedFirst = 1;
                return true;
            }
        }
        return false;
    });
    for (unsigned int id = 1; id <= 3; ++id) {
        ASSERT_EQ(queue(frameOf(zuva::C2S_BROADCAST_PKG, std::string(100, 'r')), id), 0);
        std::this_thread::sleep_for(milliseconds(20));
    }
    ASSERT_TRUE(peer.waitForDataFrames(3));
    Clock::time_point firstSend;
    Clock::time_point resend;
    int sent = 0;
    for (const auto& d : peer.datagrams()) {
        for (const auto& s : d.segments) {
            if (s.cmd == kKcpPush && s.sn == 0) {
                (sent++ == 0 ? firstSend : resend) = d.at;
            }
        }
    }
    ASSERT_EQ(sent, 2);
    EXPECT_LT(std::chrono::duration_cast<milliseconds>(resend - firstSend).count(), 150);
}

// No-delay mode: once round trips are known, a lost segment with nothing after it times out after
// the short floor (30 ms), well before the normal mode's 100 ms.
TEST_F(UdpTransport, LostSegmentTimesOutQuicklyInNoDelayMode) {
    UdpLoopbackPeer peer;
    start({loopbackServer(peer.port())});
    ASSERT_TRUE(peer.waitForSessions(1));
    for (unsigned int id = 1; id <= 5; ++id) {  // round-trip samples
        ASSERT_EQ(queue(frameOf(zuva::C2S_BROADCAST_PKG, "{}"), id), 0);
        ASSERT_TRUE(peer.waitForDataFrames(id));
        ASSERT_TRUE(waitFor([&] { return transport->getWaitSendKcpSize() == 0; }));
    }
    std::atomic<bool> dropped{false};
    peer.setDropFilter([&](const PeerDatagram& d) {
        for (const auto& s : d.segments) {
            if (s.cmd == kKcpPush && s.sn == 5 && !dropped) {
                dropped = true;
                return true;
            }
        }
        return false;
    });
    ASSERT_EQ(queue(frameOf(zuva::C2S_BROADCAST_PKG, "{\"lost\":1}"), 6), 0);
    ASSERT_TRUE(peer.waitForDataFrames(6));
    // The send times are the sender's own: the KCP clock it stamps into each transmission's header.
    // Unlike the time the peer reads a datagram, which a loaded machine delayed by up to 23 ms, no
    // scheduling delay on either side can shrink their gap below the resend time-out it measures.
    std::vector<uint32_t> sends;
    for (const auto& d : peer.datagrams()) {
        for (const auto& s : d.segments) {
            if (s.cmd == kKcpPush && s.sn == 5) sends.push_back(s.ts);
        }
    }
    ASSERT_EQ(sends.size(), 2u);
    const int32_t gap = static_cast<int32_t>(sends[1] - sends[0]);
    EXPECT_GE(gap, 25);
    EXPECT_LT(gap, 100);
}

// A stalled server backs frames up in the transport's queue, not inside KCP.
TEST_F(UdpTransport, FramesWaitInTheQueueWhileKcpIsBackedUp) {
    UdpLoopbackPeer peer;
    peer.setDropFilter([](const PeerDatagram& d) { return carriesPush(d); });
    start({loopbackServer(peer.port())});
    ASSERT_TRUE(peer.waitForSessions(1));
    const int count = 30;
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(queue(frameOf(zuva::C2S_BROADCAST_PKG, std::string(zuva::kMaxPackageBodySize, 'b')), i + 1), 0);
    }
    ASSERT_TRUE(waitFor([&] { return transport->getWaitSendKcpSize() >= RtcUdpSignal::kMaxKcpBacklogSegments; }));
    std::this_thread::sleep_for(milliseconds(100));
    EXPECT_GE(queuedCount(), count - 12);
    EXPECT_LT(transport->getWaitSendKcpSize(), RtcUdpSignal::kMaxKcpBacklogSegments + 100);
    peer.setDropFilter(nullptr);
    ASSERT_TRUE(peer.waitForDataFrames(count, milliseconds(10000)));
    EXPECT_EQ(queuedCount(), 0);
}

TEST_F(UdpTransport, EmptyMessagesAndForeignDatagramsAreSkipped) {
    UdpLoopbackPeer peer;
    start({loopbackServer(peer.port())});
    ASSERT_TRUE(waitForSession(peer, 1));
    const std::string chat = frameOf(zuva::S2C_CHAT, "{\"text\":\"after\"}");
    ASSERT_TRUE(peer.sendRaw(""));
    ASSERT_TRUE(peer.sendDatagram("not a KCP segment at all, but long enough"));
    ASSERT_TRUE(peer.sendDatagram(std::string(24, '\x7f')));
    ASSERT_TRUE(peer.sendRaw(chat));
    ASSERT_TRUE(observer.waitForFrames(1));
    std::this_thread::sleep_for(milliseconds(50));
    EXPECT_EQ(observer.frames(), std::vector<std::string>{chat});
    EXPECT_EQ(observer.countStatus(0), 1);
}

// Several frames in one message, and a frame split over messages, are cut as on a stream.
TEST_F(UdpTransport, FramesAreCutAcrossMessageBoundaries) {
    UdpLoopbackPeer peer;
    start({loopbackServer(peer.port())});
    ASSERT_TRUE(waitForSession(peer, 1));
    const std::string big = frameOf(zuva::S2C_RPC, std::string(70000, 'x'));  // longer than 64 KiB
    const std::string small = frameOf(zuva::S2C_PONG, "");
    ASSERT_TRUE(peer.sendRaw(small + big + small));
    ASSERT_TRUE(observer.waitForFrames(3));
    EXPECT_EQ(observer.frames(), (std::vector<std::string>{small, big, small}));
}

TEST_F(UdpTransport, StopWhileNeverStartedAndTwiceIsHarmless) {
    auto& transport = create({loopbackServer(closedUdpPort())});
    EXPECT_EQ(transport.StopRtcSignal(), 0);
    ASSERT_EQ(transport.StartRtcSingnal(), 0);
    EXPECT_EQ(transport.StartRtcSingnal(), 0);
    EXPECT_EQ(transport.StopRtcSignal(), 0);
    EXPECT_EQ(transport.StopRtcSignal(), 0);
}

}  // namespace zvtest
