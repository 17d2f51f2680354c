// The facade singleton against stand-in managers: each operation reaches its manager with the
// arguments in the manager's order, listener registration, log-in and the log-in receipt.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Sdk/loginroom.h"
#include "Sdk/utils/zuvalog.h"
#include "Sdk/zvsignalsdk.h"
#include "facade_fakes.h"

using namespace facadetest;
using zuva::ZvSignalSdk;

namespace {

// The facade under test is one process-wide object, so what it remembers can outlive a test, while
// the fakes and the receipt are made anew with each fixture. A test must therefore set the state
// it relies on instead of assuming an untouched facade.
class FacadeForwardingTest : public ::testing::Test {
protected:
    void SetUp() override { zuva::ZuvaLog::getInstance()->setIsTest(true); }

    ZvSignalSdk& sdk = *ZvSignalSdk::getInstance();
    InstalledFakes fakes;
    CountingReceipt receipt;
};

// One row of the forwarding table: the call to make on the facade and the exact journal line it
// must leave. In that line R marks the place of a receipt that was handed over.
struct Forwarding {
    const char* name;
    std::function<void(ZvSignalSdk&, zuva::ReceiptListener*)> call;
    std::string expected;
};

// One object stands in for eight listener kinds, so a single variable can be registered with every
// manager. Each add or remove call converts the pointer to the matching base, which gives the same
// address both times and so lets a manager find the entry again.
class NoopListeners : public zuva::UserListener,
                      public zuva::ConnectListener,
                      public zuva::RpcListener,
                      public zuva::PkgListener,
                      public zuva::StreamListener,
                      public zuva::StatusListener,
                      public zuva::ChatListener,
                      public zuva::LogListener {
public:
    void onStatusAdded(const zuva::Status&) override {}
    void onStatusChanged(const zuva::Status&, const zuva::Status&) override {}
    void onStatusDeleted(const zuva::Status&) override {}
    void onChatReceive(const zuva::Chat&) override {}
    void onLogRecv(const zuva::Log&) override {}
};

}  // namespace

// Adding an operation means adding a row. The expected text follows the manager's parameter order,
// not the facade's: sendUnicastRpc("m", 5, "s1", 100, r) has to show up as m|5|100|s1|R. A swap of
// two arguments of the same type would still compile, and only this text reveals it.
TEST_F(FacadeForwardingTest, EachOperationReachesItsManagerInTheManagersArgumentOrder) {
    // The update row copies this user into its lambda and also builds its expected text from it.
    // The session id must travel as an argument of its own after the JSON, hence the separate
    // sess-b.
    zuva::User member;
    member.setSession_id("sess-b");
    member.setUserId("bob");
    // The two sendBroadcastRpc rows pick different overloads, told apart by the second argument
    // being a number or a text. Leaving the room goes to the user manager's logout, while both
    // disconnect and logout of the facade end in the connect manager's disconnect.
    const std::vector<Forwarding> table = {
        {"broadcast rpc", [](ZvSignalSdk& s, auto* r) { s.sendBroadcastRpc("m", 101, 30, r); },
         "rpc.sendBroadcastRpc(m|101|30|R)"},
        {"snapshot rpc", [](ZvSignalSdk& s, auto* r) { s.sendBroadcastRpc("m", "doc-1", 103, 0, r); },
         "rpc.sendBroadcastRpc(m|doc-1|103|0|R)"},
        {"remove snapshot", [](ZvSignalSdk& s, auto* r) { s.removeSnapshot("doc-1", r); },
         "rpc.removeSnapshot(doc-1|R)"},
        {"tcp broadcast rpc", [](ZvSignalSdk& s, auto* r) { s.sendTcpBroadcastRpc("m", 7, 40, r); },
         "rpc.sendTcpBroadcastRpc(m|7|40|R)"},
        // Receiver and delay change places on the way.
        {"unicast rpc", [](ZvSignalSdk& s, auto* r) { s.sendUnicastRpc("m", 5, "s1", 100, r); },
         "rpc.sendUnicastRpc(m|5|100|s1|R)"},
        {"session unicast rpc", [](ZvSignalSdk& s, auto* r) { s.sendUnicastSessionRpc("m", 6, "s2", 200, r); },
         "rpc.sendUnicastSessionRpc(m|6|200|s2|R)"},
        {"tcp unicast rpc", [](ZvSignalSdk& s, auto* r) { s.sendTcpUnicastRpc("m", 8, "s3", 300, r); },
         "rpc.sendTcpUnicastRpc(m|8|300|s3|R)"},
        {"broadcast chat", [](ZvSignalSdk& s, auto* r) { s.sendBroadcastChat("hello", r); },
         "chat.sendBroadcastChat(hello|R)"},
        {"unicast chat", [](ZvSignalSdk& s, auto* r) { s.sendUnicastChat("psst", "s9", r); },
         "chat.sendUnicastChat(psst|s9|R)"},
        {"broadcast pkg", [](ZvSignalSdk& s, auto* r) { s.sendBroadcastPkg("p", 11, r); },
         "pkg.sendBroadcastPkg(p|11|R)"},
        {"tcp broadcast pkg", [](ZvSignalSdk& s, auto* r) { s.sendTcpBroadcastPkg("p", 12, r); },
         "pkg.sendTcpBroadcastPkg(p|12|R)"},
        {"unicast pkg", [](ZvSignalSdk& s, auto* r) { s.sendUnicastPkg("p", 13, "s4", r); },
         "pkg.sendUnicastPkg(p|13|s4|R)"},
        {"status", [](ZvSignalSdk& s, auto* r) { s.sendStatus("hand", "{\"up\":1}", r); },
         "status.pushStatus(hand|{\"up\":1}|R)"},
        {"stop status", [](ZvSignalSdk& s, auto* r) { s.stopStatus("st-1", r); }, "status.deleteStatus(st-1|R)"},
        {"get users", [](ZvSignalSdk& s, auto* r) { s.getUsers(r); }, "user.getUsers(R)"},
        {"update user", [member](ZvSignalSdk& s, auto* r) { s.updateUser(member, r); },
         "user.update(" + member.getUserExtendJson() + "|sess-b|R)"},
        {"leave room", [](ZvSignalSdk& s, auto* r) { s.leaveRoom(r); }, "user.logout(R)"},
        {"reconnect", [](ZvSignalSdk& s, auto*) { s.reconnectTcp(); }, "connect.reconnectTcp()"},
        {"network down", [](ZvSignalSdk& s, auto*) { s.setNetworkIsConnected(false); },
         "connect.setNetworkIsConnect(0)"},
        {"disconnect", [](ZvSignalSdk& s, auto*) { s.disconnect(); }, "connect.disconnect()"},
        {"logout", [](ZvSignalSdk& s, auto*) { s.logout(); }, "connect.disconnect()"},
        {"member lookup",
         [](ZvSignalSdk& s, auto*) { EXPECT_EQ(s.getUserBySessionId("sess-x").getSession_id(), "sess-x"); },
         "user.getUser(sess-x)"},
    };
    for (const Forwarding& entry : table) {
        SCOPED_TRACE(entry.name);
        // The journal is shared by all rows, so it has to be emptied before each call. The
        // comparison below is against a list of exactly one line, which means a second, unwanted
        // manager call fails the row too.
        fakes.journal.clear();
        entry.call(sdk, &receipt);
        EXPECT_EQ(fakes.journal.all(), std::vector<std::string>{entry.expected});
    }
    // The facade itself answers none of them.
    EXPECT_TRUE(receipt.outcomes().empty());
}

TEST_F(FacadeForwardingTest, QueriesAnswerFromTheManagers) {
    // The fakes are changed directly, without going through the facade. The answers below must
    // follow these values, which shows that the facade asks its managers at the time of the call.
    fakes.connect.connected = true;
    EXPECT_TRUE(sdk.isLogin());
    EXPECT_EQ(sdk.getSelfSessionId(), "sess-self");
    EXPECT_TRUE(sdk.isJoinedRoom());
    // ASSERT ends the test on a wrong size, because front() on an empty vector in the next check
    // would be undefined.
    ASSERT_EQ(sdk.getUserList().size(), 1u);
    EXPECT_EQ(sdk.getUserList().front().getSession_id(), "sess-other");
    fakes.users.self.setUserId("me");
    EXPECT_EQ(sdk.getSelfUser().userId(), "me");
}

// Null pointers go first, while nothing is registered, so any journal line or counted listener at
// that point can only come from a null one.
TEST_F(FacadeForwardingTest, ListenersReachTheirManagersAndNullOnesChangeNothing) {
    NoopListeners listener;
    sdk.addChatListener(nullptr);
    sdk.removeChatListener(nullptr);
    sdk.addUserListener(nullptr);
    sdk.addConnectListener(nullptr);
    sdk.addRpcListener(nullptr);
    sdk.addPkgListener(nullptr);
    sdk.addStreamListener(nullptr);
    sdk.addStatusListener(nullptr);
    sdk.addLogListener(nullptr);
    sdk.removeLogListener(nullptr);
    EXPECT_TRUE(fakes.journal.all().empty());
    // Log listeners leave no line in the journal, so they are checked through the count held by
    // the fake log instead.
    EXPECT_EQ(fakes.logs.listenerCount(), 0u);

    sdk.addUserListener(&listener);
    sdk.addConnectListener(&listener);
    sdk.addRpcListener(&listener);
    sdk.addPkgListener(&listener);
    sdk.addStreamListener(&listener);
    sdk.addStatusListener(&listener);
    sdk.addChatListener(&listener);
    sdk.addLogListener(&listener);
    EXPECT_EQ(fakes.logs.listenerCount(), 1u);
    sdk.removeUserListener(&listener);
    sdk.removeConnectListener(&listener);
    sdk.removeRpcListener(&listener);
    sdk.removePkgListener(&listener);
    sdk.removeStreamListener(&listener);
    sdk.removeStatusListener(&listener);
    sdk.removeChatListener(&listener);
    sdk.removeLogListener(&listener);
    EXPECT_EQ(fakes.logs.listenerCount(), 0u);
    // Seven managers give fourteen lines, in the order of the calls above. The log listener's add
    // and remove are missing here on purpose, since the counts before and after cover them.
    EXPECT_EQ(fakes.journal.all(),
              (std::vector<std::string>{"user.addListener()", "connect.addListener()", "rpc.addListener()",
                                        "pkg.addListener()", "stream.addListener()", "status.addListener()",
                                        "chat.addListener()", "user.removeListener()", "connect.removeListener()",
                                        "rpc.removeListener()", "pkg.removeListener()", "stream.removeListener()",
                                        "status.removeListener()", "chat.removeListener()"}));
}

TEST_F(FacadeForwardingTest, LoginDropsAConnectedSessionBeforeConnectingWithTheNewUser) {
    // With this off, the fake keeps the receipt instead of answering inside connect, and the test
    // decides later when and how the attempt ends.
    fakes.connect.answerAtOnce = false;
    fakes.connect.connected = true;
    sdk.login("alice", &receipt);
    EXPECT_EQ(fakes.journal.all(), (std::vector<std::string>{"connect.disconnect()", "connect.connect(alice||R)"}));
    EXPECT_EQ(sdk.getUserId(), "alice");

    fakes.journal.clear();
    fakes.connect.lastReceipt->onSuccess();  // the connect manager's one report
    // No disconnect may appear for this second log-in. The caller passes no receipt, yet the
    // journal still shows R, because the connect manager gets the facade's own receipt and not the
    // caller's pointer.
    sdk.login("bob", nullptr);
    EXPECT_EQ(fakes.journal.all(), std::vector<std::string>{"connect.connect(bob||R)"});
    EXPECT_EQ(sdk.getUserId(), "bob");
    fakes.connect.lastReceipt->onError();  // with no caller receipt nobody hears it
    // The single entry is alice's success. Bob's error must neither crash nor land in the receipt
    // of the earlier log-in.
    EXPECT_EQ(receipt.outcomes(), std::vector<std::string>{"success"});
}

TEST_F(FacadeForwardingTest, LoginReceiptPassesEachOutcomeOnOnce) {
    struct Case {
        // The report goes through the base interface, as a manager would make it. The two forms of
        // onError stay distinct: without a text the caller hears "error", with one
        // "error:refused".
        std::function<void(zuva::ReceiptListener*)> report;
        std::string heard;
    };
    const std::vector<Case> cases = {
        {[](zuva::ReceiptListener* r) { r->onSuccess(); }, "success"},
        {[](zuva::ReceiptListener* r) { r->onError(); }, "error"},
        {[](zuva::ReceiptListener* r) { r->onError("refused"); }, "error:refused"},
    };
    for (const Case& c : cases) {
        // A new caller for each case keeps earlier outcomes out of the comparison, so one entry
        // proves that the report was passed on exactly once.
        CountingReceipt caller;
        zuva::LoginRoom* login = zuva::LoginRoom::create(&caller);
        c.report(login);  // frees itself: a second report would be a use after free
        EXPECT_EQ(caller.outcomes(), std::vector<std::string>{c.heard});
    }
    // Without a caller the report has nowhere to go and must still work. It also lets the object
    // free itself, so the test leaves nothing allocated.
    zuva::LoginRoom::create(nullptr)->onSuccess();
}

TEST_F(FacadeForwardingTest, OperationsBeforeStartUpAnswerTheirReceiptWithAnError) {
    // From here on the facade has no managers, but the fixture's fakes object still exists, so its
    // journal can be read at the end to show that nothing reached it.
    InstalledFakes::uninstall();
    sdk.sendBroadcastChat("hello", &receipt);
    sdk.login("alice", &receipt);
    // The stream id is well formed and an empty text is accepted for RTMP, so the error can only
    // be about the missing start-up and not about the arguments.
    sdk.startRtmp("1_2", "", &receipt);
    sdk.addChatListener(nullptr);
    sdk.disconnect();
    EXPECT_FALSE(sdk.isLogin());
    EXPECT_FALSE(sdk.isJoinedRoom());
    EXPECT_TRUE(sdk.getUserList().empty());
    // Three calls were given the receipt and each must answer it once. The count also keeps the
    // loop below from passing on an empty list.
    EXPECT_EQ(receipt.outcomes().size(), 3u);
    for (const std::string& outcome : receipt.outcomes())
        EXPECT_NE(outcome.find("call initSdk first"), std::string::npos);
    EXPECT_TRUE(fakes.journal.all().empty());
}
