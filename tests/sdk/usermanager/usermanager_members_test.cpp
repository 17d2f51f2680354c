/*
 * Drives a UserManager through member pushes, joins and HTTP calls, and checks its member list,
 * the events its listeners get and the requests it sends. A push changes the list before it
 * returns, so the list is read at once. Member events such as userIn arrive later from another
 * thread, so the tests wait on the journal for them, while the count events are read straight
 * after the push. Fetches and updates need a join first, and a scripted server reply must be in
 * place before the call that will receive it. An event that must not come is checked after a short
 * pause, since its absence cannot be waited for.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Sdk/v3/entity/api/userdisconnectbean.h"
#include "Sdk/v3/entity/api/useroutbean.h"
#include "Sdk/v3/entity/api/userupdatebean.h"
#include "Sdk/v3/manager/chatmanager.h"
#include "usermanagerfixture.h"

using namespace zvtest;
using zuva::User;
using zuva::UserManager;

namespace {

// Adds push helpers to the shared fixture. Each wraps its arguments in the JSON body that the
// matching bean parses, so the tests go in by the same entry points as server pushes.
class UserMembersTest : public UserManagerFixture {
protected:
    // Defined further down, since two tests run the same check with different timings.
    void expectWatchdogRecordsASessionLossWithoutJoin();
    // Keeps the list order, so a comparison with its result checks the position of the members as
    // well as who is there.
    std::vector<std::string> sessions() const {
        std::vector<std::string> ids;
        for (const User& user : users->getUserArr()) ids.push_back(user.getSession_id());
        return ids;
    }
    // The id is pasted into the JSON text unescaped, so it must hold no quote or backslash.
    void out(const std::string& sessionId) {
        users->onSecretUserOut(zuva::UserOutBean(R"({"session_id":")" + sessionId + "\"}"));
    }
    // The profile is itself JSON text carried as a string inside the body. Building the body
    // through Json::Value escapes its inner quotes, which plain pasting as in out() would not.
    void changed(const std::string& sessionId, const std::string& userExtend) {
        Json::Value body(Json::objectValue);
        body["session_id"] = sessionId;
        body["user_extend"] = userExtend;
        users->onSecretUserChanged(zuva::UserUpdateBean(zuva::json::write(body)));
    }
};

// Records the members fetched for it.
struct FetchListener : zuva::GetUserListener {
    // Takes the lock because the answer may be delivered on a worker thread while the test polls
    // all().
    void onGetUser(const User& user) override {
        std::lock_guard<std::mutex> lock(mutex);
        fetched.push_back(user);
    }
    // Returns a copy made under the lock, so the caller can go through it while more answers
    // arrive.
    std::vector<User> all() {
        std::lock_guard<std::mutex> lock(mutex);
        return fetched;
    }
    std::mutex mutex;
    std::vector<User> fetched;
};

}  // namespace

TEST_F(UserMembersTest, MemberEventsComeInOrderFromTheirOwnWorker) {
    users->onSecretUserIn(inBean("s1", "u1"));
    users->onSecretUserIn(inBean("s2", "u2"));
    changed("s1", R"({"user_id":"u1","user_nickname":"new"})");
    out("s2");
    users->onSecretUserDisconnect(zuva::UserDisconnectBean(R"({"session_id":"s1"})"));
    // The events come in the order of the pushes, so once the last one is here the whole journal
    // can be compared.
    ASSERT_TRUE(journal.waitCount("userDisconnect:s1", 1));
    // In a userChanged entry the session before ">" is from the previous record; the session and
    // nickname after it are from the new one.
    const std::vector<std::string> expected = {"userIn:s1", "userIn:s2", "userChanged:s1>s1:new", "userOut:s2",
                                               "userDisconnect:s1"};
    EXPECT_EQ(journal.all(), expected);
    // No member event may run on the pushing thread, which here is the test's own.
    for (std::thread::id thread : listener.memberThreads()) EXPECT_NE(thread, std::this_thread::get_id());
    EXPECT_TRUE(users->getUserArr().empty());
}

TEST_F(UserMembersTest, ASessionIdIsInTheListOnce) {
    users->onSecretUserIn(inBean("s1", "u1"));
    // The same session id with another user id: the first record wins and the second push is
    // dropped without an event.
    users->onSecretUserIn(inBean("s1", "other"));
    ASSERT_TRUE(journal.waitCount("userIn:s1", 1));
    // Gives a wrongly raised second userIn time to show up before the count is checked.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(journal.count("userIn:s1"), 1u);
    ASSERT_EQ(users->getUserArr().size(), 1u);
    EXPECT_EQ(users->getUser("s1").userId(), "u1");
}

TEST_F(UserMembersTest, HiddenMembersRaiseNoMemberEventsAndAreNotCounted) {
    setTotal(3);
    users->onSecretUserIn(inBean("h1", "hidden-1", UserManager::kHiddenRole));
    users->onSecretUserIn(inBean("h2", "hidden-2", UserManager::kHiddenRole));
    users->onSecretUserIn(inBean("s1", "u1"));
    ASSERT_TRUE(journal.waitCount("userIn:s1", 1));
    // 3 members, two hidden: 1 visible; then the count push itself.
    EXPECT_EQ(journal.starting("num:"), (std::vector<std::string>{"num:3", "num:2", "num:1"}));
    EXPECT_EQ(journal.starting("userIn:"), (std::vector<std::string>{"userIn:s1"}));
    EXPECT_TRUE(users->isExistUser("h1"));
    // A hidden member is known to isExistUser and is part of getUserArr, but getUser answers with
    // an empty record. Callers that need a hidden member must not rely on getUser.
    EXPECT_EQ(users->getUser("h1").getSession_id(), "");
    EXPECT_EQ(users->getUser("s1").getSession_id(), "s1");
    EXPECT_EQ(users->getUserArr().size(), 3u);

    setTotal(2);  // two hidden of two: no one visible, the total is shown
    EXPECT_EQ(journal.starting("num:").back(), "num:2");

    // One hidden member is left of a total of 2, so 2 - 1 = 1 is shown. The total itself is not
    // lowered by the push.
    out("h1");
    EXPECT_EQ(journal.starting("num:").back(), "num:1");
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(journal.starting("userOut:").empty());
}

TEST_F(UserMembersTest, CountTable) {
    struct Case {
        int64_t total;
        int hidden;
        std::string shown;
    };
    // The number shown is total minus hidden as long as that is above zero, otherwise the total: 3
    // - 2 gives 1, 2 - 2 falls back to 2, and 0 - 1 falls back to 0. The last row does not fit in
    // 32 bits, so it fails if the count is narrowed on its way.
    for (const Case& c : {Case{3, 2, "num:1"}, Case{2, 2, "num:2"}, Case{5, 0, "num:5"}, Case{0, 1, "num:0"},
                          Case{5000000000LL, 0, "num:5000000000"}}) {
        // Clears the members of the row before. If the two hidden ones of the second row stayed,
        // the third would show 5 - 2 = 3 instead of 5.
        users->disConnect();
        for (int i = 0; i < c.hidden; ++i) {
            users->onSecretUserIn(
                inBean("h" + std::to_string(i), "hidden-" + std::to_string(i), UserManager::kHiddenRole));
        }
        setTotal(c.total);
        EXPECT_EQ(journal.starting("num:").back(), c.shown) << c.total << "/" << c.hidden;
    }
}

TEST_F(UserMembersTest, AnUpdateMovesTheMemberToTheEnd) {
    users->onSecretUserIn(inBean("s1", "u1"));
    users->onSecretUserIn(inBean("s2", "u2"));
    changed("s1", R"({"user_id":"u1","role":3})");
    // The changed record is taken out and appended, so s1, s2 becomes s2, s1. Code that holds a
    // position in the list must not expect it to survive an update.
    EXPECT_EQ(sessions(), (std::vector<std::string>{"s2", "s1"}));
    const User updated = users->getUser("s1");
    EXPECT_EQ(updated.role(), 3);
    // The new record is built from the update alone and not merged with the old one: what the push
    // leaves out, here the room id and the session extend, ends up empty.
    EXPECT_EQ(updated.getRoom_sdk_id(), "");
    EXPECT_EQ(updated.getSession_extend(), "");
    ASSERT_TRUE(waitFor([&] { return journal.starting("userChanged:").size() == 1; }));
}

TEST_F(UserMembersTest, AnUpdateOfAnUnknownSessionReportsAnEmptyPreviousRecord) {
    users->onSecretUserIn(inBean("s1", "u1"));
    changed("s9", R"({"user_id":"u9","user_nickname":"nine"})");
    ASSERT_TRUE(waitFor([&] { return journal.starting("userChanged:").size() == 1; }));
    // Nothing stands before ">" because there was no earlier record. The event is still raised,
    // but the unknown session is not added to the list.
    EXPECT_EQ(journal.starting("userChanged:")[0], "userChanged:>s9:nine");
    EXPECT_EQ(sessions(), (std::vector<std::string>{"s1"}));
}

TEST_F(UserMembersTest, OwnUpdateIsKeptForTheNextJoin) {
    joinWith(joinReply({member(kSelfSession, "me")}));
    // The manager keeps its own user apart from the list, so it is handed over before the update
    // arrives.
    users->setMySelfUser(users->getUser(kSelfSession));
    changed(kSelfSession, R"({"user_id":"me","user_nickname":"renamed"})");
    // An update of the own session also rewrites the stored login profile and the own user. The
    // profile is parsed before the check, so the order of its keys does not matter.
    EXPECT_EQ(parseJson(users->getLoginUserExtend())["user_nickname"].asString(), "renamed");
    EXPECT_EQ(users->getSelfUser().userNickName(), "renamed");
}

TEST_F(UserMembersTest, AMemberWithoutProfileLeavesBySessionId) {
    // Carries no user_extend, so the member has no user id and can be matched by its session id
    // alone.
    users->onSecretUserIn(zuva::UserInBean(R"({"session_id":"bare","room_sdk_id":"room-1"})"));
    users->onSecretUserIn(inBean("s1", "u1"));
    out("bare");
    EXPECT_EQ(sessions(), (std::vector<std::string>{"s1"}));
    ASSERT_TRUE(journal.waitCount("userOut:bare", 1));
    // Neither an unknown session nor a disconnect without a session id may raise an event, so the
    // one userOut counted below is still that of "bare".
    out("nobody");
    users->onSecretUserDisconnect(zuva::UserDisconnectBean("{}"));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(journal.starting("userOut:").size(), 1u);
    EXPECT_TRUE(journal.starting("userDisconnect:").empty());
}

TEST_F(UserMembersTest, TheOwnSessionLeavingClearsTheOwnSessionId) {
    User self;
    self.setUserId("me");
    users->setMySelfUser(self);
    // The user was handed over without a session id; setMySelfUser filled in the manager's own.
    EXPECT_EQ(users->getSelfUser().getSession_id(), kSelfSession);
    users->onSecretUserIn(inBean(kSelfSession, "me"));
    out(kSelfSession);
    // Only the session id is wiped. The user id stays, so the manager still knows who the user is
    // after the session is gone.
    EXPECT_EQ(users->getSelfUser().getSession_id(), "");
    EXPECT_EQ(users->getSelfUser().userId(), "me");
}

TEST_F(UserMembersTest, GetUsersFetchesOnlyWhenTheListIsShort) {
    users->getUsers(&receipt);
    // This refusal is reported inside the call, so the receipt is read without waiting.
    EXPECT_EQ(receipt.errors, 1);  // not in a room
    joinWith(joinReply({member("s1", "u1"), member("s2", "u2")}));
    setTotal(2);

    CountingReceipt complete;
    users->getUsers(&complete);
    // Two members listed and a total of 2: the list is complete, so success is reported at once
    // and no request is sent.
    EXPECT_EQ(complete.successes, 1);
    EXPECT_EQ(service.countOf(kSelectPath), 0u);

    // With a total of 3 against two listed members the list is short, which is what makes the next
    // getUsers ask the server.
    setTotal(3);
    service.reply(kSelectPath, zuva::json::write(
                                   parseJson(joinReply({member("s1", "u1"), member("s2", "u2"), member("s3", "u3")}))));
    CountingReceipt fetched;
    users->getUsers(&fetched);
    ASSERT_TRUE(fetched.waitOutcome());
    EXPECT_EQ(fetched.successes, 1);
    const std::vector<RoomService::Call> calls = service.callsTo(kSelectPath);
    ASSERT_EQ(calls.size(), 1u);
    // An empty session_id in the request asks for the whole list, while getNetUser sends the id of
    // one member.
    EXPECT_EQ(calls[0].raw, std::string(R"({"session_id":"","session_token":")") + kToken + "\"}");
    // The reply repeats s1 and s2. They keep their places and raise no second userIn; only s3 is
    // appended and announced.
    EXPECT_EQ(sessions(), (std::vector<std::string>{"s1", "s2", "s3"}));
    ASSERT_TRUE(journal.waitCount("userIn:s3", 1));
    EXPECT_EQ(journal.count("userIn:s1"), 1u);

    service.reply(kSelectPath, R"({"errorcode":9})");
    // Three members are listed by now, so the total must go up again or the call would succeed
    // without reaching the refusing reply.
    setTotal(4);
    CountingReceipt refused;
    users->getUsers(&refused);
    ASSERT_TRUE(refused.waitOutcome());
    // On a refusal the receipt gets the server's reply text as it came, and the failure is also
    // passed to the connection check and recorded as an event.
    EXPECT_EQ(refused.errorTexts(), (std::vector<std::string>{R"({"errorcode":9})"}));
    EXPECT_EQ(connect.checkHttpCalls().size(), 1u);
    EXPECT_TRUE(service.waitEvents(UserManager::kSelectEvent, 1));
}

TEST_F(UserMembersTest, GetNetUserReadsTheMemberAtTheTopOfTheReply) {
    FetchListener fetch;
    users->addGetListener(&fetch);
    users->getNetUser("s7");
    std::this_thread::sleep_for(50ms);
    // Without a room the call ends silently: it takes no receipt, so the missing request is the
    // visible sign.
    EXPECT_EQ(service.countOf(kSelectPath), 0u);  // not in a room

    joinWith(joinReply({}));
    Json::Value one = member("s7", "u7");
    // The member's fields and the errorcode share one level of the reply; there is no list around
    // the member.
    one["errorcode"] = 0;
    service.reply(kSelectPath, zuva::json::write(one));
    users->getNetUser("s7");
    ASSERT_TRUE(waitFor([&] { return fetch.all().size() == 1; }));
    EXPECT_EQ(fetch.all()[0].userId(), "u7");
    EXPECT_EQ(fetch.all()[0].getRoom_sdk_id(), "room-1");
    const std::vector<RoomService::Call> calls = service.callsTo(kSelectPath);
    EXPECT_EQ(calls[0].raw, std::string(R"({"session_id":"s7","session_token":")") + kToken + "\"}");
    // A fetched member is not just handed to the get listeners: it joins the list and is announced
    // as a userIn.
    EXPECT_TRUE(users->isExistUser("s7"));
    ASSERT_TRUE(journal.waitCount("userIn:s7", 1));

    // Asked again for a known member: fetched and told again, but not added twice.
    users->getNetUser("s7");
    ASSERT_TRUE(waitFor([&] { return fetch.all().size() == 2; }));
    EXPECT_EQ(users->getUserArr().size(), 1u);

    users->getNetUser("");
    // An empty session id sends nothing, so the count stays at the two earlier fetches.
    EXPECT_EQ(service.countOf(kSelectPath), 2u);
    // The manager was given a pointer to this local object, so it is taken out before the object
    // goes out of scope.
    users->removeGetListener(&fetch);
}

// Chats hanging on a server that does not answer hold up only the chat manager's own queue: the
// member fetch that parked chats and remote calls wait for still goes out at once.
TEST_F(UserMembersTest, HungChatsDoNotHoldUpAMemberFetch) {
    FetchListener fetch;
    users->addGetListener(&fetch);
    joinWith(joinReply({}));
    std::atomic<bool> release{false};
    service.on("room/chat/broadcast.do", [&](const RoomService::Call&) {
        // Holds the reply until the test lets go. The 20 second limit keeps a failed test from
        // blocking the server for good.
        waitFor([&] { return release.load(); }, milliseconds(20000));
        return RoomService::Reply{200, R"({"errorcode":0})"};
    });
    Json::Value one = member("s7", "u7");
    one["errorcode"] = 0;
    service.reply(kSelectPath, zuva::json::write(one));
    {
        zuva::ChatManager chat;
        CountingReceipt hung[4];
        for (CountingReceipt& receipt : hung) chat.sendBroadcastChat("hello", &receipt);
        // Makes sure a chat is really stuck in the server before the member is fetched; otherwise
        // the fetch could win merely by being early.
        ASSERT_TRUE(service.waitCalls("room/chat/broadcast.do", 1));
        users->getNetUser("s7");
        // Three seconds is far below the 20 seconds a chat may hang, so a fetch queued behind the
        // chats would miss it.
        EXPECT_TRUE(waitFor([&] { return fetch.all().size() == 1; }, milliseconds(3000)));
        release = true;
        // The chat manager has pointers to these receipts, so each must get its outcome before the
        // block ends and destroys them.
        for (CountingReceipt& receipt : hung) EXPECT_TRUE(receipt.waitOutcome());
    }
    users->removeGetListener(&fetch);
}

TEST_F(UserMembersTest, GetNetUserDropsHiddenAndRefusedMembers) {
    FetchListener fetch;
    users->addGetListener(&fetch);
    joinWith(joinReply({}));
    service.reply(kSelectPath, zuva::json::write(member("h1", "hidden", UserManager::kHiddenRole)));
    users->getNetUser("h1");
    // The first request must have reached the server before the reply is swapped, or h1 could be
    // answered with the refusal meant for s2.
    ASSERT_TRUE(service.waitCalls(kSelectPath, 1));
    service.reply(kSelectPath, R"({"errorcode":3})");
    users->getNetUser("s2");
    ASSERT_TRUE(service.waitEvents(UserManager::kSelectEvent, 1));
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(fetch.all().empty());
    EXPECT_FALSE(users->isExistUser("h1"));
    // Two fetches but one connection check: the refusal triggers it, while a hidden member is
    // dropped without counting as a failure.
    EXPECT_EQ(connect.checkHttpCalls().size(), 1u);
    users->removeGetListener(&fetch);
}

TEST_F(UserMembersTest, UpdateSendsTheProfileAndLeavesTheListToThePush) {
    users->update("{}", kSelfSession, &receipt);
    EXPECT_EQ(receipt.errors, 1);  // not in a room
    joinWith(joinReply({member(kSelfSession, "me")}));
    CountingReceipt noSession;
    users->update("{}", "", &noSession);
    // A missing session id is refused inside the call, even in a room.
    EXPECT_EQ(noSession.errors, 1);

    CountingReceipt updated;
    users->update(R"({"user_id":"me","role":1})", kSelfSession, &updated);
    ASSERT_TRUE(updated.waitOutcome());
    EXPECT_EQ(updated.successes, 1);
    const std::vector<RoomService::Call> calls = service.callsTo(kUpdatePath);
    ASSERT_EQ(calls.size(), 1u);
    // The profile travels as a string, unchanged, and not as a nested object.
    EXPECT_EQ(calls[0].body["user_extend"].asString(), R"({"user_id":"me","role":1})");
    EXPECT_EQ(calls[0].body["session_id"].asString(), kSelfSession);
    EXPECT_EQ(calls[0].body["session_token"].asString(), kToken);
    // Role 1 was sent and accepted, yet the list still says 2. The record changes when the
    // server's own push arrives, not on the reply.
    EXPECT_EQ(users->getUser(kSelfSession).role(), 2);

    service.reply(kUpdatePath, R"({"errorcode":4})");
    CountingReceipt refused;
    users->update("{}", kSelfSession, &refused);
    ASSERT_TRUE(refused.waitOutcome());
    EXPECT_EQ(refused.errors, 1);
    EXPECT_TRUE(service.waitEvents(UserManager::kUpdateEvent, 1));
}

TEST_F(UserMembersTest, LosingTheSessionEmptiesTheListAndRejoinsWithinTheWatchdog) {
    joinWith(joinReply({member("s1", "u1"), member("s2", "u2")}));
    setTotal(5);
    users->onSecretSelfDisconnect();
    EXPECT_TRUE(users->getUserArr().empty());
    EXPECT_FALSE(users->isLogin());
    // isLogin turns false with the loss, while isLogined still remembers the earlier join.
    EXPECT_TRUE(users->isLogined());
    users->updateNums();
    // The total of 5 set before the loss no longer counts.
    EXPECT_EQ(journal.starting("num:").back(), "num:0");
    EXPECT_EQ(journal.count("selfDisconnect"), 1u);

    users->onSecretSelfConnect();
    EXPECT_EQ(journal.count("selfConnect"), 1u);
    users->reLogin();
    // The first loginEnd came from joinWith, the second from the rejoin.
    ASSERT_TRUE(journal.waitCount("loginEnd", 2));
    EXPECT_TRUE(users->isLogin());
    // The watchdog was stopped by the join: no event once its time has passed.
    std::this_thread::sleep_for(std::chrono::milliseconds(userTimings.rejoinWatchdogMs + 500));
    EXPECT_TRUE(service.events(UserManager::kRejoinWatchdogEvent).empty());
}

void UserMembersTest::expectWatchdogRecordsASessionLossWithoutJoin() {
    joinWith(joinReply({}));
    // Taken before the loss, so the measured time covers the whole wait.
    const Clock::time_point lost = Clock::now();
    users->onSecretSelfDisconnect();
    users->onSecretSelfDisconnect();  // a second loss keeps the first deadline
    ASSERT_TRUE(service.waitEvents(UserManager::kRejoinWatchdogEvent, 1,
                                   std::chrono::milliseconds(userTimings.rejoinWatchdogMs + 2000)));
    EXPECT_GE(msBetween(lost, Clock::now()), userTimings.rejoinWatchdogMs - 50);
    // Two losses were reported, but a watchdog that is already running is not doubled, so one
    // event is recorded.
    EXPECT_EQ(service.events(UserManager::kRejoinWatchdogEvent).size(), 1u);
    EXPECT_EQ(service.events(UserManager::kRejoinWatchdogEvent)[0]["msg"].asString(), "");
}

TEST_F(UserMembersTest, WatchdogRecordsASessionLossWithoutJoin) { expectWatchdogRecordsASessionLossWithoutJoin(); }

TEST_F(UserMembersTest, WatchdogRecordsASessionLossFiveSecondsLaterRealtime) {
    // Replaces the manager with one using the default timings. This comes before the helper joins,
    // because the join belongs to the manager it was made on.
    remakeUsers(UserManager::Timings());
    expectWatchdogRecordsASessionLossWithoutJoin();
}

TEST_F(UserMembersTest, TransportRestartEmptiesTheListSilently) {
    users->onSecretUserIn(inBean("s1", "u1"));
    ASSERT_TRUE(journal.waitCount("userIn:s1", 1));
    users->onReconnect();
    EXPECT_TRUE(users->getUserArr().empty());
    std::this_thread::sleep_for(50ms);
    // The members are dropped without a userOut each, so listeners cannot rely on one for every
    // userIn.
    EXPECT_TRUE(journal.starting("userOut:").empty());
}

TEST_F(UserMembersTest, ListenersMayCallTheManagerFromTheirEvents) {
    // A listener that reads the manager and adds a listener from inside its callbacks.
    struct Reentrant : zuva::UserListener {
        explicit Reentrant(zuva::UserManager& users) : users(users) {}
        // Adds the list size, so seen rises above zero only if the new member is already in the
        // list when its event is told.
        void onUserIn(const User&) override { seen += static_cast<int>(users.getUserArr().size()); }
        void onUserNumChanged(const zuva::Num&) override {
            users.isLogin();
            // Changes the listener set while it is being notified. A manager that walks its live
            // set, or holds a plain mutex during callbacks, would break or hang here.
            users.addListener(&extra);
        }
        zuva::UserManager& users;
        zuva::UserListener extra;
        std::atomic<int> seen{0};
    } reentrant(*users);
    users->addListener(&reentrant);
    users->onSecretUserIn(inBean("s1", "u1"));
    setTotal(1);
    ASSERT_TRUE(waitFor([&] { return reentrant.seen > 0; }));
    // This one goes first: while registered, its count callback could add extra again after extra
    // was removed.
    users->removeListener(&reentrant);
    users->removeListener(&reentrant.extra);
}

TEST_F(UserMembersTest, PushesFromSeveralThreads) {
    // The dispatcher, the HTTP workers and the client all touch the list at once.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            while (!go) std::this_thread::yield();
            for (int i = 0; i < 50; ++i) {
                const std::string id = "t" + std::to_string(t) + "-" + std::to_string(i);
                users->onSecretUserIn(inBean(id, "u" + id, i % 7 == 0 ? UserManager::kHiddenRole : 2));
                // The results are ignored; the reads are there to run against the writes of the
                // other threads.
                users->getUser(id);
                users->getUserArr();
                if (i % 2) out(id);
            }
        });
    }
    go = true;
    for (std::thread& thread : threads) thread.join();
    // Each thread removes its 25 odd ids and leaves 25 even ones, so 4 * 25 = 100. Hidden members
    // are included, as getUserArr lists them too.
    EXPECT_EQ(users->getUserArr().size(), 100u);
}
