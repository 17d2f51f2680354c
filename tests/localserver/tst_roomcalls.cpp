// Room HTTP calls and room packets: replies, pushes, their order and indexes, room isolation.
#include <set>

#include "Sdk/utils/jsonutil.h"
#include "serverfixture.h"
#include "src/signal/signalservice.h"

namespace orvane {
namespace localserver {
namespace {

using zuva::json::getInt;
using zuva::json::getString;

// These tests drive a running server through session peers and check both sides of a call: the
// reply to its caller and the pushes on the members' links. Peers come from member() when they
// should already be in a room, and from connect() when they stay outside or the join reply itself
// is examined. Pushes arrive on their own time, so a test first waits for a count of them. To show
// that nothing more came, it sends pings through the links and looks at what arrived before the
// pongs.
Json::Value object(std::initializer_list<std::pair<const char*, Json::Value>> members) {
    Json::Value value(Json::objectValue);
    for (const auto& member : members) value[member.first] = member.second;
    return value;
}

// A reply without an errorcode gives -1, so a broken reply cannot pass for success, which is 0.
int code(const Json::Value& reply) { return getInt(reply, "errorcode", -1); }

class LocalServerRoomCalls : public ServerFixture {};

TEST_F(LocalServerRoomCalls, TwoMembersSeeEachOthersEventsInOrderAndAnotherRoomSeesNone) {
    auto teacher = member(Transport::Tcp, "t1", "roomA", R"({"user_id":"t1","role":1})");
    // Only connected here, because the reply to its join is examined below.
    auto pupil = connect(Transport::Udp, "p1");
    auto stranger = member(Transport::Tcp, "s1", "roomB");
    ASSERT_TRUE(teacher && pupil && stranger);

    const Json::Value joined = pupil->join("roomA", R"({"user_id":"p1","role":2})");
    ASSERT_EQ(0, code(joined));
    ASSERT_EQ(2u, joined["user_list"].size());
    // The list is in join order and includes the one who is joining: the teacher at 0, the pupil
    // at 1.
    EXPECT_EQ(teacher->sessionId(), joined["user_list"][0]["session_id"].asString());
    EXPECT_EQ("roomA", joined["user_list"][0]["room_sdk_id"].asString());
    // The profile comes back as the very text that was sent, not as parsed JSON.
    EXPECT_EQ(R"({"user_id":"p1","role":2})", joined["user_list"][1]["user_extend"].asString());

    // In room A, each call in turn; every push is checked where it lands.
    ASSERT_EQ(0, code(teacher->call("room/chat/broadcast.do", object({{"message", "hello all"}}))));
    ASSERT_EQ(0, code(pupil->call("room/chat/unicast.do",
                                  object({{"message", "hi teacher"}, {"to_session_id", teacher->sessionId()}}))));
    // The type, 9000000000, does not fit in 32 bits; the pupil's push is checked below for the
    // full number.
    ASSERT_EQ(0, code(teacher->call("room/rpc/broadcast.do",
                                    object({{"message", "page 2"}, {"type", Json::Int64(9000000000)}, {"delay", 3}}))));
    ASSERT_EQ(0,
              code(pupil->call(
                  "room/rpc/unicast.do",
                  object({{"message", "raise"}, {"type", 5}, {"delay", 0}, {"to_session_id", teacher->sessionId()}}))));
    ASSERT_EQ(
        0, code(pupil->call(
               "session/rpc/unicast.do",
               object({{"message", "direct"}, {"type", 6}, {"delay", 0}, {"to_session_id", teacher->sessionId()}}))));
    const Json::Value added =
        teacher->call("room/status/add.do", object({{"tag", "stream"}, {"status_extend", R"({"stream_info":"{}"})"}}));
    ASSERT_EQ(0, code(added));
    // The server picks the id, and the update and delete that follow can name the status only by
    // it.
    const std::string statusId = getString(added, "status_id");
    ASSERT_FALSE(statusId.empty());
    ASSERT_EQ(0,
              code(teacher->call("room/status/update.do", object({{"status_id", statusId}, {"status_extend", "v2"}}))));
    ASSERT_EQ(0, code(teacher->call("room/status/delete.do", object({{"status_id", statusId}}))));
    Json::Value others(Json::arrayValue);
    // The list takes session tokens, although its key speaks of session ids. With the teacher's
    // own token in it the package reaches the pupil alone.
    others.append(teacher->token());
    ASSERT_EQ(0, code(teacher->call("room/pkg/broadcast.do", object({{"body", R"({"message":"abc","type":7})"},
                                                                     {"other_than_session_ids", others}}))));
    ASSERT_EQ(0, code(teacher->call("room/pkg/unicast.do", object({{"body", R"({"message":"one","type":1})"},
                                                                   {"to_session_id", pupil->sessionId()}}))));
    // Both members are told of the new profile, the pupil who changed it included, so both lists
    // below have a USER_UPDATE.
    ASSERT_EQ(0, code(pupil->call("room/user/update.do",
                                  object({{"user_extend", "changed"}, {"session_id", pupil->sessionId()}}))));
    // Comes last because the pupil gets no push about its own leaving, while the teacher gets
    // USER_OUT and a new count.
    ASSERT_EQ(0, code(pupil->call("room/user/delete.do", Json::Value(Json::objectValue))));

    // The teacher: own join, then everything the pupil caused, in call order.
    // A room chat comes back to its sender too.
    const std::vector<char> teacherSees = {
        zuva::S2C_SESSION, zuva::S2C_USER_NUM, zuva::S2C_USER_IN,     zuva::S2C_USER_NUM, zuva::S2C_CHAT,    zuva::S2C_CHAT,
        zuva::S2C_RPC,     zuva::S2C_RPC,      zuva::S2C_USER_UPDATE, zuva::S2C_USER_OUT, zuva::S2C_USER_NUM};
    // Eleven packets. The teacher's own RPC broadcast, status calls and packages are not among
    // them: unlike a room chat, they are not sent back here.
    ASSERT_TRUE(teacher->link().waitUntil(
        [&](const std::vector<ReceivedPacket>& p) { return p.size() >= teacherSees.size(); }, kWait));
    // The pupil: its session and join count, then the teacher's events.
    const std::vector<char> pupilSees = {
        zuva::S2C_SESSION,          zuva::S2C_USER_NUM,      zuva::S2C_CHAT, zuva::S2C_RPC, zuva::S2C_STATUS_ADD,
        zuva::V3_S2C_STATUS_UPDATE, zuva::S2C_STATUS_DELETE, zuva::S2C_PKG,  zuva::S2C_PKG, zuva::S2C_USER_UPDATE};
    // Ten packets. The chat and the two RPCs that the pupil sent to the teacher alone do not show
    // up on its own link.
    ASSERT_TRUE(pupil->link().waitUntil(
        [&](const std::vector<ReceivedPacket>& p) { return p.size() >= pupilSees.size(); }, kWait));
    // Nothing more may follow.
    ASSERT_TRUE(pingedThrough({&teacher->link(), &pupil->link()}));

    // Reduces a link's packets to their types, pongs left out, so that one comparison covers kind,
    // number and order.
    auto types = [](const SignalPeer& peer) {
        std::vector<char> seen;
        for (const ReceivedPacket& packet : withoutPongs(peer)) seen.push_back(static_cast<char>(packet.type));
        return seen;
    };
    EXPECT_EQ(teacherSees, types(teacher->link()));
    EXPECT_EQ(pupilSees, types(pupil->link()));
    EXPECT_TRUE(indexesChain(teacher->link()));
    EXPECT_TRUE(indexesChain(pupil->link()));

    // The positions used below are those in teacherSees. The pings went out only after these
    // packets had arrived, so their pongs come later and shift nothing.
    const auto teacherPackets = teacher->link().packets();
    EXPECT_EQ(pupil->sessionId(), getString(teacherPackets[2].json, "session_id"));
    EXPECT_EQ(R"({"user_id":"p1","role":2})", getString(teacherPackets[2].json, "user_extend"));
    // The count pushed with the pupil's join is 2; the one at position 10, after it left, is 1.
    EXPECT_EQ(2, teacherPackets[3].json["value"].asInt());
    EXPECT_EQ("hello all", getString(teacherPackets[4].json, "message"));
    EXPECT_EQ(teacher->sessionId(), getString(teacherPackets[4].json, "send_session_id"));
    EXPECT_EQ("hi teacher", getString(teacherPackets[5].json, "message"));
    EXPECT_EQ(teacher->sessionId(), getString(teacherPackets[5].json, "receive_session_id"));
    // send_type tells how an RPC was sent: 1 for the room unicast, 2 for the session unicast, and
    // 0 for the broadcast that the pupil receives.
    EXPECT_EQ(1, getInt(teacherPackets[6].json, "send_type"));
    EXPECT_EQ(2, getInt(teacherPackets[7].json, "send_type"));
    EXPECT_EQ("changed", getString(teacherPackets[8].json, "user_extend"));
    EXPECT_EQ(pupil->sessionId(), getString(teacherPackets[9].json, "session_id"));
    EXPECT_EQ(1, teacherPackets[10].json["value"].asInt());

    const auto pupilPackets = pupil->link().packets();
    EXPECT_EQ("hello all", getString(pupilPackets[2].json, "message"));
    EXPECT_EQ(teacher->sessionId(), getString(pupilPackets[2].json, "send_session_id"));
    // Chat times are nanoseconds since the epoch.
    EXPECT_GT(pupilPackets[2].json["add_time"].asInt64(), 1600000000LL * 1000000000LL);
    EXPECT_EQ(9000000000LL, pupilPackets[3].json["type"].asInt64());
    EXPECT_EQ(3, getInt(pupilPackets[3].json, "delay"));
    // The default of -1 keeps a missing field from passing for the 0 expected here.
    EXPECT_EQ(0, getInt(pupilPackets[3].json, "send_type", -1));
    EXPECT_EQ(statusId, getString(pupilPackets[4].json, "status_id"));
    EXPECT_EQ("stream", getString(pupilPackets[4].json, "tag"));
    EXPECT_EQ(teacher->sessionId(), getString(pupilPackets[4].json, "session_id"));
    EXPECT_EQ("v2", getString(pupilPackets[5].json, "status_extend"));
    // The delete call named only the id, so the server has to take the tag from the status it
    // stored.
    EXPECT_EQ("stream", getString(pupilPackets[6].json, "tag"));
    EXPECT_EQ(R"({"message":"abc","type":7})", getString(pupilPackets[7].json, "body"));
    EXPECT_FALSE(pupilPackets[7].json.isMember("current_index")) << "package pushes carry no index";
    EXPECT_EQ(R"({"message":"one","type":1})", getString(pupilPackets[8].json, "body"));

    // Room B heard nothing of room A: its own member count (pushed after the join) is its last packet.
    ASSERT_TRUE(waitCount(stranger->link(), zuva::S2C_USER_NUM, 1));
    EXPECT_EQ((std::vector<char>{zuva::S2C_SESSION, zuva::S2C_USER_NUM}), types(stranger->link()));
    EXPECT_TRUE(indexesChain(stranger->link()));
}

TEST_F(LocalServerRoomCalls, SnapshotMadeBeforeAJoinIsInThatJoinReply) {
    auto teacher = member(Transport::Tcp, "t1", "roomA");
    ASSERT_TRUE(teacher);
    // Sends an RPC to the room under a snapshot key and returns the errorcode. Type and delay are
    // fixed at 4 and 1, which the join reply is checked for below.
    auto broadcast = [&](const std::string& message, const std::string& key) {
        return code(teacher->call("room/rpc/broadcast.do",
                                  object({{"message", message}, {"type", 4}, {"delay", 1}, {"snapshot", key}})));
    };
    // The second message under doc1 replaces the first, and doc2 is deleted again, so of all these
    // calls one snapshot is left, holding "page 3".
    ASSERT_EQ(0, broadcast("page 1", "doc1"));
    ASSERT_EQ(0, broadcast("page 3", "doc1"));
    ASSERT_EQ(0, broadcast("zoom", "doc2"));
    ASSERT_EQ(0, broadcast("no key", ""));
    ASSERT_EQ(0, code(teacher->call("room/snapshot/delete.do", object({{"snapshot", "doc2"}}))));

    // Connects only now, after the broadcasts, so the join reply is its one source for what was
    // shown before.
    auto pupil = connect(Transport::Udp, "p1");
    ASSERT_TRUE(pupil);
    const Json::Value joined = pupil->join("roomA");
    ASSERT_EQ(0, code(joined));
    const Json::Value& snapshots = joined["snapshot_map"];
    ASSERT_TRUE(snapshots.isObject());
    // Comparing the complete list of names also catches a key that should not be there.
    EXPECT_EQ(std::vector<std::string>{"doc1"}, snapshots.getMemberNames());
    EXPECT_EQ("page 3", getString(snapshots["doc1"], "message"));
    EXPECT_EQ(teacher->sessionId(), getString(snapshots["doc1"], "send_session_id"));
    EXPECT_EQ(4, getInt(snapshots["doc1"], "type"));
    EXPECT_EQ(1, getInt(snapshots["doc1"], "delay"));

    // Another room keeps its own snapshots.
    auto other = member(Transport::Tcp, "x", "roomB");
    ASSERT_TRUE(other);
    // This peer is already in roomB; joining again is just a way to get a reply with that room's
    // snapshots.
    EXPECT_EQ(0u, other->join("roomB")["snapshot_map"].size());
}

TEST_F(LocalServerRoomCalls, JoinReplyGroupsStatusesByTag) {
    auto teacher = member(Transport::Tcp, "t1", "roomA");
    ASSERT_TRUE(teacher);
    // The tag "stream" comes twice, to show that a tag names a group: the second status joins the
    // first and does not replace it.
    for (const char* tag : {"stream", "rtmp", "stream", "board"}) {
        ASSERT_EQ(0, code(teacher->call("room/status/add.do",
                                        object({{"tag", tag}, {"status_extend", std::string(tag) + "-x"}}))));
    }
    auto pupil = connect(Transport::Tcp, "p1");
    const Json::Value joined = pupil->join("roomA");
    const Json::Value& statuses = joined["status_map"];
    EXPECT_EQ(2u, statuses["stream"].size());
    EXPECT_EQ(1u, statuses["rtmp"].size());
    EXPECT_EQ(1u, statuses["board"].size());
    // An entry repeats its session and tag, so it can be read without the group it was found in.
    EXPECT_EQ(teacher->sessionId(), getString(statuses["board"][0], "session_id"));
    EXPECT_EQ("board", getString(statuses["board"][0], "tag"));
    EXPECT_EQ("board-x", getString(statuses["board"][0], "status_extend"));
}

TEST_F(LocalServerRoomCalls, LeavingMemberTakesItsStatusesAlong) {
    auto publisher = member(Transport::Tcp, "t1", "roomA");
    auto watcher = member(Transport::Tcp, "p1", "roomA");
    ASSERT_TRUE(publisher && watcher);
    // The id is kept to check later that the delete pushed on leaving names this very status.
    const std::string statusId =
        getString(publisher->call("room/status/add.do", object({{"tag", "stream"}})), "status_id");
    ASSERT_TRUE(waitCount(watcher->link(), zuva::S2C_STATUS_ADD, 1));
    ASSERT_EQ(0, code(publisher->call("room/user/delete.do", Json::Value(Json::objectValue))));
    ASSERT_TRUE(waitCount(watcher->link(), zuva::S2C_USER_OUT, 1));
    // Read without a wait of its own, so the status delete has to be pushed before the USER_OUT
    // just waited for. A watcher thus drops the statuses while it still knows the member.
    const auto deletes = ofType(watcher->link(), zuva::S2C_STATUS_DELETE);
    ASSERT_EQ(1u, deletes.size());
    EXPECT_EQ(statusId, getString(deletes[0].json, "status_id"));
    // The publisher has left, so this is a fresh join, and its reply shows that the room itself
    // has forgotten the status.
    EXPECT_EQ(0u, publisher->join("roomA")["status_map"].size());
}

TEST_F(LocalServerRoomCalls, EveryCallRefusesAnUnknownTokenWithErrorcode5) {
    auto someone = member(Transport::Tcp, "u", "roomA");
    ASSERT_TRUE(someone);
    // The paths come from the service itself, so a call added to its list is checked here without
    // a change to the test.
    for (const std::string& path : SignalService::roomCallPaths()) {
        for (const char* token : {"", "0123456789abcdef0123456789abcdef"}) {
            // The peer has a valid token of its own; the one in the body has to stand for the
            // refusal to be tested.
            const Json::Value reply =
                someone->call(path, object({{"session_token", token}, {"room_sdk_id", "roomA"}, {"num", 3}}));
            EXPECT_EQ(5, getInt(reply, "errorcode")) << path << " with token '" << token << "'";
        }
    }
    ASSERT_TRUE(pingedThrough({&someone->link()}));
    // The two packets are those of its own join: its session and the member count.
    EXPECT_EQ(2u, withoutPongs(someone->link()).size()) << "refused calls push nothing";
}

TEST_F(LocalServerRoomCalls, CallsOutsideARoomAndAcrossRoomsAreRefused) {
    auto outsider = connect(Transport::Tcp, "o");
    auto inA = member(Transport::Tcp, "a", "roomA");
    auto inB = member(Transport::Udp, "b", "roomB");
    ASSERT_TRUE(outsider && inA && inB);
    // The caller is borrowed from the peers above, which outlive the table.
    struct Case {
        SessionPeer* caller;
        const char* path;
        int expected;
    };
    const std::string target = inB->sessionId();
    // Being outside a room is reported before a missing target, except for the session unicast,
    // which a caller may use without a room. It still does not reach a member of a room the caller
    // is not in, so there the outsider and the member of roomA both get kCallNoSuchMember.
    const std::vector<Case> cases = {
        {outsider.get(), "room/chat/broadcast.do", kCallNotInRoom},
        {outsider.get(), "room/rpc/broadcast.do", kCallNotInRoom},
        {outsider.get(), "room/status/add.do", kCallNotInRoom},
        {outsider.get(), "room/user/select.do", kCallNotInRoom},
        {outsider.get(), "room/pkg/broadcast.do", kCallNotInRoom},
        {outsider.get(), "session/rpc/unicast.do", kCallNoSuchMember},
        {inA.get(), "room/chat/unicast.do", kCallNoSuchMember},
        {inA.get(), "room/rpc/unicast.do", kCallNoSuchMember},
        {inA.get(), "session/rpc/unicast.do", kCallNoSuchMember},
        {inA.get(), "room/pkg/unicast.do", kCallNoSuchMember},
        {inA.get(), "room/user/select.do", kCallNoSuchMember},
        {inA.get(), "room/user/update.do", kCallNoSuchMember},
    };
    for (const Case& c : cases) {
        // One body serves all the cases: it names the target under both keys, because some calls
        // read to_session_id and others session_id.
        const Json::Value reply = c.caller->call(
            c.path, object({{"to_session_id", target}, {"session_id", target}, {"tag", "t"}, {"message", "m"}}));
        EXPECT_EQ(c.expected, getInt(reply, "errorcode")) << c.path;
    }
    // A status of room B cannot be touched from room A.
    const std::string statusB = getString(inB->call("room/status/add.do", object({{"tag", "t"}})), "status_id");
    // The id is real, so the refusal comes from the room it belongs to. The code is "no such
    // status", which does not tell the caller that it exists elsewhere.
    EXPECT_EQ(kCallNoSuchStatus, code(inA->call("room/status/update.do", object({{"status_id", statusB}}))));
    EXPECT_EQ(kCallNoSuchStatus, code(inA->call("room/status/delete.do", object({{"status_id", statusB}}))));
    ASSERT_TRUE(pingedThrough({&inB->link()}));
    // Again just the two packets of its own join: neither the refused calls nor its own status add
    // pushed anything to it.
    EXPECT_EQ(2u, withoutPongs(inB->link()).size());
    // The outsider never joined a room, and leaving still answers 0, so a client may repeat the
    // call freely.
    EXPECT_EQ(0, code(outsider->call("room/user/delete.do", Json::Value(Json::objectValue))))
        << "leaving is idempotent";
}

TEST_F(LocalServerRoomCalls, SessionUnicastReachesASessionOutsideAnyRoom) {
    auto inA = member(Transport::Tcp, "a", "roomA");
    auto lobby = connect(Transport::Udp, "l");
    ASSERT_TRUE(inA && lobby);
    // The target is in no room, and that is what lets this through: the same call to a member of
    // another room is refused in the test above.
    ASSERT_EQ(0, code(inA->call("session/rpc/unicast.do",
                                object({{"message", "m"}, {"to_session_id", lobby->sessionId()}}))));
    ASSERT_TRUE(waitCount(lobby->link(), zuva::S2C_RPC, 1));
}

TEST_F(LocalServerRoomCalls, MemberSelectAnswersTheListOrOneMember) {
    auto first = member(Transport::Tcp, "a", "roomA", "ext-a");
    auto second = member(Transport::Tcp, "b", "roomA", "ext-b");
    ASSERT_TRUE(first && second);
    const Json::Value list = first->call("room/user/select.do", object({{"session_id", ""}}));
    ASSERT_EQ(0, code(list));
    EXPECT_EQ(2u, list["user_list"].size());
    // The same path answers in two shapes: the list under user_list, or one member's fields at the
    // top level of the reply.
    const Json::Value one = first->call("room/user/select.do", object({{"session_id", second->sessionId()}}));
    EXPECT_EQ(0, code(one));
    EXPECT_EQ(second->sessionId(), getString(one, "session_id"));
    EXPECT_EQ("ext-b", getString(one, "user_extend"));
    EXPECT_EQ("roomA", getString(one, "room_sdk_id"));
}

TEST_F(LocalServerRoomCalls, MediaIdsAreFreshNumbersEveryTime) {
    auto someone = connect(Transport::Tcp, "m");
    ASSERT_TRUE(someone);
    // Sent twice unchanged, so that equal requests must still give different ids.
    const Json::Value request = object({{"tag", "media"}, {"index_extend", "{}"}, {"num", 20}});
    const Json::Value first = someone->call("only/index.do", request);
    const Json::Value second = someone->call("only/index.do", request);
    // Success is a bare array without an errorcode, while the refusal at the end is an object that
    // has one.
    ASSERT_TRUE(first.isArray() && second.isArray());
    ASSERT_EQ(20u, first.size());
    std::set<uint64_t> seen;
    for (const Json::Value& ids : {first, second}) {
        for (const Json::Value& id : ids) {
            EXPECT_TRUE(id.isUInt64());
            seen.insert(id.asUInt64());
        }
    }
    // Two replies of 20 ids make 40 different numbers only if none repeats within a reply or
    // between them.
    EXPECT_EQ(40u, seen.size());
    EXPECT_EQ(kCallBadRequest, code(someone->call("only/index.do", object({{"num", 0}}))));
}

TEST_F(LocalServerRoomCalls, RoomPacketsOverBothTransports) {
    auto tcp = member(Transport::Tcp, "a", "roomA");
    auto udp = member(Transport::Udp, "b", "roomA");
    ASSERT_TRUE(tcp && udp);
    // These requests travel as packets on the signal link, so the test judges them by what the
    // other member receives. Each has to carry the token of the session whose link it uses.
    tcp->link().sendPacket(zuva::C2S_BROADCAST_RPC,
                           zuva::json::write(object(
                               {{"message", "via tcp"}, {"type", 1}, {"delay", 0}, {"session_token", tcp->token()}})));
    udp->link().sendPacket(zuva::C2S_UNICAST_RPC, zuva::json::write(object({{"message", "via udp"},
                                                                            {"type", 2},
                                                                            {"delay", 0},
                                                                            {"to_session_id", tcp->sessionId()},
                                                                            {"session_token", udp->token()}})));
    // Both pushes are waited for before the forged packet goes out, so the entries at position 0
    // read below are there and are the genuine ones.
    ASSERT_TRUE(waitCount(udp->link(), zuva::S2C_RPC, 1));
    ASSERT_TRUE(waitCount(tcp->link(), zuva::S2C_RPC, 1));
    EXPECT_EQ("via tcp", getString(ofType(udp->link(), zuva::S2C_RPC)[0].json, "message"));
    EXPECT_EQ("via udp", getString(ofType(tcp->link(), zuva::S2C_RPC)[0].json, "message"));

    // A packet naming another session's token is dropped.
    tcp->link().sendPacket(zuva::C2S_BROADCAST_RPC,
                           zuva::json::write(object({{"message", "forged"}, {"session_token", udp->token()}})));

    // The package exclusion list holds until the next one is sent.
    Json::Value self(Json::arrayValue);
    // Here the sender excludes itself by its own token.
    self.append(udp->token());
    udp->link().sendPacket(zuva::C2S_BROADCAST_PKG,
                           zuva::json::write(object({{"body", "p1"}, {"other_than_session_ids", self}})));
    // Names no list, so the one sent with p1 still applies: tcp gets p2 and udp does not. The p3
    // that follows sends an empty list, which replaces it, and from then on udp hears its own
    // broadcast.
    udp->link().sendPacket(zuva::C2S_BROADCAST_PKG, zuva::json::write(object({{"body", "p2"}})));
    udp->link().sendPacket(
        zuva::C2S_BROADCAST_PKG,
        zuva::json::write(object({{"body", "p3"}, {"other_than_session_ids", Json::Value(Json::arrayValue)}})));
    ASSERT_TRUE(waitCount(tcp->link(), zuva::S2C_PKG, 3));
    ASSERT_TRUE(waitCount(udp->link(), zuva::S2C_PKG, 1));
    // A package for one member does not look at the exclusion list, and udp gets it as its second
    // package after p3.
    tcp->link().sendPacket(zuva::C2S_UNICAST_PKG,
                           zuva::json::write(object({{"body", "p4"}, {"to_session_id", udp->sessionId()}})));
    ASSERT_TRUE(waitCount(tcp->link(), zuva::S2C_PKG, 3));
    ASSERT_TRUE(waitCount(udp->link(), zuva::S2C_PKG, 2));
    // What tcp's frames caused reaches udp before udp's pong; what udp's caused, tcp before its second.
    ASSERT_TRUE(pingedThrough({&tcp->link(), &udp->link(), &tcp->link()}));
    std::vector<std::string> toTcp, toUdp;
    for (const auto& packet : ofType(tcp->link(), zuva::S2C_PKG)) toTcp.push_back(getString(packet.json, "body"));
    for (const auto& packet : ofType(udp->link(), zuva::S2C_PKG)) toUdp.push_back(getString(packet.json, "body"));
    // All three broadcasts reach tcp in the order sent; p4 is missing because tcp sent it to udp
    // alone.
    EXPECT_EQ((std::vector<std::string>{"p1", "p2", "p3"}), toTcp);
    EXPECT_EQ((std::vector<std::string>{"p3", "p4"}), toUdp);
    // The one RPC is "via tcp". The "via udp" that this member sent to tcp does not come back to
    // it.
    EXPECT_EQ(1u, ofType(udp->link(), zuva::S2C_RPC).size()) << "the forged packet was dropped";
    // The log line ties the missing push to the token check, so a packet lost for another reason
    // would not pass.
    EXPECT_TRUE(serverLog.contains("session token is not this link's"));
    EXPECT_TRUE(indexesChain(tcp->link()));
    EXPECT_TRUE(indexesChain(udp->link()));
}

TEST_F(LocalServerRoomCalls, JoiningTheSameRoomAgainOnlyRefreshesTheProfile) {
    // Joins first, so the other member arrives later and has no cause to see a USER_IN for it.
    auto rejoiner = member(Transport::Tcp, "r", "roomA", "old");
    auto other = member(Transport::Tcp, "o", "roomA");
    ASSERT_TRUE(rejoiner && other);
    const Json::Value again = rejoiner->join("roomA", "new");
    ASSERT_EQ(0, code(again));
    // The member is not listed twice.
    EXPECT_EQ(2u, again["user_list"].size());
    ASSERT_TRUE(waitCount(other->link(), zuva::S2C_USER_UPDATE, 1));
    EXPECT_EQ("new", getString(ofType(other->link(), zuva::S2C_USER_UPDATE)[0].json, "user_extend"));
    // The same profile once more: the join succeeds, and the count below must stay at one update.
    EXPECT_EQ(0, code(rejoiner->join("roomA", "new")));
    ASSERT_TRUE(pingedThrough({&other->link()}));
    EXPECT_EQ(1u, ofType(other->link(), zuva::S2C_USER_UPDATE).size()) << "an unchanged profile pushes nothing";
    // The other member came second, so a USER_IN on its link could only come from one of the
    // repeated joins.
    EXPECT_TRUE(ofType(other->link(), zuva::S2C_USER_IN).empty());
}

TEST_F(LocalServerRoomCalls, JoiningAnotherRoomLeavesTheFirst) {
    auto mover = member(Transport::Tcp, "m", "roomA");
    auto stayer = member(Transport::Tcp, "s", "roomA");
    ASSERT_TRUE(mover && stayer);
    // No leave call comes first: the join itself takes the mover out of roomA.
    ASSERT_EQ(0, code(mover->join("roomB")));
    ASSERT_TRUE(waitCount(stayer->link(), zuva::S2C_USER_OUT, 1));
    ASSERT_EQ(0, code(mover->call("room/chat/broadcast.do", object({{"message", "in B"}}))));
    // The chat call has already returned, so a copy sent to roomA by mistake would be on this link
    // before the pong.
    ASSERT_TRUE(pingedThrough({&stayer->link()}));
    EXPECT_TRUE(ofType(stayer->link(), zuva::S2C_CHAT).empty());
}

// A user's second session joining the room (a re-join after a lost link, or another device) takes
// the first one's place: the room sees the first one disconnect, the first one hears the
// session-off push, and the admin list tells which session took over.
TEST_F(LocalServerRoomCalls, ASecondSessionOfAUserTakesOverTheRoomPlaceOfTheFirst) {
    // The second round uses the same users again. Sessions of the first round may take a moment to
    // leave the admin list, which the wait further down allows for.
    for (Transport transport : {Transport::Tcp, Transport::Udp}) {
        auto first = member(transport, "u", "roomA");
        auto other = member(Transport::Tcp, "o", "roomA");
        auto elsewhere = member(Transport::Tcp, "u", "roomB");  // the same user in another room stays
        ASSERT_TRUE(first && other && elsewhere);
        auto second = connect(transport, "u");
        ASSERT_TRUE(second);
        const Json::Value joined = second->join("roomA");
        ASSERT_EQ(0, code(joined));
        // Still two members: the new session is added at the end, after the other member, and does
        // not get the old one's position.
        ASSERT_EQ(2u, joined["user_list"].size());
        EXPECT_EQ(other->sessionId(), getString(joined["user_list"][0], "session_id"));
        EXPECT_EQ(second->sessionId(), getString(joined["user_list"][1], "session_id"));

        ASSERT_TRUE(waitCount(first->link(), zuva::V2_S2C_OFF, 1));
        ASSERT_TRUE(waitCount(other->link(), zuva::S2C_USER_DISCONNECT, 1));
        // The room sees USER_DISCONNECT here, where a member that leaves by itself or moves to
        // another room causes USER_OUT.
        EXPECT_EQ(first->sessionId(),
                  getString(ofType(other->link(), zuva::S2C_USER_DISCONNECT)[0].json, "session_id"));
        EXPECT_TRUE(indexesChain(other->link()));
        // The first session's token is void at once, with the errorcode of an unknown token, even
        // if its link is still open.
        EXPECT_EQ(5, code(first->call("room/chat/broadcast.do", object({{"message", "ghost"}}))));
        // A broadcast from the other member shows that the new session really holds the place and
        // receives the room's pushes.
        ASSERT_EQ(0, code(other->call("room/chat/broadcast.do", object({{"message", "to u"}}))));
        ASSERT_TRUE(waitCount(second->link(), zuva::S2C_CHAT, 1));

        // The first one leaves the list once its link has closed; until then it says who took over.
        std::vector<Json::Value> ofUser;
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        // Asks for the list again until the user has two sessions or the time is up. The last part
        // of the condition sleeps 20 ms and yields true; it is reached only while the count is
        // wrong and time is left, so a correct list ends the loop without a pause.
        do {
            ofUser.clear();
            const Json::Value listed = httpGetJson("127.0.0.1", server->httpPort(), "/admin/sessions");
            for (const Json::Value& session : listed["sessions"]) {
                if (getString(session, "user_id") != "u") continue;
                ofUser.push_back(session);
                if (getString(session, "session_id") == first->sessionId()) {
                    // Checked in each listing that still has the first session: it names its
                    // successor and belongs to no room.
                    EXPECT_EQ(second->sessionId(), getString(session, "taken_over_by"));
                    EXPECT_EQ("", getString(session, "room_sdk_id"));
                }
            }
        } while (ofUser.size() != 2u && std::chrono::steady_clock::now() < deadline &&
                 (std::this_thread::sleep_for(std::chrono::milliseconds(20)), true));
        // The two are the new session in roomA and the one in roomB.
        ASSERT_EQ(2u, ofUser.size());
        // Neither has a successor. For the session in roomB this shows that a takeover reaches
        // only the room being joined, not the user's other rooms.
        for (const Json::Value& session : ofUser) EXPECT_EQ("", getString(session, "taken_over_by"));
    }
}

}  // namespace
}  // namespace localserver
}  // namespace orvane
