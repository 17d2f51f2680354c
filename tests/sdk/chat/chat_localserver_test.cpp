// Chat between two members of a room on the local signalling server: this SDK (connect, user and
// chat managers) and a raw peer as the other member.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Sdk/signal/packagebean.h"
#include "Sdk/utils/jsonutil.h"
#include "Sdk/v3/manager/chatmanager.h"
#include "Sdk/v3/manager/zuvasdkmanager.h"
#include "localserverfixture.h"

using namespace zvtest;

namespace {

constexpr const char* kRoomId = "room-chat";

class ChatSessionTest : public LocalServerMemberTest {
protected:
    // The test's own signal manager: its dispatch worker has ended before the managers go.
    ChatSessionTest() : LocalServerMemberTest(SignalChoice::OwnForTheTest) {}

    void SetUp() override {
        LocalServerMemberTest::SetUp();
        if (HasFatalFailure()) return;
        chat = std::make_unique<zuva::ChatManager>();
        zuva::ZuvaSDKManager::chatManager = chat.get();
        zuva::ZuvaSDKManager::secretChatManagerListener = chat.get();
    }

    void dropRoomManagers() override {
        zuva::ZuvaSDKManager::chatManager = nullptr;
        zuva::ZuvaSDKManager::secretChatManagerListener = nullptr;
        chat.reset();
    }

    CountingReceipt connected, joined;
    std::vector<std::unique_ptr<CountingReceipt>> sent;  // outlive the manager
    std::unique_ptr<zuva::ChatManager> chat;
};

}  // namespace

// Chats sent back to back leave one after another, so the other member gets them in send order.
TEST_P(ChatSessionTest, ChatsSentBackToBackArriveInSendOrder) {
    constexpr int kChats = 200;
    std::unique_ptr<SessionPeer> bob = memberInRoom("bob", kRoomId);
    ASSERT_TRUE(bob);
    ASSERT_NO_FATAL_FAILURE(connectAndJoin(kRoomId, connected, joined));

    for (int i = 0; i < kChats; ++i) {
        sent.push_back(std::make_unique<CountingReceipt>());
        chat->sendBroadcastChat(std::to_string(i), sent.back().get());
    }
    std::vector<std::string> arrived;
    ASSERT_TRUE(bob->link().waitUntil(
        [&](const std::vector<ReceivedPacket>& packets) {
            arrived.clear();
            for (const ReceivedPacket& packet : packets) {
                if (packet.type == zuva::S2C_CHAT) arrived.push_back(zuva::json::getString(packet.json, "message"));
            }
            return arrived.size() >= static_cast<size_t>(kChats);
        },
        std::chrono::milliseconds(20000)));
    std::vector<std::string> inOrder;
    for (int i = 0; i < kChats; ++i) inOrder.push_back(std::to_string(i));
    EXPECT_EQ(arrived, inOrder);
    for (const auto& receipt : sent) {
        ASSERT_TRUE(receipt->waitOutcome());
        EXPECT_EQ(receipt->successes, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Transports, ChatSessionTest, bothTransports(), transportName);
