#include <set>

#include "signal_test_support.h"
#include "tcp_loopback_peer.h"
#include "udp_loopback_peer.h"

namespace zvtest {

using zuva::SignalManager;

class Service : public SignalManagerTest {};

TEST_F(Service, SendMsgNeedsATransportAndAFrameThatFits) {
    auto& m = make();
    const std::string frame = frameOf(zuva::C2S_BROADCAST_RPC, "{}");
    EXPECT_EQ(sendFrame(m, frame), -1);  // no server list yet
    // The service is never started here, so a result of 0 means that the frame was queued, not
    // that it was delivered.
    m.SetServerList({CServer("127.0.0.1", 9)});
    EXPECT_EQ(sendFrame(m, frame), 0);
    // The body limit is inclusive: one byte more is refused with a log line, while a body of
    // exactly the limit is accepted below.
    EXPECT_EQ(sendFrame(m, frameOf(zuva::C2S_BROADCAST_RPC, std::string(zuva::kMaxPackageBodySize + 1, 'x'))), -1);
    EXPECT_EQ(logs.containing("over the limit of " + std::to_string(zuva::kMaxPackageSize) + ", not sent").size(), 1u);
    EXPECT_EQ(sendFrame(m, frameOf(zuva::C2S_BROADCAST_RPC, std::string(zuva::kMaxPackageBodySize, 'x'))), 0);
    EXPECT_EQ(m.SendMsg(nullptr, 5, 1, 1), -1);
    EXPECT_EQ(m.StopService(), 0);
    // StopService() took the transport away, so sending fails just as it did before a list was
    // set.
    EXPECT_EQ(sendFrame(m, frame), -1);
    // These setters report 0 even with no transport left.
    EXPECT_EQ(m.SetKeepAliveTime(8), 0);
    EXPECT_EQ(m.SetConnectOverTime(2), 0);
    EXPECT_EQ(m.SetMaxMagBufSize(102400), 0);
}

// Frames go out on the current transport: TCP while there is one, else UDP.
TEST_F(Service, FramesGoOutOnTheCurrentTransport) {
    auto& m = make();
    TcpLoopbackPeer tcpPeer;
    UdpLoopbackPeer udpPeer;
    m.setUdpServerList({loopbackServer(udpPeer.port())});
    EXPECT_TRUE(m.isUdp());
    // Setting the TCP list makes TCP current but keeps the UDP transport, which takes over again
    // once TCP is stopped.
    m.SetServerList({loopbackServer(tcpPeer.port())});
    EXPECT_FALSE(m.isUdp());
    // Each list holds one server, so 1 is the size of a single list and not the sum of both.
    EXPECT_EQ(m.serverSize(), 1u);
    ASSERT_EQ(m.startService(), 0);
    ASSERT_TRUE(tcpPeer.waitForSessions(1));
    const std::string first = frameOf(zuva::C2S_UNICAST_RPC, "{\"to\":\"tcp\"}");
    ASSERT_EQ(sendFrame(m, first), 0);
    ASSERT_TRUE(tcpPeer.waitForDataFrames(1));
    EXPECT_EQ(tcpPeer.dataFrames()[0].bytes, first);

    EXPECT_EQ(m.StopService(), 0);  // the TCP one
    const std::string second = frameOf(zuva::C2S_UNICAST_RPC, "{\"to\":\"udp\"}");
    ASSERT_EQ(sendFrame(m, second), 0);  // queued on the UDP transport, not started yet
    ASSERT_EQ(m.startService(), 0);
    ASSERT_TRUE(udpPeer.waitForDataFrames(1));
    EXPECT_EQ(udpPeer.dataFrames()[0].bytes, second);
    // Still 1: the second frame did not go out over TCP as well.
    EXPECT_EQ(tcpPeer.dataFrameCount(), 1u);
    EXPECT_EQ(m.stopUdpService(), 0);
    EXPECT_EQ(sendFrame(m, second), -1);
    EXPECT_EQ(m.StopService(), 0);  // nothing left: harmless
    // Starting with no transport is no error either, so a 0 from here does not prove that anything
    // runs.
    EXPECT_EQ(m.startService(), 0);
}

// Pushed packets travel transport thread -> observer -> worker -> manager, over both transports.
TEST_F(Service, PushesReachTheManagersOverTcpAndUdp) {
    for (bool udp : {false, true}) {
        SCOPED_TRACE(udp);
        // The call log belongs to the fixture. Left uncleared, the TCP round's entries would
        // satisfy the waits of the UDP round at once.
        calls.clear();
        auto& m = make();
        TcpLoopbackPeer tcpPeer;
        UdpLoopbackPeer udpPeer;
        // The two peers are sibling classes, between which the conditional operator finds no
        // common type; casting one to the base lets the other convert.
        ScriptablePeer& peer = udp ? static_cast<ScriptablePeer&>(udpPeer) : tcpPeer;
        if (udp) {
            m.setUdpServerList({loopbackServer(peer.port())});
        } else {
            m.SetServerList({loopbackServer(peer.port())});
        }
        ASSERT_EQ(m.startService(), 0);
        // Waiting for the status before the peer pushes anything fixes its place at the head of
        // the names compared below.
        ASSERT_TRUE(calls.waitFor("onConnectStatusChanged"));
        ASSERT_TRUE(peer.waitForSessions(1));
        // Two frames travel in one write and a third follows alone, so joined frames have to be
        // split and kept in order.
        ASSERT_TRUE(peer.sendRaw(frameOf(zuva::S2C_SESSION, "{\"session_id\":\"sess\"}") +
                                 frameOf(zuva::S2C_USER_IN, "{\"session_id\":\"u1\"}")));
        ASSERT_TRUE(peer.sendRaw(frameOf(zuva::S2C_CHAT, "{\"message\":\"hello\"}")));
        // The chat push is the last one sent, so once it is recorded the calls for the earlier
        // pushes are in the log too.
        ASSERT_TRUE(calls.waitFor("onSecretChatReceive"));
        EXPECT_EQ(realCallNames(), (std::vector<std::string>{"onConnectStatusChanged", "onConnectSuccess",
                                                             "onSecretUserIn", "onSecretChatReceive"}));
        EXPECT_EQ(realCalls()[0].detail, "1 0 127.0.0.1:" + std::to_string(peer.port()));
        EXPECT_EQ(realCalls()[1].detail, "1 sess");
        EXPECT_TRUE(m.isLinkUp());
        // Ends this round's manager while its peers still exist; otherwise it would live until the
        // next make(), after they are gone.
        manager.reset();
    }
}

// A peer that resets the connection is seen at once: status -1, event 1017, link down.
TEST_F(Service, ResetByThePeerIsReportedAtOnce) {
    auto& m = make();
    TcpLoopbackPeer peer;
    m.SetServerList({loopbackServer(peer.port())});
    ASSERT_EQ(m.startService(), 0);
    ASSERT_TRUE(peer.waitForSessions(1));
    ASSERT_TRUE(calls.waitFor("onConnectStatusChanged"));
    const auto resetAt = Clock::now();
    peer.abortSession();
    ASSERT_TRUE(events.waitFor(SignalManager::kEventTransportLost, 1, milliseconds(1000)));
    EXPECT_LT(msSince(resetAt), scaledMs(300));
    EXPECT_EQ(events.events(SignalManager::kEventTransportLost)[0].msg,
              "{\"ip\":\"127.0.0.1\",\"port\":" + std::to_string(peer.port()) + "}");
    // The first status is the one from connecting, so the reset is the second entry, index 1.
    ASSERT_TRUE(calls.waitFor("onConnectStatusChanged", 2));
    EXPECT_EQ(calls.calls()[1].detail, "1 -1 127.0.0.1:" + std::to_string(peer.port()));
    // A third status means the transport has already moved on and the link may be up again, so it
    // is accepted in place of seeing the link down.
    ASSERT_TRUE(waitFor([&] { return !m.isLinkUp() || calls.count("onConnectStatusChanged") >= 3; }));
}

TEST_F(Service, ReconnectAndNetworkFlagReachTheTransport) {
    auto& m = make();
    TcpLoopbackPeer peer;
    m.SetServerList({loopbackServer(peer.port())});
    m.setNetworkConnected(false);
    ASSERT_EQ(m.createService(0), 0);
    // The absence of a connection cannot be waited for, hence a fixed pause before the count is
    // checked.
    std::this_thread::sleep_for(milliseconds(300));
    EXPECT_EQ(peer.sessionCount(), 0);
    m.setNetworkConnected(true);
    ASSERT_TRUE(peer.waitForSessions(1));
    // A forced reconnect opens a second session although the first one had not failed.
    m.reconnectTcp();
    ASSERT_TRUE(peer.waitForSessions(2));
    EXPECT_EQ(m.CloseService(0), 0);
}

TEST_F(Service, MessageIdsAreUniqueAcrossThreads) {
    auto& m = make();
    std::vector<std::thread> threads;
    // Sized before the threads start, and each thread appends only to its own inner vector, so no
    // lock is needed. The lambda takes t by value because the loop goes on changing it.
    std::vector<std::vector<unsigned int>> ids(4);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 1000; ++i) ids[t].push_back(m.getMsgId());
        });
    }
    for (auto& t : threads) t.join();
    std::set<unsigned int> all;
    for (const auto& list : ids) all.insert(list.begin(), list.end());
    // Four threads with 1000 ids each: 4000 distinct values from 0 to 3999 leave no room for a
    // repeat or a gap.
    EXPECT_EQ(all.size(), 4000u);
    EXPECT_EQ(*all.begin(), 0u);
    EXPECT_EQ(*all.rbegin(), 3999u);
    m.removeId(5);  // nothing recorded: harmless
}

// Both transports running, timers armed: the manager goes away promptly and cleanly.
TEST_F(Service, DestroyingStopsEverything) {
    auto& m = make();
    TcpLoopbackPeer tcpPeer;
    UdpLoopbackPeer udpPeer;
    m.SetServerList({loopbackServer(tcpPeer.port())});
    m.setUdpServerList({loopbackServer(udpPeer.port())});
    ASSERT_EQ(m.startService(), 0);
    ASSERT_EQ(m.startUpdService(), 0);
    ASSERT_TRUE(tcpPeer.waitForSessions(1));
    ASSERT_TRUE(udpPeer.waitForSessions(1));
    // A ping check is armed only on a live link, hence the status before the ping.
    reportStatus(0);
    pingSent();
    m.startKeepTimer();
    const auto begin = Clock::now();
    manager.reset();
    EXPECT_LT(msSince(begin), scaledMs(500));
}

TEST_F(Service, OneProcessWideInstance) {
    EXPECT_EQ(SignalManager::getInstance(), SignalManager::getInstance());
    EXPECT_FALSE(SignalManager::getInstance()->isUdp());
}

// The keep-alive against a peer that keeps its socket open and never answers: the first ping goes
// after the keep-alive interval, the ping check a delay later finds the link silent.
class SilentPeer : public SignalManagerTest {
protected:
    static SignalManager::Timings shortKeepAlive() {
        SignalManager::Timings timings = fastTimings();
        // The first ping leaves after 300 ms and the ping check follows 300 ms later, so the
        // time-out is due about 600 ms after the start. The silence limit of 250 ms has passed by
        // then.
        timings.transport.keepAliveIntervalMs = 300;
        return timings;
    }

    // Starts a TCP or UDP transport to the peer and waits for the time-out event.
    template <class Peer>
    void expectDetected(Peer& peer, bool udp, const SignalManager::Timings& timings) {
        auto& m = make(timings);
        const auto begin = Clock::now();
        if (udp) {
            m.setUdpServerList({loopbackServer(peer.port())});
        } else {
            m.SetServerList({loopbackServer(peer.port())});
        }
        ASSERT_EQ(m.startService(), 0);
        const int expectedMs = timings.transport.keepAliveIntervalMs + timings.pingCheckDelayMs;
        ASSERT_TRUE(events.waitFor(SignalManager::kEventKeepAliveTimeout, 1, milliseconds(expectedMs + 3000)));
        const auto elapsed = msSince(begin);
        // With the short timings the event may come no earlier than 500 ms and must come before
        // scaledMs(1600).
        EXPECT_GE(elapsed, expectedMs - 100);
        EXPECT_LT(elapsed, scaledMs(expectedMs + 1000));
        const auto msg = events.events(SignalManager::kEventKeepAliveTimeout)[0].msg;
        if (udp) {
            // The peer acknowledges what KCP carries; at most the latest ping may still be in flight.
            EXPECT_TRUE(msg == "{\"isUdp\":true,\"waitSize\":0}" || msg == "{\"isUdp\":true,\"waitSize\":1}") << msg;
        } else {
            EXPECT_EQ(msg, "{\"isUdp\":false,\"waitSize\":0}");
        }
        // On this path the reconnect call comes before the self-disconnect, so once the latter is
        // recorded the count below is settled.
        ASSERT_TRUE(calls.waitFor("onSecretSelfDisconnect"));
        EXPECT_EQ(calls.count("reconnectSignalTcp"), 1);
    }
};

TEST_F(SilentPeer, TcpPeerIsDetectedByTheKeepAlive) {
    TcpLoopbackPeer peer;
    // A failed ASSERT inside the helper only leaves the helper; the wrapper makes it end this test
    // too, before the peer's frames are read.
    ASSERT_NO_FATAL_FAILURE(expectDetected(peer, false, shortKeepAlive()));
    EXPECT_FALSE(peer.frames().empty());
    EXPECT_TRUE(isPingFrame(peer.frames()[0].bytes));
}

TEST_F(SilentPeer, UdpPeerIsDetectedByTheKeepAlive) {
    UdpLoopbackPeer peer;
    expectDetected(peer, true, shortKeepAlive());
}

// The product's ping after 3 s and check 6 s later.
class SilentPeerRealtime : public SilentPeer {};

TEST_F(SilentPeerRealtime, TcpPeerIsDetectedNineSecondsAfterTheStart) {
    TcpLoopbackPeer peer;
    expectDetected(peer, false, SignalManager::Timings());
}

// The UDP time-out event tells how much KCP still holds for a server that takes nothing.
TEST_F(SilentPeer, UdpTimeoutCarriesTheKcpBacklog) {
    auto& m = make();
    UdpLoopbackPeer peer;
    // The peer drops every datagram, so KCP gets no acknowledgement and has to keep what it sent.
    peer.setDropFilter([](const PeerDatagram&) { return true; });
    m.setUdpServerList({loopbackServer(peer.port())});
    ASSERT_EQ(m.startService(), 0);
    // The UDP link comes up without any answer from the peer. It must be up before pingSent(), or
    // no ping check would be armed.
    ASSERT_TRUE(waitFor([&] { return m.isLinkUp(); }));
    ASSERT_EQ(sendFrame(m, frameOf(zuva::C2S_BROADCAST_PKG, std::string(5000, 'k'))), 0);
    ASSERT_TRUE(peer.waitForSessions(1));
    // Dropped datagrams are listed as well, so this shows that KCP has cut up the frame and begun
    // to send it.
    ASSERT_TRUE(waitFor([&] { return peer.datagrams().size() >= 6; }));
    pingSent();
    ASSERT_TRUE(events.waitFor(SignalManager::kEventKeepAliveTimeout));
    // One frame was handed to SendMsg, yet the size is 5: for UDP the number counts the pieces KCP
    // holds, not whole frames.
    EXPECT_EQ(events.events(SignalManager::kEventKeepAliveTimeout)[0].msg, "{\"isUdp\":true,\"waitSize\":5}");
}

}  // namespace zvtest
