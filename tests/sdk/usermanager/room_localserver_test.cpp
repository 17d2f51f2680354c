// The user and chat managers on a real session with the local signalling server: the process-wide
// server selection, a signal manager and connect manager, and other members played by raw peers.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Sdk/v3/manager/chatmanager.h"
#include "localserverfixture.h"
#include "roomfixture.h"

using namespace zvtest;

namespace {

constexpr const char* kRoomId = "room-e2e";

class RoomSessionTest : public LocalServerMemberTest {
protected:
    RoomSessionTest() : LocalServerMemberTest(SignalChoice::OwnForTheTest) {}

    void SetUp() override {
        LocalServerMemberTest::SetUp();
        if (HasFatalFailure()) return;
        chats = std::make_unique<zuva::ChatManager>();
        zuva::ZuvaSDKManager::chatManager = chats.get();
        zuva::ZuvaSDKManager::secretChatManagerListener = chats.get();
        chats->addListener(&received);
    }

    void dropRoomManagers() override {
        zuva::ZuvaSDKManager::chatManager = nullptr;
        zuva::ZuvaSDKManager::secretChatManagerListener = nullptr;
        chats.reset();
    }

    // The chat pushes a peer has received, by message.
    static bool peerGotChat(SessionPeer& member, const std::string& message) {
        return member.link().waitUntil(
            [&](const std::vector<ReceivedPacket>& packets) {
                for (const auto& packet : packets) {
                    if (packet.type == 'f' && zuva::json::getString(packet.json, "message") == message) return true;
                }
                return false;
            },
            5000ms);
    }

    RecordingChatListener received;
    CountingReceipt connected, joined, left, sent;
    std::unique_ptr<zuva::ChatManager> chats;
};

}  // namespace

TEST_P(RoomSessionTest, JoinChatRejoinAndLeave) {
    std::unique_ptr<SessionPeer> bob = memberInRoom("bob", kRoomId);
    ASSERT_TRUE(bob);

    ASSERT_NO_FATAL_FAILURE(connectAndJoin(kRoomId, connected, joined));
    const std::string aliceSession = connect->getSession().getSession_id();
    EXPECT_EQ(users->getSelfUser().getSession_id(), aliceSession);
    ASSERT_TRUE(waitFor([&] { return users->isExistUser(bob->sessionId()); }));
    EXPECT_EQ(users->getUser(bob->sessionId()).userId(), "bob");

    // A known member's chat reaches the listener with its record.
    bob->call("room/chat/broadcast.do", parseJson(R"({"message":"hi alice"})"));
    ASSERT_TRUE(received.waitFor("hi alice"));
    EXPECT_EQ(received.find("hi alice").userNickName(), "Nick bob");

    // Our chats reach the other member.
    chats->sendBroadcastChat("hi bob", &sent);
    ASSERT_TRUE(sent.waitOutcome());
    EXPECT_EQ(sent.successes, 1);
    EXPECT_TRUE(peerGotChat(*bob, "hi bob"));
    CountingReceipt unicast;
    chats->sendUnicastChat("just you", bob->sessionId(), &unicast);
    ASSERT_TRUE(unicast.waitOutcome());
    EXPECT_EQ(unicast.successes, 1);
    EXPECT_TRUE(peerGotChat(*bob, "just you"));

    // A member arriving later comes with its push; its chat goes straight through too.
    std::unique_ptr<SessionPeer> carol = memberInRoom("carol", kRoomId);
    ASSERT_TRUE(carol);
    ASSERT_TRUE(journal.waitCount("userIn:" + carol->sessionId(), 1));
    carol->call("room/chat/broadcast.do", parseJson(R"({"message":"carol here"})"));
    ASSERT_TRUE(received.waitFor("carol here"));
    EXPECT_EQ(received.find("carol here").userId(), "carol");
    ASSERT_TRUE(journal.waitCount("num:3", 1));

    // The link dropped by the server: the session comes back and the room is joined again.
    Json::Value drop(Json::objectValue);
    drop["user_id"] = "alice";
    drop["mode"] = "drop";
    orvane::localserver::httpPostJson("127.0.0.1", server->httpPort(), "/admin/fault", drop);
    ASSERT_TRUE(journal.waitCount("selfDisconnect", 1, 10000ms));
    ASSERT_TRUE(journal.waitCount("loginEnd", 2, 15000ms));
    EXPECT_TRUE(users->isLogin());
    EXPECT_EQ(joined.outcomes(), 1);
    EXPECT_TRUE(users->isExistUser(bob->sessionId()));
    bob->call("room/chat/broadcast.do", parseJson(R"({"message":"welcome back"})"));
    ASSERT_TRUE(received.waitFor("welcome back"));

    users->logout(&left);
    ASSERT_TRUE(left.waitOutcome());
    EXPECT_EQ(left.successes, 1);
    EXPECT_EQ(journal.count("leaveResult:true"), 1u);
    EXPECT_FALSE(users->isLogined());
    EXPECT_TRUE(bob->link().waitForType('e', 5000ms));
}

INSTANTIATE_TEST_SUITE_P(Transports, RoomSessionTest, bothTransports(), transportName);
