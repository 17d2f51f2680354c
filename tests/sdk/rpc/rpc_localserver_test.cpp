// Remote calls and packages between two members of a room on the local signalling server: this
// SDK (connect, user, remote-call and package managers on the process-wide signal manager) and a
// raw peer as the other member.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "Sdk/signal/signalmanager.h"
#include "Sdk/v3/manager/connectmanager.h"
#include "Sdk/v3/manager/pkgmanager.h"
#include "Sdk/v3/manager/rpcmanager.h"
#include "Sdk/v3/manager/usermanager.h"
#include "peer/signalpeer.h"
#include "roomfixture.h"
#include "src/localserver.h"

using namespace zvtest;
using orvane::localserver::ReceivedPacket;
using orvane::localserver::SessionPeer;
using orvane::localserver::SignalPeer;

namespace orvane {
namespace localserver {
// Names the transport in test listings.
inline void PrintTo(SignalPeer::Transport transport, std::ostream* out) {
    *out << (transport == SignalPeer::Transport::Tcp ? "TCP" : "UDP");
}
}  // namespace localserver
}  // namespace orvane

namespace {

constexpr const char* kRoomId = "room-rpc";

class RpcCollector : public zuva::RpcListener, public zuva::PkgListener {
public:
    void onRpcReceive(const zuva::Rpc& rpc) override {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(rpc);
    }
    void onSnapshotReceive(const std::map<std::string, zuva::Rpc>& snapshots) override {
        std::lock_guard<std::mutex> lock(mutex);
        maps.push_back(snapshots);
    }
    void onPkgReceive(const zuva::Pkg& pkg) override {
        std::lock_guard<std::mutex> lock(mutex);
        pkgs.push_back(pkg);
    }
    bool waitCall(const std::string& message, zuva::Rpc* out) const {
        return waitFor([&] {
            std::lock_guard<std::mutex> lock(mutex);
            for (const zuva::Rpc& call : calls) {
                if (call.getMessage() == message) {
                    *out = call;
                    return true;
                }
            }
            return false;
        });
    }
    std::vector<std::map<std::string, zuva::Rpc>> snapshotMaps() const {
        std::lock_guard<std::mutex> lock(mutex);
        return maps;
    }
    size_t pkgCount() const {
        std::lock_guard<std::mutex> lock(mutex);
        return pkgs.size();
    }

private:
    mutable std::mutex mutex;
    std::vector<zuva::Rpc> calls;
    std::vector<std::map<std::string, zuva::Rpc>> maps;
    std::vector<zuva::Pkg> pkgs;
};

std::string profile(const std::string& userId) {
    Json::Value value(Json::objectValue);
    value["user_id"] = userId;
    value["user_nickname"] = "Nick " + userId;
    value["role"] = 2;
    return zuva::json::write(value);
}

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

class RpcSessionTest : public ::testing::TestWithParam<SignalPeer::Transport> {
protected:
    void SetUp() override {
        orvane::localserver::LocalServerOptions options;
        options.quiet = true;
        options.advertiseUdp = GetParam() == SignalPeer::Transport::Udp;
        server = std::make_unique<orvane::localserver::LocalServer>(options);
        std::string error;
        ASSERT_TRUE(server->start(error)) << error;
        zuva::Url::getInstance()->setCustomServer("http://127.0.0.1:" + std::to_string(server->httpPort()) +
                                                  "/zuva/signaling/server/select.do");
        ports.http = server->httpPort();
        ports.tcp = server->tcpPort();
        ports.udp = server->udpPort();

        zuva::NetManager::getInstance()->setRetryDelayForTest(50);
        connect = std::make_unique<zuva::ConnectManager>();
        zuva::ZuvaSDKManager::connectManager = connect.get();
        zuva::ZuvaSDKManager::secretConnectManager = connect.get();
        users = std::make_unique<zuva::UserManager>();
        zuva::ZuvaSDKManager::userManager = users.get();
        zuva::ZuvaSDKManager::secretUserManagerListener = users.get();
        rpc = std::make_unique<zuva::RpcManager>();
        zuva::ZuvaSDKManager::rpcManager = rpc.get();
        zuva::ZuvaSDKManager::secretRpcManagerListener = rpc.get();
        pkg = std::make_unique<zuva::PkgManager>();
        zuva::ZuvaSDKManager::pkgManager = pkg.get();
        zuva::ZuvaSDKManager::secretPkgManagerListener = pkg.get();
        users->addListener(&listener);
        rpc->addListener(&received);
        pkg->addListener(&received);
    }

    void TearDown() override {
        if (connect) connect->shutdown();
        zuva::ZuvaSDKManager::pkgManager = nullptr;
        zuva::ZuvaSDKManager::secretPkgManagerListener = nullptr;
        pkg.reset();
        zuva::ZuvaSDKManager::rpcManager = nullptr;
        zuva::ZuvaSDKManager::secretRpcManagerListener = nullptr;
        rpc.reset();
        zuva::ZuvaSDKManager::userManager = nullptr;
        zuva::ZuvaSDKManager::secretUserManagerListener = nullptr;
        users.reset();
        zuva::ZuvaSDKManager::connectManager = nullptr;
        zuva::ZuvaSDKManager::secretConnectManager = nullptr;
        connect.reset();
        zuva::Url::getInstance()->setCustomServer("");
        if (server) server->stop();
    }

    std::unique_ptr<SessionPeer> peer(const std::string& userId) {
        std::string error;
        std::unique_ptr<SessionPeer> member = SessionPeer::connect(GetParam(), ports, userId, error);
        EXPECT_TRUE(member) << error;
        return member;
    }

    Journal journal;
    RecordingUserListener listener{journal};
    RpcCollector received;
    // Receipts outlive the managers: a call still held when a test stops hears onError then.
    CountingReceipt connected, joined, early, sent, packet, pkgSent;
    SessionPeer::Ports ports;
    std::unique_ptr<orvane::localserver::LocalServer> server;
    std::unique_ptr<zuva::ConnectManager> connect;
    std::unique_ptr<zuva::UserManager> users;
    std::unique_ptr<zuva::RpcManager> rpc;
    std::unique_ptr<zuva::PkgManager> pkg;
};

}  // namespace

TEST_P(RpcSessionTest, BroadcastsBothWaysWithSnapshotsAndPackages) {
    std::unique_ptr<SessionPeer> bob = peer("bob");
    ASSERT_TRUE(bob);
    bob->join(kRoomId, profile("bob"));
    // Kept by the server as the room's snapshot for a member who joins later.
    Json::Value page(Json::objectValue);
    page["message"] = "page 3";
    page["type"] = 11;
    page["delay"] = 0;
    page["snapshot"] = "doc-1";
    ASSERT_EQ(bob->call("room/rpc/broadcast.do", page)["errorcode"].asInt(), 0);

    // A call made before the join is held and goes out once alice is in.
    rpc->sendBroadcastRpc("early bird", 3, 0, &early);

    connect->connect("alice", "", &connected);
    ASSERT_TRUE(connected.waitOutcome(10000ms));
    ASSERT_EQ(connected.successes, 1);
    ASSERT_TRUE(waitFor([&] { return connect->isConnect(); }));
    zuva::User self;
    self.setUserId("alice");
    users->setMySelfUser(self);
    users->login(kRoomId, profile("alice"), &joined);
    ASSERT_TRUE(joined.waitOutcome());
    ASSERT_EQ(joined.successes, 1);
    ASSERT_TRUE(journal.waitCount("loginEnd", 1));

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

INSTANTIATE_TEST_SUITE_P(Transports, RpcSessionTest,
                         ::testing::Values(SignalPeer::Transport::Tcp, SignalPeer::Transport::Udp),
                         [](const ::testing::TestParamInfo<SignalPeer::Transport>& info) {
                             return info.param == SignalPeer::Transport::Tcp ? "Tcp" : "Udp";
                         });
