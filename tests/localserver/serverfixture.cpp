/*
 * Runs one local server per test and gives tests the peers, admin calls and waits they work with.
 * SetUp starts the server with serverLog attached, connect and member dial its ports, and admin
 * and fault post to its HTTP port, so those helpers need a started server. The free functions read
 * the frames a peer has collected so far, and the waiting ones build on them by counting frames of
 * a type.
 */
#include "serverfixture.h"

#include "Sdk/utils/jsonutil.h"

namespace orvane {
namespace localserver {

void ServerFixture::SetUp() {
    std::string error;
    server = startServer(serverOptions(), error, &serverLog);
    // A fatal failure here makes GoogleTest skip the test body, so tests may use server without a
    // null check.
    ASSERT_TRUE(server) << error;
}

void ServerFixture::TearDown() {
    // TearDown runs even when SetUp failed, and then server is null.
    if (server) server->stop();
    server.reset();
}

SessionPeer::Ports ServerFixture::ports() const { return portsOf(*server); }

std::unique_ptr<SessionPeer> ServerFixture::connect(Transport transport, const std::string& userId) {
    std::string error;
    auto peer = SessionPeer::connect(transport, ports(), userId, error);
    EXPECT_TRUE(peer) << error;
    return peer;
}

std::unique_ptr<SessionPeer> ServerFixture::member(Transport transport, const std::string& userId,
                                                   const std::string& roomId, const std::string& userExtend) {
    auto peer = connect(transport, userId);
    if (!peer) return nullptr;
    const Json::Value reply = peer->join(roomId, userExtend);
    // The -1 default makes a reply without an errorcode fail, where a default of 0 would pass it
    // as success.
    EXPECT_EQ(0, zuva::json::getInt(reply, "errorcode", -1)) << zuva::json::write(reply);
    return peer;
}

Json::Value ServerFixture::admin(const std::string& path, const Json::Value& body, int* status) {
    return httpPostJson("127.0.0.1", server->httpPort(), path, body, status);
}

Json::Value ServerFixture::fault(const std::string& sessionId, const std::string& mode, Json::Value extra) {
    // The default extra is a null value, so it becomes an object before members are added.
    // session_id and mode are written last and replace members of the same name in extra.
    if (!extra.isObject()) extra = Json::Value(Json::objectValue);
    extra["session_id"] = sessionId;
    extra["mode"] = mode;
    return admin("/admin/fault", extra);
}

std::vector<ReceivedPacket> ofType(const SignalPeer& peer, char type) {
    std::vector<ReceivedPacket> found;
    for (const ReceivedPacket& packet : peer.packets()) {
        if (packet.type == typeByte(type)) found.push_back(packet);
    }
    return found;
}

std::vector<ReceivedPacket> indexed(const SignalPeer& peer) {
    std::vector<ReceivedPacket> found;
    for (const ReceivedPacket& packet : peer.packets()) {
        if (packet.type != typeByte(zuva::S2C_PONG) && packet.type != typeByte(zuva::S2C_PKG)) found.push_back(packet);
    }
    return found;
}

bool waitCount(const SignalPeer& peer, char type, size_t count, std::chrono::milliseconds timeout) {
    return peer.waitUntil(
        [&](const std::vector<ReceivedPacket>& packets) {
            size_t seen = 0;
            for (const ReceivedPacket& packet : packets) seen += packet.type == typeByte(type) ? 1 : 0;
            return seen >= count;
        },
        timeout);
}

bool pingedThrough(std::initializer_list<SignalPeer*> links, std::chrono::milliseconds timeout) {
    for (SignalPeer* link : links) {
        // Pongs from earlier pings stay in the list, so the wait is for one more than are held
        // now: with 2 held it waits for 3.
        const size_t pongs = ofType(*link, zuva::S2C_PONG).size();
        link->sendPacket(zuva::C2S_PING, "1");
        if (!waitCount(*link, zuva::S2C_PONG, pongs + 1, timeout)) return false;
    }
    return true;
}

std::vector<ReceivedPacket> withoutPongs(const SignalPeer& peer) {
    std::vector<ReceivedPacket> found;
    for (const ReceivedPacket& packet : peer.packets()) {
        if (packet.type != typeByte(zuva::S2C_PONG)) found.push_back(packet);
    }
    return found;
}

::testing::AssertionResult indexesChain(const SignalPeer& peer) {
    // The chain starts at 0, so the first indexed frame must have last_index 0 and current_index
    // 1. Besides linking to the frame before, each current_index must be exactly one higher.
    std::string previous = "0";
    size_t position = 0;
    for (const ReceivedPacket& packet : indexed(peer)) {
        const std::string last = zuva::json::getString(packet.json, "last_index");
        const std::string current = zuva::json::getString(packet.json, "current_index");
        if (last != previous || current != std::to_string(std::stoull(previous) + 1)) {
            return ::testing::AssertionFailure()
                   << "frame " << position << " (type " << int(packet.type) << ") has last_index " << last
                   << " current_index " << current << " after " << previous;
        }
        // Only a value that passed the check gets here, so std::stoull above never parses
        // malformed text.
        previous = current;
        ++position;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace localserver
}  // namespace orvane
