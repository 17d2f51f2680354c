// Received remote calls: delivery with the sender's member record, calls of unknown senders parked
// until the member is fetched, the snapshot map of the join reply, and the listener list.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rpctestsupport.h"

using namespace rpctest;
using zuva::RpcManager;

namespace {

// Drives the receiving side by calling the push handlers directly, so a test decides what is known
// about a sender at the moment its call arrives. The fixture's listener `received` collects what
// is delivered.
class RpcReceiveTest : public RpcFixture {
protected:
    // The select stand-in answers with the member asked for, once the gate opens.
    void answerFetchesAfter(Gate& gate) {
        // The reply is built from the request, so a fetch for "s9" yields member s9 with user
        // "user-s9", and a delivered call shows by its user id that it took the fetched record.
        // The handler keeps a reference to the gate, which must therefore outlive the requests
        // that reach it.
        service.on(kSelectPath, [&gate](const RoomService::Call& call) {
            gate.pass();
            const std::string sessionId = call.body["session_id"].asString();
            return RoomService::Reply{200, zuva::json::write(member(sessionId, "user-" + sessionId))};
        });
    }
    std::vector<std::string> messages() const {
        std::vector<std::string> texts;
        for (const zuva::Rpc& call : received.received()) texts.push_back(call.getMessage());
        return texts;
    }
};

}  // namespace

TEST_F(RpcReceiveTest, AKnownSendersCallArrivesAtOnceWithTheMember) {
    joinWith(joinReply({member("s2", "u2")}));
    // Without this wait the push could find s2 still unknown and be parked, and the size check
    // after it, which does not wait, would fail.
    ASSERT_TRUE(waitFor([&] { return users->isExistUser("s2"); }));
    rpc->onSecretRpcReceive(rpcPush("s2", "turn page", 42));
    ASSERT_EQ(received.received().size(), 1u);  // on the calling (dispatcher's) thread
    const zuva::Rpc call = received.received()[0];
    EXPECT_EQ(call.getMessage(), "turn page");
    EXPECT_EQ(call.getType(), 42);
    EXPECT_EQ(call.getSend_session_id(), "s2");
    EXPECT_EQ(call.userId(), "u2");
    EXPECT_EQ(service.countOf(kSelectPath), 0u);
    EXPECT_TRUE(rpc->getRpcArr().empty());
}

TEST_F(RpcReceiveTest, AnUnknownSendersCallsWaitForOneFetchAndKeepTheirOrder) {
    join();
    Gate gate;
    answerFetchesAfter(gate);
    rpc->onSecretRpcReceive(rpcPush("s9", "c1"));
    // Once the fetch stands at the gate, c2 is certain to arrive while s9 is still unknown and a
    // fetch is under way. It has to queue behind c1 instead of asking for the member a second
    // time.
    ASSERT_TRUE(gate.waitForWaiting(1));
    rpc->onSecretRpcReceive(rpcPush("s9", "c2"));
    EXPECT_EQ(rpc->parkedCount("s9"), 2u);
    EXPECT_TRUE(received.received().empty());
    gate.open();
    ASSERT_TRUE(received.waitCount(2));
    EXPECT_EQ(messages(), std::vector<std::string>({"c1", "c2"}));
    for (const zuva::Rpc& call : received.received()) {
        EXPECT_EQ(call.userId(), "user-s9");
        EXPECT_EQ(call.getSend_session_id(), "s9");
    }
    // Two parked calls, one request: the answer for s9 serves the whole queue.
    EXPECT_EQ(service.countOf(kSelectPath), 1u);
    EXPECT_EQ(service.callsTo(kSelectPath)[0].body["session_id"].asString(), "s9");
    EXPECT_EQ(rpc->parkedCount("s9"), 0u);

    // Now a member: straight through.
    rpc->onSecretRpcReceive(rpcPush("s9", "c3"));
    ASSERT_TRUE(received.waitCount(3));  // delivered as the others, not necessarily on this thread
    EXPECT_EQ(messages(), std::vector<std::string>({"c1", "c2", "c3"}));
    EXPECT_EQ(service.countOf(kSelectPath), 1u);
    EXPECT_TRUE(rpc->getRpcArr().empty());
}

TEST_F(RpcReceiveTest, ACallWithoutSenderIsDeliveredAsItCame) {
    join();
    // An empty sender id leaves no member to look up, so the call is neither parked nor fetched
    // for. It is delivered within the call and its user id stays empty.
    rpc->onSecretRpcReceive(rpcPush("", "from the server"));
    ASSERT_EQ(received.received().size(), 1u);
    EXPECT_EQ(received.received()[0].getMessage(), "from the server");
    EXPECT_TRUE(received.received()[0].userId().empty());
    EXPECT_EQ(service.countOf(kSelectPath), 0u);
}

TEST_F(RpcReceiveTest, ParkedCallsAreBoundedAndForgottenWithTheRoom) {
    join();
    // A refused fetch releases nothing, so the parked calls pile up until the limit shows.
    service.reply(kSelectPath, R"({"errorcode":3})");
    // 150 has to stay above kMaxParkedPerSender for this test to mean anything. The count must
    // then equal the limit exactly, with the surplus reported in the log.
    for (int i = 0; i < 150; ++i) rpc->onSecretRpcReceive(rpcPush("s9", "c" + std::to_string(i)));
    EXPECT_EQ(rpc->parkedCount("s9"), RpcManager::kMaxParkedPerSender);
    EXPECT_TRUE(logs.waitContains("RpcManager:too many calls wait for their sender"));
    ASSERT_TRUE(service.waitCalls(kSelectPath, 1));

    // Leaving drops the parked calls without delivering them. The fetch is awaited before this, so
    // the final count of one includes it and would expose another fetch made after the room is
    // gone.
    users->disConnect();
    EXPECT_EQ(rpc->parkedCount("s9"), 0u);
    EXPECT_TRUE(received.received().empty());
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(service.countOf(kSelectPath), 1u);
}

TEST_F(RpcReceiveTest, ASenderThatArrivesByItsPushReleasesItsCallsWithTheNext) {
    join();
    service.reply(kSelectPath, R"({"errorcode":3})");  // the fetch fails
    rpc->onSecretRpcReceive(rpcPush("s9", "c1"));
    // The lookup for c1 has to be under way before s9 is announced, otherwise c1 might find a
    // known member and would not be parked at all.
    ASSERT_TRUE(service.waitCalls(kSelectPath, 1));
    users->onSecretUserIn(inBean("s9", "u9"));
    ASSERT_TRUE(users->isExistUser("s9"));
    // c2 finds s9 known and takes the parked c1 along. c1 goes first, so the order of arrival
    // holds, and both carry u9 from the push, as the fetch gave no record.
    rpc->onSecretRpcReceive(rpcPush("s9", "c2"));
    ASSERT_TRUE(received.waitCount(2));
    EXPECT_EQ(messages(), std::vector<std::string>({"c1", "c2"}));
    for (const zuva::Rpc& call : received.received()) EXPECT_EQ(call.userId(), "u9");
    EXPECT_EQ(rpc->parkedCount("s9"), 0u);
}

// A member's call can overtake the join reply (the push on the signalling link, the reply over HTTP):
// no fetch can be asked for before the join is done, so the reply naming the sender releases it.
TEST_F(RpcReceiveTest, ACallThatOvertakesTheJoinReplyGoesOutWithTheMemberItNames) {
    Gate gate;
    // Holding the join reply at the gate opens the window under test: the room service has the
    // request, but the client does not know its members yet.
    service.on(kJoinPath, [&gate](const RoomService::Call&) {
        gate.pass();
        return RoomService::Reply{200, joinReply({member("s2", "u2")})};
    });
    // Taken before the login, so that the wait for one more "loginEnd" further down refers to this
    // join and not to an earlier one.
    const size_t ends = journal.count("loginEnd");
    users->login(kRoom, kProfile, &joinReceipt);
    ASSERT_TRUE(gate.waitForWaiting(1));
    rpc->onSecretRpcReceive(rpcPush("s2", "c1"));
    rpc->onSecretRpcReceive(rpcPush("s2", "c2"));
    EXPECT_EQ(rpc->parkedCount("s2"), 2u);
    EXPECT_TRUE(received.received().empty());
    gate.open();
    ASSERT_TRUE(received.waitCount(2));
    EXPECT_EQ(messages(), std::vector<std::string>({"c1", "c2"}));
    for (const zuva::Rpc& call : received.received()) EXPECT_EQ(call.userId(), "u2");
    EXPECT_EQ(rpc->parkedCount("s2"), 0u);
    // The fetch count is read after the join has ended, because a fetch for s2 could start as late
    // as that. Zero then means the reply alone released both calls.
    ASSERT_TRUE(journal.waitCount("loginEnd", ends + 1));
    EXPECT_EQ(service.countOf(kSelectPath), 0u);
}

TEST_F(RpcReceiveTest, TheJoinsSnapshotsLeaveOutTheKeysThisMemberAskedFor) {
    // Both calls are made out of the room, so their keys are noted before the reply arrives. Of
    // k1, k2 and k3 in the reply, k2 is awaiting removal and k3 a new value from this member,
    // which leaves k1 for the listener.
    rpc->removeSnapshot("k2", nullptr);
    rpc->sendBroadcastRpc("mine", "k3", 1, 0, nullptr);
    Json::Value reply = parseJson(joinReply({}));
    for (const char* key : {"k1", "k2", "k3"}) {
        Json::Value entry(Json::objectValue);
        entry["message"] = std::string("value of ") + key;
        entry["send_session_id"] = "s2";
        entry["type"] = 5;
        reply["snapshot_map"][key] = entry;
    }
    joinWith(zuva::json::write(reply));
    ASSERT_TRUE(waitFor([&] { return received.snapshotMaps().size() == 1; }));
    const auto snapshots = received.snapshotMaps()[0];
    ASSERT_EQ(snapshots.size(), 1u);
    EXPECT_EQ(snapshots.at("k1").getMessage(), "value of k1");
    EXPECT_EQ(snapshots.at("k1").getType(), 5);
    // The held calls go out after the join and are confirmed.
    EXPECT_TRUE(service.waitCalls(kRemovalPath, 1));
    EXPECT_TRUE(service.waitCalls(kBroadcastPath, 1));
    EXPECT_TRUE(waitFor([&] { return rpc->getAddSnapList().empty() && rpc->getRemoveSnapList().empty(); }));
}

TEST_F(RpcReceiveTest, AReconnectEmptiesOnlyTheCallList) {
    join();
    service.reply(kSelectPath, R"({"errorcode":3})");
    rpc->onSecretRpcReceive(rpcPush("s9", "c1"));
    // The refusal keeps "k" in the removal list, so there is something there for the reconnect to
    // spare, next to the parked c1.
    service.reply(kRemovalPath, R"({"errorcode":3})");
    CountingReceipt removal;
    rpc->removeSnapshot("k", &removal);
    ASSERT_TRUE(removal.waitOutcome());
    rpc->onReconnect();
    EXPECT_TRUE(rpc->getRpcArr().empty());
    EXPECT_EQ(rpc->parkedCount("s9"), 1u);
    EXPECT_EQ(rpc->getRemoveSnapList(), std::list<std::string>({"k"}));
}

TEST_F(RpcReceiveTest, TheListenerListTakesEachListenerOnce) {
    join();
    RecordingRpcListener other;
    rpc->addListener(&other);
    // The second add must change nothing: were the listener entered twice, "x" and the snapshot
    // map would each reach it two times.
    rpc->addListener(&other);
    rpc->onSecretRpcReceive(rpcPush("", "x"));
    EXPECT_EQ(other.received().size(), 1u);
    rpc->onSnapshotReceive({{"k", zuva::Rpc()}});
    EXPECT_EQ(other.snapshotMaps().size(), 1u);
    rpc->removeListener(&other);
    // The removed listener stays at one call, while the fixture's own has now had "x" and "y".
    rpc->onSecretRpcReceive(rpcPush("", "y"));
    EXPECT_EQ(other.received().size(), 1u);
    EXPECT_EQ(received.received().size(), 2u);
    // This takes out the fixture's listener too, so "z" reaches nobody and its count stays at two.
    rpc->clearListener();
    rpc->onSecretRpcReceive(rpcPush("", "z"));
    EXPECT_EQ(received.received().size(), 2u);
}
