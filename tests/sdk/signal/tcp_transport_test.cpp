#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "tcp_loopback_peer.h"
#include "transport_contract_tests.h"

namespace zvtest {

struct TcpTransportTraits {
    using Transport = RtcSignal;
    using Peer = TcpLoopbackPeer;
    // The TCP ping is the bare header FC 00 00 00 00.
    static bool isPing(const std::string& frame) { return frame == std::string("\xFC\0\0\0\0", 5); }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Tcp, TransportContract, TcpTransportTraits);

// Behaviour only the TCP transport has.
class TcpTransport : public TransportContract<TcpTransportTraits> {};

TEST_F(TcpTransport, BadLengthClosesTheConnectionRightAfterTheHeader) {
    TcpLoopbackPeer peer;
    start({loopbackServer(peer.port())});
    ASSERT_TRUE(waitForSession(peer, 1));
    const auto sentAt = Clock::now();
    ASSERT_TRUE(peer.sendRaw(headerOf(zuva::S2C_CHAT, zuva::kMaxPackageBodySize + 1)));
    ASSERT_TRUE(peer.waitForClientClosed(0, milliseconds(1000)));
    EXPECT_LT(std::chrono::duration_cast<milliseconds>(peer.clientClosedAt(0) - sentAt).count(), 200);
}

TEST_F(TcpTransport, HeaderOnlyFrameIsDeliveredAtOnce) {
    TcpLoopbackPeer peer;
    start({loopbackServer(peer.port())});
    ASSERT_TRUE(waitForSession(peer, 1));
    const auto sentAt = Clock::now();
    ASSERT_TRUE(peer.sendRaw(headerOf(zuva::S2C_PONG, 0)));
    ASSERT_TRUE(observer.waitForFrames(1, milliseconds(1000)));
    EXPECT_LT(msSince(sentAt), scaledMs(200));
    EXPECT_EQ(observer.frames()[0], headerOf(zuva::S2C_PONG, 0));
}

TEST_F(TcpTransport, PeerClosingEndsTheSessionAndTheNextServerFollowsAfterThePause) {
    TcpLoopbackPeer peer;
    start({loopbackServer(peer.port())});
    ASSERT_TRUE(waitForSession(peer, 1));
    peer.closeSession();
    ASSERT_TRUE(observer.waitForStatusCount(-1, 1));
    ASSERT_TRUE(peer.waitForSessions(2));
    const auto lost = observer.statuses()[1];
    EXPECT_EQ(lost.status, -1);
    EXPECT_GE(std::chrono::duration_cast<milliseconds>(peer.sessionStarts()[1] - lost.at).count(), 90);
    ASSERT_TRUE(observer.waitForStatusCount(0, 2));
}

// A frame half received when the session ends is dropped; the next session starts clean.
TEST_F(TcpTransport, PartialFrameOfALostSessionIsDropped) {
    TcpLoopbackPeer peer;
    start({loopbackServer(peer.port())});
    ASSERT_TRUE(waitForSession(peer, 1));
    const std::string chat = frameOf(zuva::S2C_CHAT, "{\"text\":\"cut\"}");
    ASSERT_TRUE(peer.sendRaw(chat.substr(0, 9)));
    std::this_thread::sleep_for(milliseconds(50));
    peer.closeSession();
    ASSERT_TRUE(waitForSession(peer, 2));
    ASSERT_TRUE(peer.sendRaw(chat));
    ASSERT_TRUE(observer.waitForFrames(1));
    std::this_thread::sleep_for(milliseconds(50));
    EXPECT_EQ(observer.frames(), std::vector<std::string>{chat});
}

TEST_F(TcpTransport, RefusedServerIsSkippedAtOnceWithoutAReport) {
    TcpLoopbackPeer peer;
    const auto begin = Clock::now();
    start({loopbackServer(refusingPort()), loopbackServer(peer.port())});
    ASSERT_TRUE(observer.waitForStatusCount(0, 1));
    EXPECT_LT(msSince(begin), scaledMs(100));
    EXPECT_EQ(observer.statuses().size(), 1u);
    EXPECT_EQ(observer.statuses()[0].port, peer.port());
}

TEST_F(TcpTransport, AddressThatIsNotIPv4IsSkipped) {
    TcpLoopbackPeer peer;
    start({CServer("localhost", peer.port()), CServer("::1", peer.port()), loopbackServer(peer.port())});
    ASSERT_TRUE(observer.waitForStatusCount(0, 1));
    EXPECT_EQ(observer.statuses()[0].ip, "127.0.0.1");
}

// Every server refusing: the transport keeps trying, but with a pause after each round, and stops promptly.
TEST_F(TcpTransport, AllServersRefusingKeepsRetryingUntilOneAnswers) {
    TcpLoopbackPeer peer;
    std::list<CServer> servers = {loopbackServer(refusingPort())};
    start(servers);
    std::this_thread::sleep_for(milliseconds(300));
    EXPECT_TRUE(observer.statuses().empty());
    const auto begin = Clock::now();
    transport->StopRtcSignal();
    EXPECT_LT(msSince(begin), scaledMs(150));
}

TEST_F(TcpTransport, UnansweredConnectIsGivenUpAndTheNextServerTried) {
    SilentTcpServer silent;
    TcpLoopbackPeer peer;
    const auto begin = Clock::now();
    create({loopbackServer(silent.port()), loopbackServer(peer.port())}, kQuietKeepAliveMs, 300);
    ASSERT_EQ(transport->StartRtcSingnal(), 0);
    ASSERT_TRUE(observer.waitForStatusCount(0, 1));
    const auto elapsed = msSince(begin);
    EXPECT_GE(elapsed, 300);
    EXPECT_LT(elapsed, scaledMs(700));
    EXPECT_EQ(observer.statuses().size(), 1u);
    EXPECT_EQ(observer.statuses()[0].port, peer.port());
}

// The real give-up time of 4 s.
TEST_F(TcpTransport, UnansweredConnectIsGivenUpAfterFourSecondsRealtime) {
    SilentTcpServer silent;
    TcpLoopbackPeer peer;
    const auto begin = Clock::now();
    start({loopbackServer(silent.port()), loopbackServer(peer.port())});
    ASSERT_TRUE(observer.waitForStatusCount(0, 1, milliseconds(8000)));
    const auto elapsed = msSince(begin);
    EXPECT_GE(elapsed, 4000);
    EXPECT_LT(elapsed, scaledMs(4600));
    EXPECT_EQ(observer.statuses().size(), 1u);
}

TEST_F(TcpTransport, StopDuringAPendingConnectIsQuickAndSilent) {
    SilentTcpServer silent;
    start({loopbackServer(silent.port())});
    std::this_thread::sleep_for(milliseconds(200));
    const auto begin = Clock::now();
    transport->StopRtcSignal();
    EXPECT_LT(msSince(begin), scaledMs(100));
    EXPECT_TRUE(observer.statuses().empty());
}

// The peer goes away while a long stream is being sent: the session ends with -1 and the
// process lives on. The last case makes the kernel answer the next send with EPIPE, which raises
// SIGPIPE unless the send asks not to: the peer's FIN arrives while the transport's thread is busy
// in a callback, then the peer resets, and the transport still has bytes to read and to send.
TEST_F(TcpTransport, PeerVanishingMidSendDoesNotKillTheProcess) {
    enum class Ending { Reset, Close, FinThenResetWhileBusy };
    TcpLoopbackPeer peer;
    start({loopbackServer(peer.port())});
    // Outlive the hook: the transport's thread reads them until it reports the loss.
    std::atomic<bool> inCallback{false};
    std::atomic<bool> release{false};
    int round = 0;
    for (Ending ending : {Ending::Reset, Ending::Close, Ending::FinThenResetWhileBusy}) {
        SCOPED_TRACE(static_cast<int>(ending));
        ++round;
        ASSERT_TRUE(waitForSession(peer, round));
        peer.setReading(false);
        for (int i = 0; i < 60; ++i) {
            ASSERT_EQ(queue(frameOf(zuva::C2S_BROADCAST_PKG, std::string(zuva::kMaxPackageBodySize, 'z')), i), 0);
        }
        std::this_thread::sleep_for(milliseconds(100));  // the socket buffers fill up
        switch (ending) {
            case Ending::Reset:
                peer.abortSession();
                break;
            case Ending::Close:
                peer.closeSession();
                break;
            case Ending::FinThenResetWhileBusy: {
                observer.setFrameHook([&](const std::string&) {
                    if (!inCallback.exchange(true)) {
                        waitFor([&] { return release.load(); }, milliseconds(3000));
                    }
                });
                ASSERT_TRUE(peer.sendRaw(frameOf(zuva::S2C_PONG, "") + frameOf(zuva::S2C_CHAT, "{\"t\":1}")));
                peer.shutdownWrite();
                ASSERT_TRUE(waitFor([&] { return inCallback.load(); }));
                std::this_thread::sleep_for(milliseconds(20));
                peer.abortSession();
                std::this_thread::sleep_for(milliseconds(20));
                release = true;
                break;
            }
        }
        ASSERT_TRUE(observer.waitForStatusCount(-1, round));
        observer.setFrameHook(nullptr);
        transport->ClearAllMsg();
        peer.setReading(true);
    }
}

}  // namespace zvtest
