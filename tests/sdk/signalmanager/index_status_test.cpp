#include "signal_test_support.h"

namespace zvtest {

using zuva::SignalManager;

class PackageIndex : public SignalManagerTest {
protected:
    // Both indexes are written as JSON text, since numeric ones do not count. The values are
    // pasted in unescaped, so pass plain digits or an empty string.
    static std::string indexed(const std::string& last, const std::string& current) {
        return "{\"last_index\":\"" + last + "\",\"current_index\":\"" + current + "\",\"session_id\":\"u\"}";
    }
};

TEST_F(PackageIndex, AGapIsReportedOnceAndTheIndexResynchronises) {
    make();
    receive(zuva::S2C_USER_IN, indexed("1", "2"));
    // The index stands at 2, so a last_index of 3 is a gap. The loss is reported before this
    // packet itself is dispatched, and the index then moves on to 4.
    receive(zuva::S2C_USER_IN, indexed("3", "4"));
    drain();
    EXPECT_EQ(realCallNames(), (std::vector<std::string>{"onSecretUserIn", "onConnectPackageLost", "onSecretUserIn"}));
    EXPECT_EQ(SignalManager::getLastIndex(), "4");
    receive(zuva::S2C_CHAT, indexed("4", "5"));  // in sequence: no loss
    drain();
    EXPECT_EQ(calls.count("onConnectPackageLost"), 1);
    EXPECT_EQ(SignalManager::getLastIndex(), "5");
}

TEST_F(PackageIndex, TheFirstIndexedPacketOnlyLogs) {
    make();
    // Nothing is stored yet to compare 7 with, so a log line takes the place of a loss report and
    // 8 becomes the base for the next packet.
    receive(zuva::S2C_USER_IN, indexed("7", "8"));
    drain();
    EXPECT_EQ(logs.matching("package check: index cant empty").size(), 1u);
    EXPECT_EQ(calls.count("onConnectPackageLost"), 0);
    EXPECT_EQ(SignalManager::getLastIndex(), "8");
}

// A new session counts its pushes from its own session push on: the old session's count is no gap.
TEST_F(PackageIndex, ASessionPushStartsTheIndexAnew) {
    make();
    receive(zuva::S2C_SESSION, indexed("0", "1"));
    receive(zuva::S2C_CHAT, indexed("1", "2"));
    receive(zuva::S2C_CHAT, indexed("2", "3"));
    receive(zuva::S2C_SESSION, indexed("0", "1"));  // the session after a reconnect
    // Against the old session's 3 this last_index of 1 would be a gap; it fits because the session
    // push just before set the index to 1.
    receive(zuva::S2C_CHAT, indexed("1", "2"));
    drain();
    EXPECT_EQ(calls.count("onConnectPackageLost"), 0);
    EXPECT_EQ(SignalManager::getLastIndex(), "2");
    // Even the first session push, which met an empty index, writes no such line.
    EXPECT_TRUE(logs.matching("package check: index cant empty").empty());
}

// An index packet with no index yet logs nothing at all, and sets the index.
TEST_F(PackageIndex, IndexPacketFirstLogsNothing) {
    make();
    drain();
    // Counted after a drain, so that lines still under way from the set-up are not charged to the
    // index packet.
    const size_t before = logs.size();
    receive(zuva::S2C_INDEX, indexed("7", "8"));
    drain();
    EXPECT_EQ(logs.size(), before);
    EXPECT_EQ(SignalManager::getLastIndex(), "8");
    receive(zuva::S2C_INDEX, indexed("9", "10"));  // a gap on an index packet is a gap too
    drain();
    EXPECT_EQ(calls.count("onConnectPackageLost"), 1);
    EXPECT_EQ(SignalManager::getLastIndex(), "10");
}

// Missing, empty or non-text indexes leave the index as it is; the pong and the package push
// carry none that counts.
TEST_F(PackageIndex, PacketsWithoutBothIndexesLeaveItAlone) {
    make();
    receive(zuva::S2C_CHAT, indexed("1", "2"));
    const std::vector<std::string> bodies = {
        indexed("", "3"), indexed("5", ""),           "{\"last_index\":5,\"current_index\":6}", "{}",
        "not json",       "{\"current_index\":\"9\"}"};
    for (const auto& body : bodies) {
        receive(zuva::S2C_CHAT, body);
    }
    // 77 does not follow 2, so if one of these three types were checked, a loss would be reported
    // and the index would become 78.
    receive(zuva::S2C_PKG, indexed("77", "78"));
    receive(zuva::S2C_PONG, indexed("77", "78"));
    receive('z', indexed("77", "78"));
    drain();
    EXPECT_EQ(SignalManager::getLastIndex(), "2");
    EXPECT_EQ(calls.count("onConnectPackageLost"), 0);
    SignalManager::cancelLastIndex();
    EXPECT_EQ(SignalManager::getLastIndex(), "");
}

class StatusHandling : public SignalManagerTest {};

TEST_F(StatusHandling, StatusesReachTheConnectManagerAndSetTheLink) {
    auto& m = make();
    EXPECT_FALSE(m.isLinkUp());
    struct Case {
        int status;
        bool linkUp;
    };
    // The order matters: -2 follows a -1, so its true shows that -2 brings the link up and does
    // not merely leave it. The two -1 rows give the two transport-lost events counted after the
    // loop.
    for (const Case& c : {Case{0, true}, Case{-1, false}, Case{-2, true}, Case{-1, false}, Case{0, true}}) {
        SCOPED_TRACE(c.status);
        // Only the calls are cleared per row; events and log lines add up over the loop and are
        // counted at its end.
        calls.clear();
        reportStatus(c.status, "10.1.2.3", 7001);
        drain();
        ASSERT_EQ(realCalls().size(), 1u);
        EXPECT_EQ(realCalls()[0].name, "onConnectStatusChanged");
        EXPECT_EQ(realCalls()[0].detail, "1 " + std::to_string(c.status) + " 10.1.2.3:7001");
        EXPECT_EQ(m.isLinkUp(), c.linkUp);
    }
    const auto lost = events.events(SignalManager::kEventTransportLost);
    ASSERT_EQ(lost.size(), 2u);
    EXPECT_FALSE(lost[0].error);
    EXPECT_FALSE(lost[0].now);
    EXPECT_EQ(lost[0].msg, "{\"ip\":\"10.1.2.3\",\"port\":7001}");
    EXPECT_EQ(logs.matching("ConnectToServer55510.1.2.3 status:-2").size(), 1u);
    EXPECT_EQ(logs.matching("statusCallBack10.1.2.3 status:-1 isUdp:0").size(), 2u);
}

TEST_F(StatusHandling, SessionOffTakesTheLinkDown) {
    auto& m = make();
    reportStatus(0);
    receive(zuva::V2_S2C_OFF, "{\"reason\":\"kicked\"}");
    drain();
    EXPECT_FALSE(m.isLinkUp());
    EXPECT_EQ(logs.matching("recevie V2_S2C_OFF msg{\"reason\":\"kicked\"}").size(), 1u);
    // A pong alone brings the link back, without a new status from the transport.
    receive(zuva::S2C_PONG, "");
    drain();
    EXPECT_TRUE(m.isLinkUp());
}

}  // namespace zvtest
