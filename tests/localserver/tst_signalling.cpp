// Server selection, probe, subscribe, session pushes and keep-alive over both transports.
#include <httplib.h>

#include "Sdk/utils/jsonutil.h"
#include "serverfixture.h"
#include "waitfor.h"

namespace orvane {
namespace localserver {
namespace {

using zuva::json::getInt;
using zuva::json::getString;

// Drives a running local server from outside, through HTTP calls and signalling peers over TCP and
// UDP, and checks the replies, the pushes and the log. Most tests take the server, its log and
// helpers such as admin, member and waitCount from the fixture; two build a LocalServer of their
// own, because their options or routes must be set before it starts. Over TCP the session push
// comes as soon as the connection opens, over UDP only after a subscribe packet. Pushes arrive on
// their own time, so a test waits for a packet type before it reads what came in.
class LocalServerSignalling : public ServerFixture {};

TEST_F(LocalServerSignalling, SelectAnswersGetAndPostWithOwnAddressAndPorts) {
    int status = 0;
    const Json::Value byGet = httpGetJson("127.0.0.1", server->httpPort(), "/zuva/signaling/server/select.do", &status);
    EXPECT_EQ(200, status);
    Json::Value group(Json::objectValue);
    group["server_group"] = "g1";
    const Json::Value byPost =
        httpPostJson("127.0.0.1", server->httpPort(), "/zuva/signaling/server/select.do", group, &status);
    // Both replies pass the same checks, so the server_group sent by POST must not change the
    // answer.
    for (const Json::Value& reply : {byGet, byPost}) {
        // The fallback of -1 makes a reply without an errorcode fail instead of passing for
        // success.
        EXPECT_EQ(0, getInt(reply, "errorcode", -1));
        EXPECT_EQ(server->httpPort(), getInt(reply, "http_port"));
        EXPECT_EQ(server->tcpPort(), getInt(reply, "socket_port"));
        EXPECT_EQ(server->udpPort(), getInt(reply, "udp_socket_port"));
        EXPECT_EQ("127.0.0.1", getString(reply, "client_ip"));
        ASSERT_TRUE(reply["server"].isArray());
        ASSERT_EQ(1u, reply["server"].size());
        EXPECT_EQ("127.0.0.1", reply["server"][0].asString());
    }
}

TEST_F(LocalServerSignalling, AdminSelectChangesServersAndHidesUdp) {
    Json::Value settings(Json::objectValue);
    // The member does not exist yet; append turns the null value into an array.
    settings["servers"].append("127.0.0.1");
    settings["servers"].append("10.1.2.3");
    settings["udp"] = false;
    EXPECT_EQ(0, getInt(admin("/admin/select", settings), "errorcode", -1));
    const Json::Value reply = httpGetJson("127.0.0.1", server->httpPort(), "/zuva/signaling/server/select.do");
    // Switching UDP off keeps the member and sets it to 0. With -1 as the fallback, a member left
    // out would fail here.
    EXPECT_EQ(0, getInt(reply, "udp_socket_port", -1));
    ASSERT_EQ(2u, reply["server"].size());
    EXPECT_EQ("10.1.2.3", reply["server"][1].asString());

    Json::Value failing(Json::objectValue);
    failing["errorcode"] = 9;
    admin("/admin/select", failing);
    const Json::Value refused = httpGetJson("127.0.0.1", server->httpPort(), "/zuva/signaling/server/select.do");
    EXPECT_EQ(9, getInt(refused, "errorcode"));
    // The two servers set just before are not named in a refusal: the list is left out, not sent
    // empty.
    EXPECT_FALSE(refused.isMember("server"));

    // An empty list is answered empty; leaving the list out names the server's own host again.
    Json::Value none(Json::objectValue);
    none["servers"] = Json::Value(Json::arrayValue);
    admin("/admin/select", none);
    const Json::Value empty = httpGetJson("127.0.0.1", server->httpPort(), "/zuva/signaling/server/select.do");
    // These settings do not mention errorcode, so a 0 here also shows that the 9 posted before
    // does not linger.
    EXPECT_EQ(0, getInt(empty, "errorcode", -1));
    EXPECT_TRUE(empty["server"].isArray());
    EXPECT_EQ(0u, empty["server"].size());
    admin("/admin/select", Json::Value(Json::objectValue));
    const Json::Value own = httpGetJson("127.0.0.1", server->httpPort(), "/zuva/signaling/server/select.do");
    ASSERT_EQ(1u, own["server"].size());
    EXPECT_EQ("127.0.0.1", own["server"][0].asString());
}

TEST(LocalServerSelectPath, SelectAnswersOnAConfiguredPath) {
    LocalServerOptions options;
    options.quiet = true;
    // The path goes into the options before the server is constructed from them, which is why this
    // test does not use the shared fixture's server.
    options.selectPaths.push_back("/custom/select");
    LocalServer server(options);
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;
    const Json::Value reply = httpPostJson("127.0.0.1", server.httpPort(), "/custom/select", Json::Value());
    EXPECT_EQ(server.tcpPort(), getInt(reply, "socket_port"));
    int status = 0;
    // One letter more than the configured path must miss, so the path is matched as a whole and
    // not as a prefix.
    httpGetJson("127.0.0.1", server.httpPort(), "/custom/selectX", &status);
    EXPECT_EQ(404, status);
}

TEST(LocalServerExtraRoutes, AnotherServiceAddsItsOwnHandlers) {
    LocalServerOptions options;
    options.quiet = true;
    LocalServer server(options);
    // The routes are handed over before start, so they are in place when the first request
    // arrives.
    server.addRoutes([](httplib::Server& http) {
        http.Get("/web/hello", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(R"({"errorcode":0,"hello":true})", "application/json");
        });
    });
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;
    EXPECT_TRUE(zuva::json::getBool(httpGetJson("127.0.0.1", server.httpPort(), "/web/hello"), "hello"));
}

TEST_F(LocalServerSignalling, ProbeAnswers) {
    int status = 0;
    const Json::Value reply = httpGetJson("127.0.0.1", server->httpPort(), "/assist/ok.do", &status);
    EXPECT_EQ(200, status);
    EXPECT_EQ(0, getInt(reply, "errorcode", -1));
}

TEST_F(LocalServerSignalling, TcpConnectionGetsSessionPushAtOnceAndSubscribes) {
    std::string error;
    auto peer = SignalPeer::open(Transport::Tcp, "127.0.0.1", server->tcpPort(), error);
    ASSERT_TRUE(peer) << error;
    ReceivedPacket grant;
    ASSERT_TRUE(peer->waitForType(typeByte(zuva::S2C_SESSION), kWait, &grant));
    EXPECT_EQ(32u, getString(grant.json, "session_token").size());
    EXPECT_FALSE(getString(grant.json, "session_id").empty());
    EXPECT_EQ("127.0.0.1", getString(grant.json, "server_ip"));
    EXPECT_EQ(server->tcpPort(), getInt(grant.json, "server_port"));
    // The session push is the first link of the index chain: it carries 1 and names 0 as its
    // predecessor, both as strings.
    EXPECT_EQ("0", getString(grant.json, "last_index"));
    EXPECT_EQ("1", getString(grant.json, "current_index"));
    // Nothing was sent on this connection, so there is no client_id to echo, unlike in the UDP
    // test.
    EXPECT_FALSE(grant.json.isMember("client_id"));

    Json::Value subscribe(Json::objectValue);
    subscribe["session_id"] = getString(grant.json, "session_id");
    subscribe["use_id"] = "u1";
    EXPECT_EQ(
        0, getInt(httpPostJson("127.0.0.1", server->httpPort(), "/session/subscribe.do", subscribe), "errorcode", -1));
    subscribe["session_id"] = "nobody";
    EXPECT_EQ(5,
              getInt(httpPostJson("127.0.0.1", server->httpPort(), "/session/subscribe.do", subscribe), "errorcode"));
}

TEST_F(LocalServerSignalling, UdpSessionComesWithTheSubscribePacketAndEchoesClientId) {
    std::string error;
    auto peer = SignalPeer::open(Transport::Udp, "127.0.0.1", server->udpPort(), error);
    ASSERT_TRUE(peer) << error;
    // The pong proves that the server has already handled a datagram from this peer, so the
    // missing session push below is not just a matter of looking too early.
    peer->sendPacket(zuva::C2S_PING, "1700000000000000000");
    ASSERT_TRUE(peer->waitForType(typeByte(zuva::S2C_PONG), kWait));
    EXPECT_TRUE(ofType(*peer, zuva::S2C_SESSION).empty()) << "no session before the subscribe packet";

    // The client_id travels as a string. At about 1.7e18 it lies above 2^53, so a reader that
    // keeps numbers as doubles could not return every digit.
    peer->sendPacket(zuva::C2S_SUBSCRIBE, R"({"client_id":"1700000000123456000","use_id":"u2","sdk":5})");
    ReceivedPacket grant;
    ASSERT_TRUE(peer->waitForType(typeByte(zuva::S2C_SESSION), kWait, &grant));
    EXPECT_EQ("1700000000123456000", getString(grant.json, "client_id"));
    EXPECT_EQ(server->udpPort(), getInt(grant.json, "server_port"));
    EXPECT_EQ("1", getString(grant.json, "current_index"));

    const Json::Value sessions = httpGetJson("127.0.0.1", server->httpPort(), "/admin/sessions");
    ASSERT_EQ(1u, sessions["sessions"].size());
    EXPECT_EQ("udp", sessions["sessions"][0]["transport"].asString());
    // What the packet calls use_id is listed as user_id.
    EXPECT_EQ("u2", sessions["sessions"][0]["user_id"].asString());
}

TEST_F(LocalServerSignalling, PingIsAnsweredWithPongOnBothTransports) {
    for (Transport transport : {Transport::Tcp, Transport::Udp}) {
        auto session = connect(transport, "pinger");
        ASSERT_TRUE(session);
        // The ping body differs by transport, empty over TCP and digits over UDP, yet the pong
        // must be empty for both.
        session->link().sendPacket(zuva::C2S_PING, transport == Transport::Tcp ? "" : "1700000000000000000");
        ReceivedPacket pong;
        ASSERT_TRUE(session->link().waitForType(typeByte(zuva::S2C_PONG), kWait, &pong));
        EXPECT_TRUE(pong.body.empty());
        EXPECT_TRUE(indexesChain(session->link())) << "the pong carries no index";
    }
}

TEST_F(LocalServerSignalling, LostConnectionEndsTheSessionAndTellsTheRoom) {
    auto stays = member(Transport::Tcp, "a", "room1");
    auto leaves = member(Transport::Udp, "b", "room1");
    ASSERT_TRUE(stays && leaves);
    // Token and id are kept as copies because they are used after the session has ended.
    const std::string token = leaves->token();
    const std::string sessionId = leaves->sessionId();
    // A TCP close ends the session at once; a UDP conversation ends when the server drops it.
    fault(sessionId, "drop");
    ReceivedPacket gone;
    ASSERT_TRUE(stays->link().waitForType(typeByte(zuva::S2C_USER_DISCONNECT), kWait, &gone));
    EXPECT_EQ(sessionId, getString(gone.json, "session_id"));
    // The third user count is the one that follows the departure; only one member is left then, so
    // its value is 1.
    ASSERT_TRUE(waitCount(stays->link(), zuva::S2C_USER_NUM, 3));
    EXPECT_EQ(1, ofType(stays->link(), zuva::S2C_USER_NUM).back().json["value"].asInt());

    Json::Value body(Json::objectValue);
    // The member who stays makes the call, but with the departed member's token; errorcode 5 shows
    // that the token ended with its session.
    body["session_token"] = token;
    body["message"] = "late";
    EXPECT_EQ(5, getInt(stays->call("room/chat/broadcast.do", body), "errorcode"));
    EXPECT_TRUE(indexesChain(stays->link()));
}

// A short idle limit, longer under the sanitizers: a slow join must not outlast it.
class LocalServerUdpIdle : public ServerFixture {
protected:
    // Reads idle, which is initialised only after the base class is constructed. The fixture must
    // therefore ask for the options later than its constructor, where this override would not be
    // reached anyway.
    LocalServerOptions serverOptions() const override {
        LocalServerOptions options;
        options.udpTimings.idleTimeout = idle;
        return options;
    }
    const std::chrono::milliseconds idle{zvtest::scaledMs(600)};
};

TEST_F(LocalServerUdpIdle, SilentUdpConversationIsEndedAfterTheIdleTime) {
    // The watcher sits on TCP, so the UDP idle limit cannot end it while it waits in silence.
    auto talker = member(Transport::Udp, "talker", "room1");
    auto watcher = member(Transport::Tcp, "watcher", "room1");
    ASSERT_TRUE(talker && watcher);
    // Pings keep the talker alive past two idle times; then it falls silent.
    for (int i = 0; i < 2 * idle.count() / 100; ++i) {
        // With a limit of 600 ms the loop runs 1200 / 100 = 12 times, and each gap of about 100 ms
        // stays well below the limit.
        talker->link().sendPacket(zuva::C2S_PING, "1");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(ofType(watcher->link(), zuva::S2C_USER_DISCONNECT).empty());
    ASSERT_TRUE(waitCount(watcher->link(), zuva::S2C_USER_DISCONNECT, 1));
    // The log line tells an end by silence from a disconnect for another reason.
    EXPECT_TRUE(serverLog.contains("no datagram for " + std::to_string(idle.count()) + " ms"));
}

TEST_F(LocalServerSignalling, LogLinesNeverHoldTheSessionToken) {
    auto first = member(Transport::Tcp, "a", "room1");
    auto second = member(Transport::Udp, "b", "room1");
    ASSERT_TRUE(first && second);
    Json::Value chat(Json::objectValue);
    chat["message"] = "hello";
    first->call("room/chat/broadcast.do", chat);
    Json::Value bad(Json::objectValue);
    // The wrong token still contains the real one, so a log line that quoted the rejected value
    // would be caught by the search below.
    bad["session_token"] = first->token() + "x";
    first->call("room/chat/broadcast.do", bad);
    first->link().sendPacket(zuva::C2S_BROADCAST_RPC, R"({"message":"m","session_token":")" + first->token() + "\"}");
    // Once the second member has the message, the server has handled the packet, so its log can be
    // read.
    ASSERT_TRUE(waitCount(second->link(), zuva::S2C_RPC, 1));

    // With no lines at all the loop below would pass without checking anything.
    ASSERT_FALSE(serverLog.lines().empty());
    for (const std::string& line : serverLog.lines()) {
        EXPECT_EQ(std::string::npos, line.find(first->token())) << line;
        EXPECT_EQ(std::string::npos, line.find(second->token())) << line;
    }
    // These lines show that the pushes and calls that involve tokens were logged, so the search
    // above had something to find. The 'f' is the type byte of a chat push.
    EXPECT_TRUE(serverLog.contains("push 'f' to session " + second->sessionId()));
    EXPECT_TRUE(serverLog.contains("/room/chat/broadcast.do"));
    EXPECT_TRUE(serverLog.contains(R"("session_token":"***")")) << "the session push is logged with its token masked";
}

}  // namespace
}  // namespace localserver
}  // namespace orvane
