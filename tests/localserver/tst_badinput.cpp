// Bad input: oversized or negative frames, unknown packet types, broken JSON, oversized bodies.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "Sdk/utils/jsonutil.h"
#include "serverfixture.h"

namespace orvane {
namespace localserver {
namespace {

using zuva::json::getInt;

// Builds the 5-byte frame header: the type, then the body length in 4 bytes. A length of 10 gives
// the type followed by 0A 00 00 00. The length is not checked against a body, which lets tests
// announce sizes they never send.
std::string header(char type, int32_t length) {
    std::string bytes(5, '\0');
    bytes[0] = type;
    std::memcpy(&bytes[1], &length, sizeof length);  // little-endian like the client writes it
    return bytes;
}

// Shows that the link still works after bad input. The server handles one link's frames in order,
// so the new pong also means that the frames sent before the ping have been dealt with, and log
// checks can follow without a sleep.
bool answersPing(SignalPeer& peer) {
    const size_t before = ofType(peer, zuva::S2C_PONG).size();
    peer.sendPacket(zuva::C2S_PING, "");
    return waitCount(peer, zuva::S2C_PONG, before + 1);
}

class LocalServerBadInput : public ServerFixture {};

TEST_F(LocalServerBadInput, TcpHeaderOverTheLimitOrNegativeClosesTheConnection) {
    // One over the limit, then two negative lengths, down to the smallest 32-bit value. Each round
    // dials a new connection because the previous one has been closed.
    for (int32_t length : {zuva::kMaxPackageBodySize + 1, -1, INT32_MIN}) {
        auto peer = connect(Transport::Tcp, "bad");
        ASSERT_TRUE(peer);
        // Only the header: the server must not wait for (or keep) the announced bytes.
        peer->link().sendRaw(header(zuva::C2S_BROADCAST_RPC, length));
        EXPECT_TRUE(peer->link().waitClosed(kWait)) << "length " << length;
    }
    // The limit is 99995, so the first round announces 99996; the text for the negative lengths is
    // not checked.
    EXPECT_TRUE(serverLog.contains("frame header announces 99996 body bytes"));
}

TEST_F(LocalServerBadInput, TcpFrameOfExactlyTheLimitIsTakenInPieces) {
    auto sender = member(Transport::Tcp, "s", "room1");
    auto receiver = member(Transport::Tcp, "r", "room1");
    ASSERT_TRUE(sender && receiver);
    // Padding in a member the server ignores makes the frame exactly as long as allowed.
    const std::string prefix = R"({"message":"fits","padding":")";
    const std::string suffix = R"(","session_token":")" + sender->token() + "\"}";
    // The prefix has 29 characters and the suffix 21 plus the token, so the padding is 99945
    // characters less the token's length.
    const std::string body =
        prefix + std::string(zuva::kMaxPackageBodySize - prefix.size() - suffix.size(), 'x') + suffix;
    ASSERT_EQ(static_cast<size_t>(zuva::kMaxPackageBodySize), body.size());
    const std::string frame = header(zuva::C2S_BROADCAST_RPC, static_cast<int32_t>(body.size())) + body;
    // The frame is 100000 bytes with its header and goes out as 14 pieces of 7000 and one of 2000.
    // The header comes with the first piece only, so the server has to join the rest itself.
    for (size_t offset = 0; offset < frame.size(); offset += 7000) sender->link().sendRaw(frame.substr(offset, 7000));
    ASSERT_TRUE(waitCount(receiver->link(), zuva::S2C_RPC, 1));
    EXPECT_EQ("fits", zuva::json::getString(ofType(receiver->link(), zuva::S2C_RPC)[0].json, "message"));
    EXPECT_TRUE(answersPing(sender->link()));
}

TEST_F(LocalServerBadInput, CallWhosePushWouldExceedTheFrameLimitIsRefused) {
    auto sender = member(Transport::Tcp, "s", "room1");
    auto receiver = member(Transport::Udp, "r", "room1");
    // Leaves 100 bytes for the JSON around the text: 99895 characters here, and {"message":""}
    // adds 14.
    ASSERT_TRUE(sender && receiver);
    // The request fits the body limit; the push with its sender, time and indexes would not.
    const std::string big(zuva::kMaxPackageBodySize - 100, 'x');
    struct Case {
        const char* path;
        const char* member;
    };
    // Four calls that put a caller's text into a push, each with the member that carries it.
    for (const Case& c : {Case{"room/chat/broadcast.do", "message"}, Case{"room/rpc/broadcast.do", "message"},
                          Case{"room/status/add.do", "status_extend"}, Case{"room/user/update.do", "user_extend"}}) {
        Json::Value body(Json::objectValue);
        body[c.member] = big;
        body["tag"] = "t";
        int status = 0;
        // The refusal is in the reply's errorcode, while the HTTP status stays 200.
        EXPECT_EQ(kCallBadRequest, getInt(sender->call(c.path, body, &status), "errorcode")) << c.path;
        EXPECT_EQ(200, status) << c.path;
    }
    // The same oversized message as a packet on the link, where no HTTP reply can carry the
    // refusal; the ping after it shows that it was handled and the link kept.
    sender->link().sendPacket(zuva::C2S_BROADCAST_RPC, R"({"message":")" + big + R"("})");
    EXPECT_TRUE(answersPing(sender->link()));
    // The sender is pinged first and the receiver second: by then a push caused by the sender
    // would be queued ahead of this pong.
    EXPECT_TRUE(answersPing(receiver->link())) << "the receiver's connection stays";
    // The two frames come from the receiver's own connect and join. A push from one of the five
    // attempts would make a third.
    EXPECT_EQ(2u, indexed(receiver->link()).size()) << "nothing was pushed";
    EXPECT_TRUE(serverLog.contains("too large for a push"));
}

TEST_F(LocalServerBadInput, UnknownTypesAndBrokenBodiesAreDroppedWithALogLine) {
    std::vector<std::unique_ptr<SessionPeer>> peers;
    for (Transport transport : {Transport::Tcp, Transport::Udp}) {
        // Two users: a user's second session in the room would take the first one's place.
        peers.push_back(member(transport, "p" + std::to_string(peers.size()), "room1"));
        auto& peer = peers.back();
        ASSERT_TRUE(peer);
        peer->link().sendPacket('z', "{}");
        // A known type, but one that the server sends and does not take.
        peer->link().sendPacket(zuva::S2C_CHAT, "{}");
        peer->link().sendPacket(zuva::C2S_BROADCAST_RPC, "not json");
        // Valid JSON that is an array, so parsing alone would not catch it.
        peer->link().sendPacket(zuva::C2S_BROADCAST_PKG, "[1,2]");
        peer->link().sendPacket(zuva::C2S_UNICAST_RPC, R"({"to_session_id":"nobody"})");
        EXPECT_TRUE(answersPing(peer->link())) << "the connection stays";
    }
    // The log is shared by both transports, so these checks pass once either link has logged the
    // line; the pings above are what test each link.
    EXPECT_TRUE(serverLog.contains("not a packet type the server takes"));
    EXPECT_TRUE(serverLog.contains("body is not a JSON object"));
    EXPECT_TRUE(serverLog.contains("errorcode 3"));
    EXPECT_EQ(2u, server->service().sessionCount());
}

TEST_F(LocalServerBadInput, SubscribeOnTcpAndRoomPacketsBeforeASessionAreRefused) {
    auto tcp = connect(Transport::Tcp, "t");
    ASSERT_TRUE(tcp);
    tcp->link().sendPacket(zuva::C2S_SUBSCRIBE, R"({"client_id":"1"})");
    EXPECT_TRUE(answersPing(tcp->link()));
    // The one session frame is from connecting; a subscribe that was accepted would have brought a
    // second.
    EXPECT_EQ(1u, ofType(tcp->link(), zuva::S2C_SESSION).size());

    std::string error;
    // Opens the bare link, since connect() would set up a session and this case needs a link
    // without one.
    auto udp = SignalPeer::open(Transport::Udp, "127.0.0.1", server->udpPort(), error);
    ASSERT_TRUE(udp) << error;
    udp->sendPacket(zuva::C2S_BROADCAST_RPC, R"({"message":"m"})");
    EXPECT_TRUE(answersPing(*udp));
    EXPECT_TRUE(serverLog.contains("subscribe packets belong to udp links"));
    EXPECT_TRUE(serverLog.contains("no session on this link yet"));
}

TEST_F(LocalServerBadInput, UdpMessageWhoseHeaderDoesNotMatchEndsTheConversation) {
    auto peer = member(Transport::Udp, "u", "room1");
    auto other = member(Transport::Tcp, "o", "room1");
    ASSERT_TRUE(peer && other);
    // The message is 7 bytes, 5 of header and 2 of body, but its header announces 10 body bytes.
    // On UDP the server does not wait for the rest as it would on TCP: the mismatch ends the
    // session.
    peer->link().sendRaw(header(zuva::C2S_BROADCAST_RPC, 10) + "{}");
    // The other member's notice is how the test sees that the session ended.
    ASSERT_TRUE(waitCount(other->link(), zuva::S2C_USER_DISCONNECT, 1));
    EXPECT_TRUE(serverLog.contains("frame header does not match its 7 bytes"));
}

TEST_F(LocalServerBadInput, StrayDatagramsAreIgnored) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(server->udpPort()));
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    const std::string shortDatagram = "xyz";
    const std::string garbage(64, '\x7f');
    // One datagram of 3 bytes and one of 64, to reach the two different log lines checked below.
    for (const std::string& datagram : {shortDatagram, garbage}) {
        sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    close(fd);
    auto peer = connect(Transport::Udp, "u");
    ASSERT_TRUE(peer) << "the server still serves";
    EXPECT_TRUE(serverLog.contains("too short"));
    EXPECT_TRUE(serverLog.contains("not a KCP segment"));
    // Only the real peer counts; the stray datagrams opened no session.
    EXPECT_EQ(1u, server->service().sessionCount());
}

TEST_F(LocalServerBadInput, HttpBodiesThatAreNotObjectsOrTooLargeAreRefused) {
    auto peer = member(Transport::Tcp, "p", "room1");
    ASSERT_TRUE(peer);
    httplib::Client client("127.0.0.1", server->httpPort());
    // Empty, cut off, an array, a bare string, and an object that ends before its value.
    for (const char* body : {"", "{", "[1,2]", "\"text\"", "{\"session_token\":"}) {
        const auto result = client.Post("/room/chat/broadcast.do", body, "application/json");
        ASSERT_TRUE(result);
        // A body that is no JSON object gets HTTP 400 as well as the errorcode, unlike the
        // oversized push, which is refused with status 200.
        EXPECT_EQ(400, result->status) << body;
        Json::Value reply;
        ASSERT_TRUE(zuva::json::parse(result->body, reply));
        EXPECT_EQ(kCallBadRequest, getInt(reply, "errorcode")) << body;
    }
    // 100015 bytes in all: 100001 characters of text and 14 of JSON around them.
    const std::string huge = "{\"message\":\"" + std::string(100001, 'x') + "\"}";
    const auto tooLarge = client.Post("/room/chat/broadcast.do", huge, "application/json");
    ASSERT_TRUE(tooLarge);
    EXPECT_EQ(413, tooLarge->status);
    const auto unknown = client.Post("/room/nothing.do", "{}", "application/json");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(404, unknown->status);
    // Refused HTTP calls leave the link of a session in the same room untouched.
    EXPECT_TRUE(answersPing(peer->link()));
}

}  // namespace
}  // namespace localserver
}  // namespace orvane
