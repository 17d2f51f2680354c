#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "Sdk/v3/entity/api/chatreceivebean.h"
#include "Sdk/v3/manager/chatmanager.h"
#include "usermanagerfixture.h"

using namespace zvtest;
using zuva::Chat;
using zuva::ChatManager;

namespace {

constexpr const char* kBroadcastPath = "room/chat/broadcast.do";
constexpr const char* kUnicastPath = "room/chat/unicast.do";

// The real user manager and chat manager in the holder, against the room stand-in.
class ChatTest : public UserManagerFixture {
protected:
    // The base fixture comes first because ChatManager is put on top of its user manager and
    // service. One object is published under two holder pointers, while ownership stays with the
    // unique_ptr, so the holder has to be cleared by hand later.
    void SetUp() override {
        UserManagerFixture::SetUp();
        chats = std::make_unique<ChatManager>();
        zuva::ZuvaSDKManager::chatManager = chats.get();
        zuva::ZuvaSDKManager::secretChatManagerListener = chats.get();
        chats->addListener(&received);
    }
    // The base teardown comes last, so the user manager fixture is still whole while the chat
    // manager is destroyed. A test may have reset `chats` already; a second reset on an empty
    // unique_ptr does nothing.
    void TearDown() override {
        chats.reset();
        zuva::ZuvaSDKManager::chatManager = nullptr;
        zuva::ZuvaSDKManager::secretChatManagerListener = nullptr;
        UserManagerFixture::TearDown();
    }

    // Builds the body as JSON text and lets ChatReceiveBean parse it, so the parsing is exercised
    // too. The manager is called on the test's own thread, which lets a test check a known
    // sender's chat as soon as push() returns.
    void push(const std::string& sender, const std::string& message, int64_t time = 1) {
        Json::Value body(Json::objectValue);
        body["send_session_id"] = sender;
        body["receive_session_id"] = "";
        body["add_time"] = static_cast<Json::Int64>(time);
        body["message"] = message;
        chats->onSecretChatReceive(zuva::ChatReceiveBean(zuva::json::write(body)));
    }

    // The select stand-in answers with the member for whatever session id is asked.
    void answerFetchesWithMembers() {
        // Takes the place of the select answer set up earlier. The user id is derived from the
        // session id asked for: a fetch of "s5" yields user "user-s5", so one handler serves any
        // sender.
        service.on(kSelectPath, [](const RoomService::Call& call) {
            const std::string sessionId = call.body["session_id"].asString();
            return RoomService::Reply{200, zuva::json::write(member(sessionId, "user-" + sessionId))};
        });
    }

    // Declared before `chats` and therefore destroyed after it: the manager holds a pointer to
    // this listener.
    RecordingChatListener received;
    std::unique_ptr<ChatManager> chats;
};

}  // namespace

TEST_F(ChatTest, NothingIsSentBeforeTheJoin) {
    chats->sendBroadcastChat("hello", &receipt);
    chats->sendUnicastChat("hello", "s2", &receipt);
    chats->sendBroadcastChat("no receipt");
    // Read without a wait, so the refusal has to come on the calling thread. Two of the three
    // calls carry the receipt; the third shows that a send without one is refused without trouble.
    EXPECT_EQ(receipt.errors, 2);  // refused at once
    EXPECT_TRUE(logs.waitContains("ChatManager:Please login to the room first"));
    EXPECT_TRUE(logs.waitContains("function:sendBroadcastChat"));
    EXPECT_TRUE(logs.waitContains("function:sendUnicastChat"));
    // Gives a request sent by mistake time to arrive; without the pause a count of zero would
    // prove little.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(service.countOf(kBroadcastPath) + service.countOf(kUnicastPath), 0u);
}

TEST_F(ChatTest, BroadcastAndUnicastBodies) {
    joinWith(joinReply({}));
    chats->sendBroadcastChat("hello all", &receipt);
    ASSERT_TRUE(receipt.waitOutcome());
    EXPECT_EQ(receipt.successes, 1);
    ASSERT_EQ(service.countOf(kBroadcastPath), 1u);
    // Comparing raw text pins the exact form of the body: sorted keys, no spaces and no further
    // field.
    EXPECT_EQ(service.callsTo(kBroadcastPath)[0].raw,
              std::string(R"({"message":"hello all","session_token":")") + kToken + "\"}");
    EXPECT_TRUE(logs.waitContains("ChatManager:The broadcast message was successful"));
    EXPECT_TRUE(logs.waitContains("file:" + std::string(ChatManager::kLogSource)));

    // A receipt of its own, because the fixture's one already holds a success from the broadcast.
    CountingReceipt unicast;
    chats->sendUnicastChat("psst", "s2", &unicast);
    ASSERT_TRUE(unicast.waitOutcome());
    EXPECT_EQ(unicast.successes, 1);
    EXPECT_EQ(service.callsTo(kUnicastPath)[0].raw,
              std::string(R"({"message":"psst","session_token":")") + kToken + R"(","to_session_id":"s2"})");
    EXPECT_TRUE(logs.waitContains("ChatManager:Sends a message success to the specified user"));
}

TEST_F(ChatTest, ASuccessWithoutReceiptWritesNoLine) {
    joinWith(joinReply({}));
    chats->sendBroadcastChat("quiet");
    ASSERT_TRUE(service.waitCalls(kBroadcastPath, 1));
    // waitCalls returns when the request reaches the service, which is before the client has dealt
    // with the reply. The pause covers that gap, so a line written late would still be caught.
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(logs.contains("ChatManager:The broadcast message was successful"));
}

TEST_F(ChatTest, ARefusingReplyIsNoDelivery) {
    joinWith(joinReply({}));
    // The HTTP status stays 200 here; the error code in the body alone turns the send into a
    // failure.
    service.reply(kBroadcastPath, R"({"errorcode":5})");
    chats->sendBroadcastChat("hello", &receipt);
    ASSERT_TRUE(receipt.waitOutcome());
    EXPECT_EQ(receipt.errors, 1);
    EXPECT_EQ(receipt.successes, 0);
    ASSERT_TRUE(service.waitEvents(ChatManager::kBroadcastEvent, 1));
    EXPECT_EQ(connect.checkHttpCalls().size(), 1u);
    // The token handed over is the one the chat was sent with, which lets checkHttp tell a reply
    // for the current session from one for an older session.
    EXPECT_EQ(connect.checkHttpCalls()[0].second, kToken);
    EXPECT_TRUE(logs.waitContains("ChatManager:The broadcast message failed"));

    // The second way to fail: a gateway status with a body that is not JSON. It must end in
    // onError as well.
    service.reply(kBroadcastPath, "Bad Gateway", 502);
    CountingReceipt gateway;
    chats->sendBroadcastChat("again", &gateway);
    ASSERT_TRUE(gateway.waitOutcome());
    EXPECT_EQ(gateway.errors, 1);
}

TEST_F(ChatTest, AFailedUnicastRotatesTheServerAndRecordsTheRequest) {
    joinWith(joinReply({}));
    zuva::NetManager::getInstance()->setCurrentIpArr({"127.0.0.2", "127.0.0.1"});
    zuva::NetManager::getInstance()->setHttpIp("127.0.0.2");
    chats->sendUnicastChat("psst", "s2", &receipt);
    ASSERT_TRUE(receipt.waitOutcome());
    EXPECT_EQ(receipt.errors, 1);
    EXPECT_EQ(zuva::NetManager::getInstance()->getHttpIp(), "127.0.0.1");
    ASSERT_TRUE(service.waitEvents(ChatManager::kUnicastEvent, 1));
    const Json::Value failure = parseJson(service.events(ChatManager::kUnicastEvent)[0]["msg"].asString());
    EXPECT_EQ(failure["request_type"].asString(), "POST");
    // The record names the address that was tried, not the one chosen after the failure.
    EXPECT_EQ(failure["request_url"].asString(),
              "http://127.0.0.2:" + std::to_string(service.port()) + "/" + kUnicastPath);
    EXPECT_TRUE(failure.isMember("http_error"));
    // request_args is JSON text inside the JSON record, hence the second parse. The session token
    // is masked before it is recorded.
    EXPECT_EQ(parseJson(failure["request_args"].asString())["session_token"].asString(), "***");
    EXPECT_TRUE(logs.waitContains("ChatManager:Sends a message failure to the specified user"));
    // The log line is written inside a lambda, whose function name is operator().
    EXPECT_TRUE(logs.waitContains("function:operator()"));
}

TEST_F(ChatTest, AKnownSendersChatIsDeliveredAtOnce) {
    joinWith(joinReply({member("s2", "u2")}));
    push("s2", "hi", 42);
    ASSERT_EQ(received.all().size(), 1u);  // on the caller's thread
    const Chat chat = received.all()[0];
    EXPECT_EQ(chat.getMessage(), "hi");
    EXPECT_EQ(chat.getAdd_time(), 42);
    EXPECT_EQ(chat.getSend_session_id(), "s2");
    EXPECT_EQ(chat.userId(), "u2");
    // A chat delivered directly is not kept in the list and costs no select request.
    EXPECT_TRUE(chats->getChatArr().empty());
    EXPECT_EQ(service.countOf(kSelectPath), 0u);
}

TEST_F(ChatTest, UnknownSendersChatsWaitForOneFetchAndKeepTheirOrder) {
    joinWith(joinReply({}));
    std::atomic<bool> release{false};
    // Holds the select answer back until the test sets `release`, so the three chats are sure to
    // arrive while the fetch is open. The flag is atomic because the handler waits on it while the
    // test thread goes on.
    service.on(kSelectPath, [&release](const RoomService::Call& call) {
        waitFor([&] { return release.load(); });
        return RoomService::Reply{200, zuva::json::write(member(call.body["session_id"].asString(), "u9"))};
    });
    push("s9", "one");
    push("s9", "two");
    push("s9", "three");
    ASSERT_TRUE(service.waitCalls(kSelectPath, 1));
    EXPECT_TRUE(received.all().empty());
    release = true;
    ASSERT_TRUE(received.waitCount(3));
    std::vector<std::string> messages;
    for (const Chat& chat : received.all()) {
        messages.push_back(chat.getMessage());
        EXPECT_EQ(chat.userId(), "u9");
    }
    EXPECT_EQ(messages, (std::vector<std::string>{"one", "two", "three"}));
    // Three waiting chats of one sender share a single fetch.
    EXPECT_EQ(service.countOf(kSelectPath), 1u);
    EXPECT_EQ(service.callsTo(kSelectPath)[0].body["session_id"].asString(), "s9");
    EXPECT_EQ(chats->getChatArr().size(), 3u);

    // Now known: the next chat goes straight through.
    push("s9", "four");
    EXPECT_EQ(received.all().size(), 4u);
    EXPECT_EQ(chats->getChatArr().size(), 3u);
}

TEST_F(ChatTest, AFailedFetchKeepsTheChatsWaiting) {
    joinWith(joinReply({}));
    service.reply(kSelectPath, R"({"errorcode":3})");
    push("s8", "lost?");
    ASSERT_TRUE(service.waitEvents(zuva::UserManager::kSelectEvent, 1));
    // The failure event may precede the end of the handling; the pause lets a wrong delivery show
    // up before the list is checked.
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(received.all().empty());

    // A later fetch of that member (for any reason) releases them.
    answerFetchesWithMembers();
    push("s8", "second");  // the sender is still pending: no new fetch
    EXPECT_EQ(service.countOf(kSelectPath), 1u);
    // The user manager makes this fetch, not the chat manager. Its success releases both parked
    // chats, the older one first.
    users->getNetUser("s8");
    ASSERT_TRUE(received.waitCount(2));
    EXPECT_EQ(received.all()[0].getMessage(), "lost?");
    EXPECT_EQ(received.all()[1].getMessage(), "second");
}

TEST_F(ChatTest, LeavingTheRoomClearsTheResolvedChats) {
    joinWith(joinReply({}));
    answerFetchesWithMembers();
    push("s5", "a");
    ASSERT_TRUE(received.waitCount(1));
    EXPECT_EQ(chats->getChatArr().size(), 1u);
    users->disConnect();
    // Checked without a wait: the list must be empty by the time disConnect returns.
    EXPECT_TRUE(chats->getChatArr().empty());
}

TEST_F(ChatTest, ListenersMayReadTheManagerFromTheirCallback) {
    struct Reader : zuva::ChatListener {
        explicit Reader(ChatManager& chats) : chats(chats) {}
        void onChatReceive(const Chat&) override {
            // Calls back into the manager from its own notification. If the manager notified while
            // holding a non-recursive lock that getChatArr also takes, this would hang.
            seenSize = chats.getChatArr().size();
            ++calls;
        }
        ChatManager& chats;
        std::atomic<size_t> seenSize{0};
        std::atomic<int> calls{0};
    } reader(*chats);
    chats->addListener(&reader);
    joinWith(joinReply({}));
    answerFetchesWithMembers();
    push("s4", "x");
    ASSERT_TRUE(received.waitCount(1));
    // A wait of its own, since `received` was added first and can have its chat before `reader` is
    // called.
    ASSERT_TRUE(waitFor([&] { return reader.calls == 1; }));
    EXPECT_EQ(reader.seenSize, 1u);
    // `reader` is a local that ends with this test, while the manager lives on until TearDown, so
    // it must be taken off the list here.
    chats->removeListener(&reader);
}

TEST_F(ChatTest, AChatManagerGoneBeforeTheUserManagerIsNotToldOfMembers) {
    joinWith(joinReply({}));
    answerFetchesWithMembers();
    push("s3", "parked");
    ASSERT_TRUE(service.waitCalls(kSelectPath, 1));
    // The chat parked for "s3" goes with the manager, while the user manager may still be busy
    // with the fetch.
    chats.reset();
    zuva::ZuvaSDKManager::chatManager = nullptr;
    users->getNetUser("s3");
    ASSERT_TRUE(service.waitCalls(kSelectPath, 2));
    // Seeing the member in the user manager shows that a fetch was processed to its end without
    // the chat manager there to be told.
    ASSERT_TRUE(waitFor([&] { return users->isExistUser("s3"); }));
}
