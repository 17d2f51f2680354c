#pragma once

// Behaviour every signalling transport shares, as a typed test suite. A test program includes this
// header once and instantiates it with a traits type:
//
//   struct MyTraits {
//       using Transport = ...;   // RtcSignal-like: same constructor (with its Timings) and operations
//       using Peer = ...;        // a ScriptablePeer, default-constructible, listening on 127.0.0.1
//       static bool isPing(const std::string& frame);   // the transport's keep-alive frame
//       // optional: status of a lost session with the only server of the list (default -1)
//       static constexpr int kOnlyServerLostStatus = ...;
//   };
//   INSTANTIATE_TYPED_TEST_SUITE_P(My, TransportContract, MyTraits);

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <list>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "transport_test_support.h"

namespace zvtest {

// The status a transport reports when the session with the only server of its list ends: -1 (lost)
// unless the traits say otherwise (the UDP transport counts it as the last failure of a round, -2).
template <class Traits, class = void>
struct OnlyServerLostStatus : std::integral_constant<int, -1> {};
template <class Traits>
struct OnlyServerLostStatus<Traits, std::void_t<decltype(Traits::kOnlyServerLostStatus)>>
    : std::integral_constant<int, Traits::kOnlyServerLostStatus> {};

template <class Traits>
class TransportContract : public ::testing::Test {
protected:
    using Transport = typename Traits::Transport;
    using Peer = typename Traits::Peer;

    // Long enough that no ping disturbs tests that are not about pings.
    static constexpr int kQuietKeepAliveMs = 60000;

    void TearDown() override { stop(); }

    // keepAliveMs 0: the product's interval.
    Transport& create(const std::list<CServer>& servers, int keepAliveMs = kQuietKeepAliveMs,
                      int connectGiveUpMs = SignalTransportBase::kConnectGiveUpMs) {
        SignalTransportBase::Timings timings;
        if (keepAliveMs > 0) timings.keepAliveIntervalMs = keepAliveMs;
        timings.connectGiveUpMs = connectGiveUpMs;
        transport = std::make_unique<Transport>(&observer, servers, timings);
        return *transport;
    }
    Transport& start(const std::list<CServer>& servers, int keepAliveMs = kQuietKeepAliveMs) {
        create(servers, keepAliveMs);
        EXPECT_EQ(transport->StartRtcSingnal(), 0);
        return *transport;
    }
    void stop() {
        if (transport) {
            transport->StopRtcSignal();
            transport.reset();
        }
    }
    int queue(const std::string& frame, unsigned int msgId, int level = kSignalMsgLevel) {
        std::string copy = frame;
        return transport->PutMsgToList(&copy[0], static_cast<int>(copy.size()), msgId, level);
    }
    // Waits until the transport reports its n-th connection and the peer has accepted its n-th session
    // (the two ends see a connection at slightly different moments).
    bool waitForSession(Peer& peer, int n) {
        return this->observer.waitForStatusCount(0, n) && peer.waitForSessions(n);
    }
    int queuedCount() {
        int size = 0;
        int delay = 0;
        bool connected = false;
        transport->GetRtcSignalStatus(size, delay, connected);
        return size;
    }

    RecordingObserver observer;  // declared first: outlives the transport
    std::unique_ptr<Transport> transport;
};

TYPED_TEST_SUITE_P(TransportContract);

TYPED_TEST_P(TransportContract, ConnectsReportsAndSendsQueuedFramesInOrder) {
    typename TestFixture::Peer peer;
    this->create({loopbackServer(peer.port())});
    const std::vector<std::string> frames = {frameOf(zuva::C2S_BROADCAST_RPC, "{\"a\":1}"),
                                             frameOf(zuva::C2S_UNICAST_PKG, ""),
                                             frameOf(zuva::C2S_BROADCAST_PKG, std::string(3000, 'p'))};
    for (size_t i = 0; i < frames.size(); ++i) {
        ASSERT_EQ(this->queue(frames[i], 101 + static_cast<unsigned>(i)), 0);
    }
    ASSERT_EQ(this->transport->StartRtcSingnal(), 0);

    ASSERT_TRUE(this->observer.waitForStatusCount(0, 1));
    const auto status = this->observer.statuses().front();
    EXPECT_EQ(status.ip, "127.0.0.1");
    EXPECT_EQ(status.port, peer.port());

    ASSERT_TRUE(peer.waitForDataFrames(3));
    ASSERT_TRUE(this->observer.waitForSentData(3));
    const auto received = peer.dataFrames();
    const auto sent = this->observer.sentData();
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(received[i].bytes, frames[i]);
        EXPECT_EQ(sent[i].msgId, 101 + i);
        EXPECT_EQ(sent[i].result, 0);
        EXPECT_EQ(sent[i].bytes, frames[i]);
    }
    int size = -1;
    int delay = -1;
    bool connected = false;
    this->transport->GetRtcSignalStatus(size, delay, connected);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(delay, 0);
    EXPECT_TRUE(connected);
}

TYPED_TEST_P(TransportContract, DeliversSplitAndJoinedFramesWholeAndInOrder) {
    typename TestFixture::Peer peer;
    this->start({loopbackServer(peer.port())});
    ASSERT_TRUE(this->waitForSession(peer, 1));

    const std::string pong = frameOf(zuva::S2C_PONG, "");
    const std::string chat = frameOf(zuva::S2C_CHAT, "{\"text\":\"hello\"}");
    const std::string mid = frameOf(zuva::S2C_PKG, std::string(2000, 'm'));
    const std::string largest = frameOf(zuva::S2C_RPC, std::string(zuva::kMaxPackageBodySize, 'L'));
    ASSERT_EQ(largest.size(), 100000u);

    ASSERT_TRUE(peer.sendRaw(pong + chat + mid));  // several frames in one write
    ASSERT_TRUE(peer.sendInPieces(largest, 997));  // one frame over many reads
    ASSERT_TRUE(peer.sendInPieces(chat + pong, 3));

    ASSERT_TRUE(this->observer.waitForFrames(6));
    const std::vector<std::string> expected = {pong, chat, mid, largest, chat, pong};
    EXPECT_EQ(this->observer.frames(), expected);
}

TYPED_TEST_P(TransportContract, LargestFrameIsSentAndOneByteMoreIsRefused) {
    typename TestFixture::Peer peer;
    this->create({loopbackServer(peer.port())});
    const std::string tooLong = frameOf(zuva::C2S_UNICAST_RPC, std::string(zuva::kMaxPackageBodySize + 1, 'x'));
    const std::string largest = frameOf(zuva::C2S_UNICAST_RPC, std::string(zuva::kMaxPackageBodySize, 'x'));
    EXPECT_EQ(this->queue(tooLong, 1), -1);
    EXPECT_EQ(this->queuedCount(), 0);
    EXPECT_EQ(this->queue(largest, 2), 0);
    EXPECT_EQ(this->queuedCount(), 1);

    ASSERT_EQ(this->transport->StartRtcSingnal(), 0);
    ASSERT_TRUE(peer.waitForDataFrames(1));
    EXPECT_EQ(peer.dataFrames()[0].bytes, largest);
    ASSERT_TRUE(this->observer.waitForSentData(1));
    EXPECT_EQ(this->observer.sentData()[0].msgId, 2u);
    EXPECT_EQ(this->observer.sentData()[0].result, 0);
}

// A header whose frame would exceed the limit, or with a negative length, is a broken connection:
// status -1, then the next server after the pause.
TYPED_TEST_P(TransportContract, BadAnnouncedLengthEndsTheSessionAndMovesOn) {
    typename TestFixture::Peer peerA;
    typename TestFixture::Peer peerB;
    this->start({loopbackServer(peerA.port()), loopbackServer(peerB.port())});
    const int32_t lengths[] = {zuva::kMaxPackageBodySize + 1, -1, INT32_MIN, INT32_MAX};
    int sessions = 0;
    for (int32_t length : lengths) {
        SCOPED_TRACE(length);
        auto& peer = (sessions % 2 == 0) ? peerA : peerB;
        auto& next = (sessions % 2 == 0) ? peerB : peerA;
        const int nextSessions = next.sessionCount();
        ASSERT_TRUE(peer.waitForSessions(sessions / 2 + 1));
        ASSERT_TRUE(this->observer.waitForStatusCount(0, sessions + 1));
        ASSERT_TRUE(peer.sendRaw(headerOf(zuva::S2C_CHAT, length)));

        ASSERT_TRUE(this->observer.waitForStatusCount(-1, sessions + 1));
        const auto lost = this->observer.statuses().back();
        EXPECT_EQ(lost.status, -1);
        EXPECT_EQ(lost.port, peer.port());
        ASSERT_TRUE(next.waitForSessions(nextSessions + 1));
        const auto nextStart = next.sessionStarts().back();
        EXPECT_GE(std::chrono::duration_cast<milliseconds>(nextStart - lost.at).count(), 90);
        ++sessions;
    }
    EXPECT_TRUE(this->observer.frames().empty());
}

TYPED_TEST_P(TransportContract, RotatesServersAndReconnectsWithoutAStatusReport) {
    typename TestFixture::Peer peerA;
    typename TestFixture::Peer peerB;
    auto& transport = this->start({loopbackServer(peerA.port()), loopbackServer(peerB.port())});
    const std::vector<int> order = {peerA.port(), peerB.port(), peerA.port()};
    for (size_t i = 0; i < order.size(); ++i) {
        ASSERT_TRUE(this->observer.waitForStatusCount(0, static_cast<int>(i) + 1));
        EXPECT_EQ(this->observer.statuses().back().port, order[i]);
        if (i + 1 < order.size()) {
            transport.reConnectServer();
        }
    }
    EXPECT_TRUE(peerA.waitForSessions(2));
    EXPECT_EQ(peerB.sessionCount(), 1);
    EXPECT_EQ(this->observer.countStatus(-1), 0);
}

TYPED_TEST_P(TransportContract, QueuedFramesSurviveAReconnect) {
    typename TestFixture::Peer peer;
    this->start({loopbackServer(peer.port())});
    ASSERT_TRUE(this->waitForSession(peer, 1));
    ASSERT_TRUE(peer.sendRaw(headerOf(zuva::S2C_CHAT, -1)));
    ASSERT_TRUE(this->observer.waitForStatusCount(OnlyServerLostStatus<TypeParam>::value, 1));

    // Queued while no session is up: all go out on the next one.
    for (unsigned int id = 1; id <= 5; ++id) {
        ASSERT_EQ(this->queue(frameOf(zuva::C2S_BROADCAST_RPC, std::to_string(id)), id), 0);
    }
    ASSERT_TRUE(peer.waitForDataFrames(5));
    const auto frames = peer.dataFrames();
    for (unsigned int id = 1; id <= 5; ++id) {
        EXPECT_EQ(frames[id - 1].session, 1);
        EXPECT_EQ(frames[id - 1].bytes, frameOf(zuva::C2S_BROADCAST_RPC, std::to_string(id)));
    }
}

TYPED_TEST_P(TransportContract, PingsAfterAQuietInterval) {
    typename TestFixture::Peer peer;
    const auto start = Clock::now();
    this->start({loopbackServer(peer.port())}, 300);
    ASSERT_TRUE(waitFor([&] { return peer.frames().size() >= 2; }));
    const auto frames = peer.frames();
    for (const auto& f : frames) {
        EXPECT_TRUE(TypeParam::isPing(f.bytes));
    }
    ASSERT_TRUE(waitFor([&] { return this->observer.sent().size() >= 2; }));
    EXPECT_EQ(this->observer.sent()[0].msgId, kPingMsgId);
    EXPECT_EQ(this->observer.sent()[0].result, 0);
    EXPECT_GE(msSince(start), 600);
}

// The real interval: the first ping of a quiet link comes 3 s after the transport was made.
TYPED_TEST_P(TransportContract, PingsAfterThreeQuietSecondsRealtime) {
    typename TestFixture::Peer peer;
    const auto start = Clock::now();
    this->start({loopbackServer(peer.port())}, 0);
    ASSERT_TRUE(waitFor([&] { return !peer.frames().empty(); }, milliseconds(6000)));
    const auto elapsed = msSince(start);
    EXPECT_GE(elapsed, 3000);
    EXPECT_LT(elapsed, scaledMs(3600));
    EXPECT_TRUE(TypeParam::isPing(peer.frames()[0].bytes));
}

// A ping is queued only on an empty queue: while traffic backs up none slips in between the frames.
TYPED_TEST_P(TransportContract, NoPingIsQueuedWhileFramesWait) {
    typename TestFixture::Peer peer;
    peer.setReading(false);
    this->create({loopbackServer(peer.port())}, 150);
    const int count = 150;  // 15 MB, queued before the start: more than the socket buffers hold
    for (int i = 0; i < count; ++i) {
        std::string body(zuva::kMaxPackageBodySize, static_cast<char>('a' + i % 26));
        ASSERT_EQ(this->queue(frameOf(zuva::C2S_BROADCAST_PKG, body), static_cast<unsigned>(i)), 0);
    }
    ASSERT_EQ(this->transport->StartRtcSingnal(), 0);
    ASSERT_TRUE(this->waitForSession(peer, 1));
    std::this_thread::sleep_for(milliseconds(800));  // several keep-alive decisions pass
    EXPECT_GT(this->queuedCount(), 0);
    peer.setReading(true);
    ASSERT_TRUE(peer.waitForDataFrames(count, milliseconds(15000)));

    const auto frames = peer.frames();
    size_t first = 0;
    while (first < frames.size() && isPingFrame(frames[first].bytes)) {
        ++first;
    }
    int seen = 0;
    for (size_t i = first; i < frames.size() && seen < count; ++i) {
        ASSERT_FALSE(isPingFrame(frames[i].bytes)) << "ping between queued frames at " << i;
        EXPECT_EQ(frames[i].bytes[5], static_cast<char>('a' + seen % 26));
        ++seen;
    }
    EXPECT_EQ(seen, count);
    // Once the queue has drained the pings come back.
    EXPECT_TRUE(waitFor([&] { return peer.frames().size() > static_cast<size_t>(count); }));
    EXPECT_TRUE(TypeParam::isPing(peer.frames().back().bytes));
}

// A frame queued while the link is idle goes out at once: the queue wakes the transport, which
// neither waits for a poll step nor (over KCP) for the next update interval.
TYPED_TEST_P(TransportContract, FramesQueuedOnAnIdleLinkArriveAtOnce) {
    constexpr int kFrames = 50;
    constexpr auto kIdle = std::chrono::milliseconds(200);
    // Generous for a loaded machine under sanitizers; a poll step or update tick shows far above it.
    constexpr double kMedianBoundMs = 20.0;
    typename TestFixture::Peer peer;
    this->start({loopbackServer(peer.port())});
    ASSERT_TRUE(this->waitForSession(peer, 1));
    std::this_thread::sleep_for(kIdle);  // the state under test: nothing has moved for a while

    std::vector<double> delaysMs;
    for (int i = 0; i < kFrames; ++i) {
        const auto queuedAt = std::chrono::steady_clock::now();
        ASSERT_EQ(this->queue(frameOf(zuva::C2S_BROADCAST_RPC, "{\"n\":" + std::to_string(i) + "}"), 500 + i), 0);
        ASSERT_TRUE(peer.waitForDataFrames(static_cast<size_t>(i) + 1));
        const PeerFrame arrived = peer.dataFrames().back();
        delaysMs.push_back(std::chrono::duration<double, std::milli>(arrived.arrivedAt - queuedAt).count());
    }
    std::sort(delaysMs.begin(), delaysMs.end());
    EXPECT_LT(delaysMs[kFrames / 2], kMedianBoundMs) << "slowest " << delaysMs.back() << " ms";
}

TYPED_TEST_P(TransportContract, StopReturnsWithinAbout100ms) {
    typename TestFixture::Peer peer;
    enum class State { Connected, WaitingForNetwork, PausedAfterLoss, NoServers };
    for (State state : {State::Connected, State::WaitingForNetwork, State::PausedAfterLoss, State::NoServers}) {
        SCOPED_TRACE(static_cast<int>(state));
        const int sessions = peer.sessionCount();
        auto& transport = this->create(state == State::NoServers ? std::list<CServer>{}
                                                                 : std::list<CServer>{loopbackServer(peer.port())});
        if (state == State::WaitingForNetwork) {
            transport.setNetworkConnected(false);
        }
        ASSERT_EQ(transport.StartRtcSingnal(), 0);
        if (state == State::Connected || state == State::PausedAfterLoss) {
            ASSERT_TRUE(peer.waitForSessions(sessions + 1));
        }
        if (state == State::PausedAfterLoss) {
            const int lostStatus = OnlyServerLostStatus<TypeParam>::value;
            const int lost = this->observer.countStatus(lostStatus);
            ASSERT_TRUE(peer.sendRaw(headerOf(zuva::S2C_CHAT, -1)));
            ASSERT_TRUE(this->observer.waitForStatusCount(lostStatus, lost + 1));
        } else {
            std::this_thread::sleep_for(milliseconds(150));
        }
        const auto begin = Clock::now();
        EXPECT_EQ(transport.StopRtcSignal(), 0);
        EXPECT_LT(msSince(begin), scaledMs(250));
        this->transport.reset();
    }
}

TYPED_TEST_P(TransportContract, NetworkDownHoldsOffConnecting) {
    typename TestFixture::Peer peer;
    auto& transport = this->create({loopbackServer(peer.port())});
    transport.setNetworkConnected(false);
    ASSERT_EQ(transport.StartRtcSingnal(), 0);
    std::this_thread::sleep_for(milliseconds(300));
    EXPECT_EQ(peer.sessionCount(), 0);
    EXPECT_TRUE(this->observer.statuses().empty());
    transport.setNetworkConnected(true);
    ASSERT_TRUE(peer.waitForSessions(1, milliseconds(1000)));
    ASSERT_TRUE(this->observer.waitForStatusCount(0, 1));
}

TYPED_TEST_P(TransportContract, QueueStatusAndClearing) {
    auto& transport = this->create({});
    int size = -1;
    int delay = -1;
    bool connected = true;
    transport.GetRtcSignalStatus(size, delay, connected);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(delay, 0);
    EXPECT_FALSE(connected);

    const std::string frame = frameOf(zuva::C2S_BROADCAST_RPC, "{}");
    ASSERT_EQ(this->queue(frame, 1, 0), 0);
    ASSERT_EQ(this->queue(frame, 2, 1), 0);
    ASSERT_EQ(this->queue(frame, 3, 2), 0);
    transport.GetRtcSignalStatus(size, delay, connected);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(delay, 0);
    transport.ClearMsg(2);  // drops levels 0 and 1
    EXPECT_EQ(this->queuedCount(), 1);
    transport.ClearAllMsg();
    EXPECT_EQ(this->queuedCount(), 0);
    EXPECT_EQ(transport.PutMsgToList(nullptr, 5, 9, 1), -1);
    EXPECT_EQ(this->queuedCount(), 0);
}

REGISTER_TYPED_TEST_SUITE_P(TransportContract, ConnectsReportsAndSendsQueuedFramesInOrder,
                            DeliversSplitAndJoinedFramesWholeAndInOrder, LargestFrameIsSentAndOneByteMoreIsRefused,
                            BadAnnouncedLengthEndsTheSessionAndMovesOn, RotatesServersAndReconnectsWithoutAStatusReport,
                            QueuedFramesSurviveAReconnect, PingsAfterAQuietInterval, PingsAfterThreeQuietSecondsRealtime,
                            NoPingIsQueuedWhileFramesWait, FramesQueuedOnAnIdleLinkArriveAtOnce,
                            StopReturnsWithinAbout100ms, NetworkDownHoldsOffConnecting, QueueStatusAndClearing);

}  // namespace zvtest
