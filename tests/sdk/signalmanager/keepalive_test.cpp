#include "signal_test_support.h"

namespace zvtest {

using zuva::SignalManager;

class KeepAlive : public SignalManagerTest {
protected:
    SignalManager& makeWithLinkUp(const SignalManager::Timings& timings = fastTimings()) {
        auto& m = make(timings);
        reportStatus(0);
        drain();
        calls.clear();
        return m;
    }
    size_t timeouts() { return events.events(SignalManager::kEventKeepAliveTimeout).size(); }
};

// A ping left, no pong came and the link has been silent: reconnect, event 1018, self-disconnect.
TEST_F(KeepAlive, SilenceAfterAPingEndsTheLink) {
    makeWithLinkUp();
    const auto sentAt = Clock::now();
    pingSent();
    ASSERT_TRUE(events.waitFor(SignalManager::kEventKeepAliveTimeout));
    EXPECT_GE(msSince(sentAt), 300);
    const auto timeout = events.events(SignalManager::kEventKeepAliveTimeout)[0];
    EXPECT_TRUE(timeout.error);
    EXPECT_EQ(timeout.msg, "{\"isUdp\":false,\"waitSize\":0}");
    ASSERT_TRUE(calls.waitFor("onSecretSelfDisconnect"));
    EXPECT_EQ(realCallNames(), (std::vector<std::string>{"reconnectSignalTcp", "onSecretSelfDisconnect"}));
    EXPECT_EQ(logs.matching("signal keep onSecretSelfDisconnect").size(), 1u);
    EXPECT_EQ(logs.matching("signal keep timeout:").size(), 1u);
}

// Traffic since the ping (but no pong): the keep check takes over and ends the link once the
// silence reaches its limit: event 1018 without details, self-disconnect, then reconnect.
TEST_F(KeepAlive, RecentTrafficHandsOverToTheKeepCheck) {
    makeWithLinkUp();
    pingSent();
    const auto begin = Clock::now();
    while (msSince(begin) < 400) {
        receive('z', "{}");
        std::this_thread::sleep_for(milliseconds(40));
    }
    ASSERT_TRUE(logs.waitFor("signal keep timeout not to time:"));
    EXPECT_EQ(timeouts(), 0u);
    const auto silentFrom = Clock::now();
    ASSERT_TRUE(events.waitFor(SignalManager::kEventKeepAliveTimeout));
    EXPECT_GE(msSince(silentFrom), 300);
    const auto timeout = events.events(SignalManager::kEventKeepAliveTimeout)[0];
    EXPECT_TRUE(timeout.error);
    EXPECT_EQ(timeout.msg, "");
    ASSERT_TRUE(calls.waitFor("reconnectSignalTcp"));
    EXPECT_EQ(realCallNames(), (std::vector<std::string>{"onSecretSelfDisconnect", "reconnectSignalTcp"}));
    EXPECT_EQ(logs.matching("signal keep timeout startKeepTimer").size(), 1u);
}

// The keep check acts only while a session exists, and after acting waits a whole limit again.
TEST_F(KeepAlive, KeepCheckNeedsASessionAndThenWaitsAWholeLimit) {
    auto& m = makeWithLinkUp();
    connect.connected = false;
    m.startKeepTimer();
    std::this_thread::sleep_for(milliseconds(500));
    EXPECT_EQ(timeouts(), 0u);
    connect.connected = true;
    ASSERT_TRUE(events.waitFor(SignalManager::kEventKeepAliveTimeout, 2));
    const auto fired = events.events(SignalManager::kEventKeepAliveTimeout);
    EXPECT_GE(std::chrono::duration_cast<milliseconds>(fired[1].at - fired[0].at).count(), 340);
    m.startKeepTimer();
    EXPECT_EQ(logs.matching("signal keep timer is running").size(), 1u);
}

TEST_F(KeepAlive, NetworkDownAtThePingCheckRestartsTheKeepCheck) {
    makeWithLinkUp();
    connect.networkUp = false;
    pingSent();
    ASSERT_TRUE(logs.waitFor("signal keep timeout but network is disconnect "));
    EXPECT_EQ(calls.count("reconnectSignalTcp"), 0);
    // The keep check now runs and acts on the silence (it does not look at the network).
    ASSERT_TRUE(events.waitFor(SignalManager::kEventKeepAliveTimeout));
    EXPECT_EQ(events.events(SignalManager::kEventKeepAliveTimeout)[0].msg, "");
}

// No ping check while the link is down, nor for a ping that failed.
TEST_F(KeepAlive, PingCheckIsArmedOnlyForASentPingOnALiveLink) {
    make();
    pingSent();  // link down
    reportStatus(0);
    drain();
    pingSent(-1);
    std::this_thread::sleep_for(milliseconds(700));
    EXPECT_EQ(timeouts(), 0u);
    EXPECT_EQ(calls.count("reconnectSignalTcp"), 0);
}

TEST_F(KeepAlive, PongCancelsThePingCheckAndTheKeepCheck) {
    auto& m = makeWithLinkUp();
    pingSent();
    m.startKeepTimer();
    receive(zuva::S2C_PONG, "");
    drain();
    std::this_thread::sleep_for(milliseconds(800));
    EXPECT_EQ(timeouts(), 0u);
    EXPECT_TRUE(m.isLinkUp());
}

// With the link down a pong stops only the keep check (and brings the link up); a ping check
// armed before keeps running.
TEST_F(KeepAlive, PongOnADownLinkLeavesThePingCheck) {
    SignalManager::Timings timings = fastTimings();
    timings.pingCheckDelayMs = 500;
    timings.pingSilenceLimitMs = 100;
    auto& m = makeWithLinkUp(timings);
    pingSent();
    m.startKeepTimer();
    reportStatus(-1);
    receive(zuva::S2C_PONG, "");
    drain();
    EXPECT_TRUE(m.isLinkUp());
    ASSERT_TRUE(events.waitFor(SignalManager::kEventKeepAliveTimeout));
    EXPECT_EQ(events.events(SignalManager::kEventKeepAliveTimeout)[0].msg, "{\"isUdp\":false,\"waitSize\":0}");
}

TEST_F(KeepAlive, StopKeepTimerStopsBothChecks) {
    auto& m = makeWithLinkUp();
    pingSent();
    m.startKeepTimer();
    m.stopKeepTimer();
    std::this_thread::sleep_for(milliseconds(800));
    EXPECT_EQ(timeouts(), 0u);
    m.startSignalKeepTimer();  // the same ping check, armed by hand
    ASSERT_TRUE(events.waitFor(SignalManager::kEventKeepAliveTimeout));
    m.stopSignalKeepTimer();
}

// What still waits to go out: the queue of a TCP transport.
TEST_F(KeepAlive, TimeoutEventCarriesTheTcpQueueSize) {
    auto& m = makeWithLinkUp();
    m.SetServerList({CServer("127.0.0.1", 9)});  // never started: frames stay queued
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(sendFrame(m, frameOf(zuva::C2S_BROADCAST_RPC, "{}")), 0);
    }
    pingSent();
    ASSERT_TRUE(events.waitFor(SignalManager::kEventKeepAliveTimeout));
    EXPECT_EQ(events.events(SignalManager::kEventKeepAliveTimeout)[0].msg, "{\"isUdp\":false,\"waitSize\":3}");
}

class QueueReport : public SignalManagerTest {};

// Every report interval a line for a non-empty queue; above 5 frames also event 1016.
TEST_F(QueueReport, LineForAQueueAndAnEventAboveFive) {
    struct Case {
        bool udp;
        int frames;
        bool line;
        bool event;
    };
    for (const Case& c : {Case{false, 0, false, false}, Case{false, 5, true, false}, Case{false, 6, true, true},
                          Case{true, 6, true, true}, Case{true, 5, true, false}}) {
        SCOPED_TRACE(std::to_string(c.udp) + " " + std::to_string(c.frames));
        auto& m = make();
        logs.clear();
        const size_t eventsBefore = events.events(SignalManager::kEventQueueBacklog).size();
        if (c.udp) {
            m.setUdpServerList({CServer("127.0.0.1", 9)});
        } else {
            m.SetServerList({CServer("127.0.0.1", 9)});
        }
        for (int i = 0; i < c.frames; ++i) {
            ASSERT_EQ(sendFrame(m, frameOf(zuva::C2S_BROADCAST_RPC, "{}")), 0);
        }
        // The delay is in whole seconds of the queueing clock: 0, or 1 across a second boundary.
        const std::string size = std::to_string(c.frames);
        const bool lineSeen = logs.waitFor("signal packets: size:" + size + " delay:", milliseconds(500));
        EXPECT_EQ(lineSeen, c.line);
        if (lineSeen) {
            const std::string line = logs.matching("signal packets: size:" + size).front();
            EXPECT_TRUE(line.find(" delay:0 isConnect:0 failed:0") != std::string::npos ||
                        line.find(" delay:1 isConnect:0 failed:0") != std::string::npos)
                << line;
        }
        if (c.event) {
            ASSERT_TRUE(events.waitFor(SignalManager::kEventQueueBacklog, eventsBefore + 1));
            const auto event = events.events(SignalManager::kEventQueueBacklog).back();
            EXPECT_TRUE(event.error);
            EXPECT_TRUE(event.msg == "{\"delay\":0,\"size\":" + size + "}" ||
                        event.msg == "{\"delay\":1,\"size\":" + size + "}")
                << event.msg;
        } else {
            EXPECT_EQ(events.events(SignalManager::kEventQueueBacklog).size(), eventsBefore);
        }
        manager.reset();
    }
}

// The real intervals, once each.
class SignalManagerRealtime : public SignalManagerTest {};

TEST_F(SignalManagerRealtime, QueueReportEveryTenSeconds) {
    auto& m = make(SignalManager::Timings());
    const auto begin = Clock::now();
    m.SetServerList({CServer("127.0.0.1", 9)});
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(sendFrame(m, frameOf(zuva::C2S_BROADCAST_RPC, "{}")), 0);
    }
    ASSERT_TRUE(events.waitFor(SignalManager::kEventQueueBacklog, 1, milliseconds(12000)));
    const auto elapsed = msSince(begin);
    EXPECT_GE(elapsed, 9900);
    EXPECT_LT(elapsed, 10600);
    EXPECT_EQ(logs.matching("signal packets: size:6").size(), 1u);
    const auto event = events.events(SignalManager::kEventQueueBacklog)[0].msg;
    EXPECT_TRUE(event == "{\"delay\":9,\"size\":6}" || event == "{\"delay\":10,\"size\":6}") << event;
}

TEST_F(SignalManagerRealtime, KeepCheckActsAfterSevenSilentSeconds) {
    auto& m = make(SignalManager::Timings());
    receive('z', "{}");
    drain();
    const auto lastPacket = Clock::now();
    m.startKeepTimer();
    ASSERT_TRUE(events.waitFor(SignalManager::kEventKeepAliveTimeout, 1, milliseconds(10000)));
    const auto elapsed = msSince(lastPacket);
    EXPECT_GE(elapsed, 6950);
    EXPECT_LT(elapsed, 8200);
    ASSERT_TRUE(calls.waitFor("reconnectSignalTcp"));
}

}  // namespace zvtest
