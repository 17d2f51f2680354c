// Fault modes set through the admin call: drop, freeze, datagram loss, errorcode, no reply, late answer, session off.
#include <future>

#include "Sdk/utils/jsonutil.h"
#include "serverfixture.h"

namespace orvane {
namespace localserver {
namespace {

using zuva::json::getInt;
using zuva::json::getString;

// The body for both the chat and the rpc broadcast calls in these tests, as each takes its text in
// message.
Json::Value chat(const std::string& message) {
    Json::Value body(Json::objectValue);
    body["message"] = message;
    return body;
}

// Each test runs once per transport. GetParam() sets the link under fault, while the observing
// member stays on TCP so that its own link is the same in both runs.
class LocalServerLinkFaults : public ServerFixture, public ::testing::WithParamInterface<Transport> {};

TEST_P(LocalServerLinkFaults, DropEndsTheSession) {
    auto dropped = member(GetParam(), "d", "room1");
    auto other = member(Transport::Tcp, "o", "room1");
    ASSERT_TRUE(dropped && other);
    const Json::Value reply = fault(dropped->sessionId(), "drop");
    EXPECT_EQ(0, getInt(reply, "errorcode", -1));
    EXPECT_EQ(1, getInt(reply, "sessions"));
    // Only TCP has a connection whose closing the peer can see. On UDP the other member's
    // disconnect notice has to show it.
    if (GetParam() == Transport::Tcp) {
        EXPECT_TRUE(dropped->link().waitClosed(kWait));
    }
    ASSERT_TRUE(waitCount(other->link(), zuva::S2C_USER_DISCONNECT, 1));
    // The HTTP call fails as well, because the session itself is gone and not just its link.
    EXPECT_EQ(5, getInt(dropped->call("room/chat/broadcast.do", chat("gone")), "errorcode"));

    // Whatever the dropped peer still sends opens nothing new.
    dropped->link().sendPacket(zuva::C2S_PING, "1");
    // A dropped link answers no ping, so there is no pong to use as a barrier and a fixed quiet
    // time has to do.
    std::this_thread::sleep_for(kQuietWait);
    // The one session left is the other member's.
    EXPECT_EQ(1u, server->service().sessionCount());
    EXPECT_TRUE(ofType(dropped->link(), zuva::S2C_PONG).empty());
}

TEST_P(LocalServerLinkFaults, FreezeHoldsEverythingUntilThaw) {
    auto frozen = member(GetParam(), "f", "room1");
    auto other = member(Transport::Tcp, "o", "room1");
    ASSERT_TRUE(frozen && other);
    // The frozen member gets one of these for its own join and one for the other's. Without the
    // wait, the second could arrive after the count below is taken and look like a leak through
    // the freeze.
    ASSERT_TRUE(waitCount(frozen->link(), zuva::S2C_USER_NUM, 2)) << "the other's arrival is in before the freeze";
    ASSERT_EQ(0, getInt(fault(frozen->sessionId(), "freeze"), "errorcode", -1));
    const size_t before = frozen->link().packets().size();

    frozen->link().sendPacket(zuva::C2S_PING, "1");
    // The sender's calls succeed although one receiver is frozen: its pushes are held and do not
    // block the room.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(0, getInt(other->call("room/chat/broadcast.do", chat("m" + std::to_string(i))), "errorcode", -1));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(before, frozen->link().packets().size()) << "a frozen link sends nothing";
    EXPECT_FALSE(frozen->link().closedByServer());
    const Json::Value sessions = httpGetJson("127.0.0.1", server->httpPort(), "/admin/sessions");
    // Starts false, so a session missing from the list fails the check too.
    bool listedFrozen = false;
    for (const Json::Value& session : sessions["sessions"]) {
        if (session["session_id"].asString() == frozen->sessionId()) listedFrozen = session["frozen"].asBool();
    }
    EXPECT_TRUE(listedFrozen);

    ASSERT_EQ(0, getInt(fault(frozen->sessionId(), "unfreeze"), "errorcode", -1));
    // These are the three chats sent during the freeze; none is sent after the thaw.
    ASSERT_TRUE(waitCount(frozen->link(), zuva::S2C_CHAT, 3));
    ASSERT_TRUE(waitCount(frozen->link(), zuva::S2C_PONG, 1)) << "the ping read after the thaw is answered";
    const auto chats = ofType(frozen->link(), zuva::S2C_CHAT);
    for (int i = 0; i < 3; ++i) EXPECT_EQ("m" + std::to_string(i), getString(chats[i].json, "message"));
    // m0 to m2 in order with unbroken indexes: the freeze delayed the pushes but lost, repeated
    // and renumbered none.
    EXPECT_TRUE(indexesChain(frozen->link()));
}

TEST_P(LocalServerLinkFaults, SessionOffPushesTheOffPacketAndCloses) {
    auto ended = member(GetParam(), "e", "room1");
    auto other = member(Transport::Tcp, "o", "room1");
    ASSERT_TRUE(ended && other);
    // sessions is the number of sessions the fault applied to, here just the ended one.
    ASSERT_EQ(1, getInt(fault(ended->sessionId(), "off"), "sessions"));
    ReceivedPacket off;
    ASSERT_TRUE(ended->link().waitForType(typeByte(zuva::V2_S2C_OFF), kWait, &off));
    // The off packet has an index like other pushes, so the chain check below covers it as the
    // session's last step.
    EXPECT_FALSE(getString(off.json, "current_index").empty());
    EXPECT_TRUE(indexesChain(ended->link()));
    ASSERT_TRUE(waitCount(other->link(), zuva::S2C_USER_DISCONNECT, 1));
    if (GetParam() == Transport::Tcp) {
        EXPECT_TRUE(ended->link().waitClosed(kWait));
    }
}

INSTANTIATE_TEST_SUITE_P(BothTransports, LocalServerLinkFaults, ::testing::Values(Transport::Tcp, Transport::Udp),
                         [](const ::testing::TestParamInfo<Transport>& info) {
                             // Gives the runs readable names, such as DropEndsTheSession/Tcp;
                             // GoogleTest would otherwise number them.
                             return info.param == Transport::Tcp ? "Tcp" : "Udp";
                         });

class LocalServerCallFaults : public ServerFixture {};

TEST_F(LocalServerCallFaults, DatagramLossIsRepairedByKcpAndCounted) {
    auto lossy = member(Transport::Udp, "l", "room1");
    auto sender = member(Transport::Tcp, "s", "room1");
    ASSERT_TRUE(lossy && sender);
    Json::Value loss(Json::objectValue);
    loss["percent"] = 30;
    // The seed is sent along with the percentage to set up the loss.
    loss["seed"] = 7;
    ASSERT_EQ(1, getInt(fault(lossy->sessionId(), "loss", loss), "sessions"));
    // The same fault on a TCP session is refused, not silently accepted.
    EXPECT_EQ(kCallNoSuchMember, getInt(fault(sender->sessionId(), "loss", loss), "errorcode")) << "TCP has no datagrams";

    constexpr int kMessages = 40;
    for (int i = 0; i < kMessages; ++i) {
        Json::Value rpc(Json::objectValue);
        rpc["message"] = std::to_string(i);
        ASSERT_EQ(0, getInt(sender->call("room/rpc/broadcast.do", rpc), "errorcode", -1));
        // A ping per message adds pongs to the lossy traffic. Pongs have no index, so they do not
        // disturb the chain check below.
        lossy->link().sendPacket(zuva::C2S_PING, "1");
    }
    // Three times the usual 5 seconds, since lost datagrams arrive only after KCP sends them
    // again.
    ASSERT_TRUE(waitCount(lossy->link(), zuva::S2C_RPC, kMessages, std::chrono::milliseconds(15000)));
    const auto rpcs = ofType(lossy->link(), zuva::S2C_RPC);
    // Exactly 40: a resent datagram must not deliver its message twice.
    ASSERT_EQ(static_cast<size_t>(kMessages), rpcs.size());
    for (int i = 0; i < kMessages; ++i) EXPECT_EQ(std::to_string(i), getString(rpcs[i].json, "message"));
    EXPECT_TRUE(indexesChain(lossy->link()));

    const Json::Value sessions = httpGetJson("127.0.0.1", server->httpPort(), "/admin/sessions");
    for (const Json::Value& session : sessions["sessions"]) {
        if (session["session_id"].asString() != lossy->sessionId()) continue;
        EXPECT_EQ(30, session["loss_percent"].asInt());
        // At least one datagram must have been dropped, or the run would not have tested any
        // repair.
        EXPECT_GT(session["datagrams_dropped"].asUInt64(), 0u);
    }
}

TEST_F(LocalServerCallFaults, ErrorcodeAnswersTheCountedCallsOnly) {
    auto caller = member(Transport::Tcp, "c", "room1");
    auto other = member(Transport::Tcp, "o", "room1");
    ASSERT_TRUE(caller && other);
    Json::Value rule(Json::objectValue);
    rule["errorcode"] = 7;
    // Written with a leading slash here, while the calls below name the path without one; the rule
    // matches all the same.
    rule["path"] = "/room/chat/broadcast.do";
    rule["count"] = 2;
    ASSERT_EQ(0, getInt(fault(caller->sessionId(), "errorcode", rule), "errorcode", -1));

    // These two calls differ from the rule in path or in session. They come first to show that a
    // call which does not match leaves the count of 2 alone.
    EXPECT_EQ(0, getInt(caller->call("room/rpc/broadcast.do", chat("other path")), "errorcode", -1));
    EXPECT_EQ(0, getInt(other->call("room/chat/broadcast.do", chat("other session")), "errorcode", -1));
    // The count goes from 2 to 1 to 0 over these two calls, and the third chat gets through.
    EXPECT_EQ(7, getInt(caller->call("room/chat/broadcast.do", chat("refused 1")), "errorcode"));
    EXPECT_EQ(7, getInt(caller->call("room/chat/broadcast.do", chat("refused 2")), "errorcode"));
    EXPECT_EQ(0, getInt(caller->call("room/chat/broadcast.do", chat("passes")), "errorcode", -1));
    // The other member's own chat comes back to it too.
    ASSERT_TRUE(waitCount(other->link(), zuva::S2C_CHAT, 2));
    // The chats were HTTP calls, whose pushes are queued before their replies, so pinging the
    // receiving link alone is enough to rule out a third chat.
    ASSERT_TRUE(pingedThrough({&other->link()}));
    const auto chats = ofType(other->link(), zuva::S2C_CHAT);
    ASSERT_EQ(2u, chats.size()) << "a refused call does nothing";
    EXPECT_EQ("other session", getString(chats[0].json, "message"));
    EXPECT_EQ("passes", getString(chats[1].json, "message"));
}

TEST_F(LocalServerCallFaults, ErrorcodeRuleByUserCarriesErrordataAndCoversTheJoin) {
    auto caller = connect(Transport::Tcp, "teacher-7");
    ASSERT_TRUE(caller);
    Json::Value rule(Json::objectValue);
    // The rule names a user, not a session, so it goes through admin() directly: fault() would add
    // a session_id.
    rule["user_id"] = "teacher-7";
    rule["mode"] = "errorcode";
    rule["errorcode"] = -50;
    // Appending to a null value makes it an array, which is the form the reply is checked for
    // below.
    rule["errordata"].append("127.0.0.2");
    rule["path"] = "room/user/add.do";
    ASSERT_EQ(0, getInt(admin("/admin/fault", rule), "errorcode", -1));
    const Json::Value reply = caller->join("room1");
    EXPECT_EQ(-50, getInt(reply, "errorcode"));
    ASSERT_TRUE(reply["errordata"].isArray());
    EXPECT_EQ("127.0.0.2", reply["errordata"][0].asString());
    // A second join gets the same answer, in contrast to the counted rule in the test above.
    EXPECT_EQ(-50, getInt(caller->join("room1"), "errorcode")) << "without a count the rule stays";

    Json::Value clear(Json::objectValue);
    clear["user_id"] = "teacher-7";
    clear["mode"] = "clear";
    // rules tells how many rules the clear took away. The join after it succeeds, so the two
    // refused joins had left nothing behind.
    EXPECT_EQ(1, getInt(admin("/admin/fault", clear), "rules"));
    EXPECT_EQ(0, getInt(caller->join("room1"), "errorcode", -1));
}

TEST_F(LocalServerCallFaults, NoReplyHoldsTheCallUntilCleared) {
    auto caller = member(Transport::Tcp, "c", "room1");
    ASSERT_TRUE(caller);
    Json::Value rule(Json::objectValue);
    rule["path"] = "room/chat/broadcast.do";
    ASSERT_EQ(0, getInt(fault(caller->sessionId(), "noreply", rule), "errorcode", -1));

    // Shortened so that the held call gives up soon; the timeout is put back once the rule is
    // cleared.
    caller->setCallTimeout(std::chrono::milliseconds(700));
    // Starts at -1, so the 0 expected below must have been written by the call.
    int status = -1;
    const auto started = std::chrono::steady_clock::now();
    const Json::Value reply = caller->call("room/chat/broadcast.do", chat("held"), &status);
    EXPECT_TRUE(reply.isNull());
    EXPECT_EQ(0, status) << "no answer reached the caller";
    // 50 ms under the timeout, to allow for timer differences. An early return would mean that the
    // call failed instead of being held.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(650));
    // Only the named path is held, and the same session is still answered elsewhere.
    EXPECT_EQ(0, getInt(caller->call("room/rpc/broadcast.do", chat("other path")), "errorcode", -1));

    EXPECT_EQ(1, getInt(fault(caller->sessionId(), "clear"), "rules"));
    caller->setCallTimeout(std::chrono::milliseconds(5000));
    EXPECT_EQ(0, getInt(caller->call("room/chat/broadcast.do", chat("answered")), "errorcode", -1));
}

// A late join has taken effect before its answer: the room hears of the member while the answer waits.
TEST_F(LocalServerCallFaults, LateAnswersTheCallAfterItTookEffect) {
    constexpr int kLateMs = 2000;
    auto teacher = member(Transport::Tcp, "t", "room1");
    auto student = connect(Transport::Tcp, "s");
    ASSERT_TRUE(teacher && student);
    Json::Value rule(Json::objectValue);
    rule["path"] = "room/user/add.do";
    rule["delay_ms"] = kLateMs;
    rule["count"] = 1;
    ASSERT_EQ(0, getInt(fault(student->sessionId(), "late", rule), "errorcode", -1));

    const auto started = std::chrono::steady_clock::now();
    // join blocks until the late answer arrives, so it runs on its own thread while this one
    // watches the teacher's link. If an assertion returns early, the destructor of joined waits
    // for that thread before student, which it uses, is destroyed.
    auto joined = std::async(std::launch::async, [&] { return student->join("room1"); });
    ASSERT_TRUE(waitCount(teacher->link(), zuva::S2C_USER_IN, 1));
    // A wait of zero only asks whether the answer is there yet. The teacher has already heard of
    // the student, so a timeout proves that the join took effect before its answer.
    EXPECT_EQ(std::future_status::timeout, joined.wait_for(std::chrono::seconds(0))) << "answered before its delay";
    EXPECT_EQ(0, getInt(joined.get(), "errorcode", -1));
    // The clock started before the call, so the measured time covers the whole delay and cannot
    // fall short of it.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(kLateMs));
    EXPECT_TRUE(serverLog.contains("fault: room/user/add.do of session " + student->sessionId() + " answered " +
                                   std::to_string(kLateMs) + " ms late"));
}

TEST_F(LocalServerCallFaults, GlobalRulesReachSelectAndProbe) {
    Json::Value rule(Json::objectValue);
    // The probe is called without a session, so neither a session nor a user could select it; all
    // makes the rule apply to it.
    rule["all"] = true;
    rule["mode"] = "errorcode";
    rule["errorcode"] = 3;
    rule["path"] = "assist/ok.do";
    rule["count"] = 1;
    ASSERT_EQ(0, getInt(admin("/admin/fault", rule), "errorcode", -1));
    EXPECT_EQ(3, getInt(httpGetJson("127.0.0.1", server->httpPort(), "/assist/ok.do"), "errorcode"));
    // The count of 1 was used up by the call before, so the same request now succeeds.
    EXPECT_EQ(0, getInt(httpGetJson("127.0.0.1", server->httpPort(), "/assist/ok.do"), "errorcode", -1));
}

TEST_F(LocalServerCallFaults, AdminRefusesWhatItCannotDo) {
    struct Case {
        const char* body;
        int status;
    };
    // The late cases differ in one point each: no path, a path that cannot be answered late, no
    // delay, and a delay that is too long. The last case is well formed but names no existing
    // session, so it gets status 200 with an errorcode.
    const std::vector<Case> cases = {
        {"not json", 400},
        {R"({"mode":"drop"})", 400},
        {R"({"session_id":"x","mode":"explode"})", 400},
        {R"({"session_id":"x","mode":"loss","percent":101})", 400},
        {R"({"session_id":"x","mode":"errorcode","count":-1})", 400},
        {R"({"session_id":"x","mode":"late","delay_ms":100})", 400},
        {R"({"session_id":"x","mode":"late","path":"assist/ok.do","delay_ms":100})", 400},
        {R"({"session_id":"x","mode":"late","path":"room/user/add.do"})", 400},
        {R"({"session_id":"x","mode":"late","path":"room/user/add.do","delay_ms":120001})", 400},
        {R"({"session_id":"nobody","mode":"drop"})", 200},
    };
    for (const Case& c : cases) {
        Json::Value body;
        // The post helper takes a JSON value and cannot send raw text. The body that does not
        // parse is therefore sent as a JSON string, which is valid JSON but no object.
        const bool json = zuva::json::parse(c.body, body);
        int status = 0;
        const Json::Value reply =
            json ? admin("/admin/fault", body, &status)
                 : httpPostJson("127.0.0.1", server->httpPort(), "/admin/fault", Json::Value("not json"), &status);
        EXPECT_EQ(c.status, status) << c.body;
        // Status 200 alone does not mean success, so the errorcode is checked in each case.
        EXPECT_NE(0, getInt(reply, "errorcode")) << c.body;
    }
}

}  // namespace
}  // namespace localserver
}  // namespace orvane
