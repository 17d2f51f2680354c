// Remote calls and packages between two members of a room on the local signalling server: this
// SDK (connect, user, remote-call and package managers on the test's own signal manager) and a raw
// peer as the other member.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Sdk/v3/manager/pkgmanager.h"
#include "Sdk/v3/manager/rpcmanager.h"
#include "localserverfixture.h"
#include "roomfixture.h"

using namespace zvtest;

namespace {

constexpr const char* kRoomId = "room-rpc";

// The first push of `type` whose inner JSON text field `field` of the body (or the body itself when
// `field` is empty) has "message" equal to `message`.
bool peerGot(SessionPeer& member, uint8_t type, const std::string& message, const std::string& field = "") {
    return member.link().waitUntil(
        [&](const std::vector<ReceivedPacket>& packets) {
            for (const ReceivedPacket& packet : packets) {
                if (packet.type != type) continue;
                Json::Value content = packet.json;
                if (!field.empty()) zuva::json::parse(zuva::json::getString(packet.json, field.c_str()), content);
                if (zuva::json::getString(content, "message") == message) return true;
            }
            return false;
        },
        5000ms);
}

class RpcSessionTest : public LocalServerMemberTest {
protected:
    // The test's own signal manager: its dispatch worker has ended before the managers go.
    RpcSessionTest() : LocalServerMemberTest(SignalChoice::OwnForTheTest) {}

    void SetUp() override {
        LocalServerMemberTest::SetUp();
        if (HasFatalFailure()) return;
        rpc = std::make_unique<zuva::RpcManager>(signal.get());
        zuva::ZuvaSDKManager::rpcManager = rpc.get();
        zuva::ZuvaSDKManager::secretRpcManagerListener = rpc.get();
        pkg = std::make_unique<zuva::PkgManager>(signal.get());
        zuva::ZuvaSDKManager::pkgManager = pkg.get();
        zuva::ZuvaSDKManager::secretPkgManagerListener = pkg.get();
        rpc->addListener(&received);
        pkg->addListener(&received);
    }

    void dropRoomManagers() override {
        zuva::ZuvaSDKManager::pkgManager = nullptr;
        zuva::ZuvaSDKManager::secretPkgManagerListener = nullptr;
        pkg.reset();
        zuva::ZuvaSDKManager::rpcManager = nullptr;
        zuva::ZuvaSDKManager::secretRpcManagerListener = nullptr;
        rpc.reset();
    }

    RecordingRpcListener received;
    // Receipts outlive the managers: a call still held when a test stops hears onError then.
    CountingReceipt connected, joined, early, sent, packet, pkgSent;
    std::unique_ptr<zuva::RpcManager> rpc;
    std::unique_ptr<zuva::PkgManager> pkg;
};

}  // namespace

TEST_P(RpcSessionTest, BroadcastsBothWaysWithSnapshotsAndPackages) {
    std::unique_ptr<SessionPeer> bob = memberInRoom("bob", kRoomId);
    ASSERT_TRUE(bob);
    // Kept by the server as the room's snapshot for a member who joins later.
    Json::Value page(Json::objectValue);
    page["message"] = "page 3";
    page["type"] = 11;
    page["delay"] = 0;
    page["snapshot"] = "doc-1";
    ASSERT_EQ(bob->call("room/rpc/broadcast.do", page)["errorcode"].asInt(), 0);

    // A call made before the join is held and goes out once alice is in.
    rpc->sendBroadcastRpc("early bird", 3, 0, &early);

    ASSERT_NO_FATAL_FAILURE(connectAndJoin(kRoomId, connected, joined));

    ASSERT_EQ(received.snapshotMaps().size(), 1u);
    const auto snapshots = received.snapshotMaps()[0];
    ASSERT_EQ(snapshots.count("doc-1"), 1u);
    EXPECT_EQ(snapshots.at("doc-1").getMessage(), "page 3");
    EXPECT_EQ(snapshots.at("doc-1").getType(), 11);

    ASSERT_TRUE(early.waitOutcome());
    EXPECT_EQ(early.successes, 1);
    EXPECT_TRUE(peerGot(*bob, 'h', "early bird"));

    // Ours reach bob, over HTTP and as a packet.
    rpc->sendBroadcastRpc("hello bob", 9, 0, &sent);
    ASSERT_TRUE(sent.waitOutcome());
    EXPECT_EQ(sent.successes, 1);
    EXPECT_TRUE(peerGot(*bob, 'h', "hello bob"));
    rpc->sendTcpBroadcastRpc("by packet", 9, 0, &packet);
    EXPECT_EQ(packet.successes, 1);
    EXPECT_TRUE(peerGot(*bob, 'h', "by packet"));

    // Bob's reach our listener with his member record.
    Json::Value hello(Json::objectValue);
    hello["message"] = "hi alice";
    hello["type"] = 4;
    hello["delay"] = 0;
    ASSERT_EQ(bob->call("room/rpc/broadcast.do", hello)["errorcode"].asInt(), 0);
    zuva::Rpc call;
    ASSERT_TRUE(received.waitCall("hi alice", &call));
    EXPECT_EQ(call.userId(), "bob");
    EXPECT_EQ(call.getSend_session_id(), bob->sessionId());
    EXPECT_EQ(call.getType(), 4);

    // A package as a packet reaches bob but not its sender.
    pkg->sendTcpBroadcastPkg("pkg one", 2, &pkgSent);
    EXPECT_EQ(pkgSent.successes, 1);
    EXPECT_TRUE(peerGot(*bob, 'r', "pkg one", "body"));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(received.pkgCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Transports, RpcSessionTest, bothTransports(), transportName);
