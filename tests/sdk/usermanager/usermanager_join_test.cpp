/*
 * Drives UserManager through joining and leaving a room, against a local HTTP service with
 * scripted answers and a connection whose state the tests set. A test usually scripts the answer,
 * calls login or logout, waits for a journal entry, a receipt or an uploaded event, and then
 * compares what was sent and reported. The waits are needed because answers are handled on other
 * threads. Two states are told apart throughout: isLogined() says that a room is wanted, isLogin()
 * that the member is in it. A receipt hears one outcome for its join, however often that join is
 * retried.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "usermanagerfixture.h"

using namespace zvtest;
using zuva::UserManager;

namespace {

// Adds what is needed to compare the whole course of a join as one list, with the receipt's
// outcome placed among the listener's events.
class UserJoinTest : public UserManagerFixture {
protected:
    // The journal entries other than member events, which come from their own worker.
    std::vector<std::string> joinSteps() const {
        std::vector<std::string> steps;
        for (const std::string& entry : journal.all()) {
            // rfind with position 0 can match at the start alone, so this is a prefix test. Member
            // events may fall between any two steps and would make an exact comparison of the list
            // unstable.
            if (entry.rfind("userIn:", 0) != 0 && entry.rfind("num:", 0) != 0) steps.push_back(entry);
        }
        return steps;
    }

    // A receipt that writes its outcome into the journal, to place it among the events.
    struct JournalReceipt : zuva::ReceiptListener {
        // In the initialiser the outer name is the member and the inner one the parameter. The
        // receipt keeps a reference, so the journal has to outlive it.
        explicit JournalReceipt(Journal& journal) : journal(journal) {}
        void onSuccess() override { journal.add("receipt:success"); }
        void onError() override { journal.add("receipt:error"); }
        Journal& journal;
    };
};

}  // namespace

TEST_F(UserJoinTest, SuccessfulJoinHandsOutTheReplyInOrder) {
    Json::Value reply = parseJson(joinReply({member("s1", "u1"), member("s2", "u2")}));
    Json::Value stream1 = parseJson(R"({"tag":"stream","status_id":"st-a","session_id":"s1"})");
    // The text is JSON within JSON: user_extend is a string inside status_extend, hence its
    // escaped quotes.
    stream1["status_extend"] =
        R"({"room_sdk_id":"room-1","session_id":"s1","user_extend":"{\"user_id\":\"u1\",\"role\":2}","stream_info":"{}"})";
    // The copy has the same owner and role as the first stream, so the two are expected to stay in
    // the reply's order, st-a before st-b.
    Json::Value stream2 = stream1;
    stream2["status_id"] = "st-b";
    reply["status_map"]["stream"].append(stream1);
    reply["status_map"]["stream"].append(stream2);
    reply["snapshot_map"]["keep"] = parseJson(R"({"message":"m1"})");
    reply["snapshot_map"]["adding"] = parseJson(R"({"message":"m2"})");
    reply["snapshot_map"]["removing"] = parseJson(R"({"message":"m3"})");
    // Snapshots whose names the rpc side lists as being added or removed are left out of the
    // hand-over, so of the three in the reply just "keep" is expected.
    rpc.addSnaps = {"adding"};
    rpc.removeSnaps = {"removing"};
    service.reply(kJoinPath, zuva::json::write(reply));

    JournalReceipt ordered(journal);
    users->login(kRoom, kProfile, &ordered);
    ASSERT_TRUE(journal.waitCount("loginEnd", 1));

    // Success is told to the listener and the receipt before any room content. Each clear comes
    // before the entries it makes room for: after them it would wipe what the reply has just
    // brought. The full stream list precedes the single creations, and loginEnd closes the
    // sequence.
    EXPECT_EQ(joinSteps(),
              (std::vector<std::string>{"login", "loginResult:true", "receipt:success", "clearStatus", "status:st-a",
                                        "status:st-b", "snapshots:keep", "clearStream", "streamList:st-a,st-b",
                                        "streamCreate:st-a", "streamCreate:st-b", "loginEnd"}));
    EXPECT_EQ(listener.lastLoginMessage(), "");
    const std::vector<Clock::time_point> creates = stream.createTimes();
    ASSERT_EQ(creates.size(), 2u);
    // Stream creations are spaced out and not sent in a burst: the second must follow the first by
    // at least 95 ms.
    EXPECT_GE(msBetween(creates[0], creates[1]), 95);

    const std::vector<RoomService::Call> calls = service.callsTo(kJoinPath);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].body["room_sdk_id"].asString(), kRoom);
    EXPECT_EQ(calls[0].body["user_extend"].asString(), kProfile);
    EXPECT_EQ(calls[0].body["session_token"].asString(), kToken);
    EXPECT_EQ(calls[0].raw, zuva::json::write(calls[0].body));  // compact, keys in order

    // Member events come from their own worker and can still be outstanding after loginEnd, so the
    // last one is awaited before the order is compared.
    ASSERT_TRUE(journal.waitCount("userIn:s2", 1));
    EXPECT_EQ(journal.starting("userIn:"), (std::vector<std::string>{"userIn:s1", "userIn:s2"}));
    EXPECT_EQ(users->getUserArr().size(), 2u);
    EXPECT_TRUE(users->isLogin());
    EXPECT_TRUE(users->isLogined());
}

// The server pushes the arrival of a member who joins right after us, and the push is handled
// before our join's reply: that member stays in the list the reply fills.
TEST_F(UserJoinTest, AMemberPushedWhileTheReplyIsOnItsWayStays) {
    const std::string reply = joinReply({member("s1", "me")});
    service.on(kJoinPath, [&](const RoomService::Call&) {
        // Pushing from inside the request handler guarantees the order under test: the server has
        // the join, but its reply cannot have been read yet. The reply names s1 alone, so a list
        // simply replaced by it would lose s2.
        users->onSecretUserIn(inBean("s2", "u2"));
        return RoomService::Reply{200, reply};
    });
    users->login(kRoom, kProfile, &joinReceipt);
    ASSERT_TRUE(journal.waitCount("loginEnd", 1));
    EXPECT_TRUE(users->isExistUser("s1"));
    EXPECT_TRUE(users->isExistUser("s2"));
    EXPECT_EQ(users->getUserArr().size(), 2u);
}

TEST_F(UserJoinTest, EmptySnapshotMapIsStillHandedOver) {
    rpc.addSnaps = {"x"};
    joinWith(joinReply({}));
    // count() matches whole entries, so "snapshots:" with nothing behind the colon stands for an
    // empty map being handed over. The name in addSnaps has no counterpart in the reply and must
    // not matter.
    EXPECT_EQ(journal.count("snapshots:"), 1u);
    EXPECT_EQ(journal.count("clearStream"), 1u);
    EXPECT_EQ(journal.count("streamList:"), 1u);
    EXPECT_EQ(joinReceipt.successes, 1);
    EXPECT_EQ(joinReceipt.errors, 0);
}

TEST_F(UserJoinTest, NoAnswerIsRetriedAfterASecondOnTheNextServerRealtime) {
    // Builds the manager with its default timings, because the one second measured below is the
    // default retry pause.
    remakeUsers(UserManager::Timings());
    // 127.0.0.2 is loopback too, but nothing listens there on the stand-in's port.
    zuva::NetManager::getInstance()->setCurrentIpArr({"127.0.0.2", "127.0.0.1"});
    zuva::NetManager::getInstance()->setHttpIp("127.0.0.2");
    service.reply(kJoinPath, joinReply({}));

    const Clock::time_point start = Clock::now();
    users->login(kRoom, kProfile, &joinReceipt);
    ASSERT_TRUE(service.waitEvents(UserManager::kJoinEvent, 1));
    const Json::Value failure = parseJson(service.events(UserManager::kJoinEvent).front()["msg"].asString());
    EXPECT_EQ(failure["request_type"].asString(), "POST");
    EXPECT_NE(failure["request_url"].asString().find("127.0.0.2"), std::string::npos);
    EXPECT_TRUE(failure.isMember("http_error"));

    ASSERT_TRUE(journal.waitCount("loginEnd", 1));
    const std::vector<RoomService::Call> calls = service.callsTo(kJoinPath);
    // The first attempt went to the address where nothing listens, so the service sees the second
    // one alone, although "login" is journalled twice.
    ASSERT_EQ(calls.size(), 1u);
    // Measured from before the first attempt, the gap covers that failure and the pause of a
    // second, with 50 ms of tolerance.
    EXPECT_GE(msBetween(start, calls[0].at), 950);
    EXPECT_EQ(journal.count("login"), 2u);  // each attempt announces itself
    EXPECT_EQ(joinReceipt.successes, 1);
    EXPECT_EQ(joinReceipt.errors, 0);
    EXPECT_EQ(zuva::NetManager::getInstance()->getHttpIp(), "127.0.0.1");
}

TEST_F(UserJoinTest, FiveJoinsWithoutAnswerFailOnceAndTheCountStartsAgain) {
    // With a single address in the list, moving on to the next server leads back to the same dead
    // one, so every attempt fails.
    zuva::NetManager::getInstance()->setCurrentIpArr({"127.0.0.2"});
    zuva::NetManager::getInstance()->setHttpIp("127.0.0.2");
    users->login(kRoom, kProfile, &joinReceipt);

    // Five attempts have four pauses between them, hence four times joinRetryDelay. The rest of
    // the limit is room for the attempts themselves.
    ASSERT_TRUE(journal.waitCount("loginResult:false", 1, 4 * userTimings.joinRetryDelay + 8000ms));
    EXPECT_EQ(joinReceipt.errors, 1);
    EXPECT_EQ(joinReceipt.successes, 0);
    EXPECT_EQ(journal.count("login"), 5u);
    ASSERT_TRUE(service.waitEvents(UserManager::kJoinEvent, 5));
    ASSERT_EQ(joinReceipt.errorTexts().size(), 1u);
    // The failure text may name the server that was tried, which is checked below, but must not
    // carry the session token.
    EXPECT_EQ(joinReceipt.errorTexts()[0].find(kToken), std::string::npos);
    EXPECT_EQ(listener.lastLoginMessage().find(kToken), std::string::npos);
    EXPECT_NE(listener.lastLoginMessage().find("127.0.0.2"), std::string::npos);

    // A new join counts from zero: its first failure is retried on the next server.
    zuva::NetManager::getInstance()->setCurrentIpArr({"127.0.0.2", "127.0.0.1"});
    service.reply(kJoinPath, joinReply({}));
    users->login(kRoom, kProfile, &receipt);
    ASSERT_TRUE(journal.waitCount("loginEnd", 1));
    EXPECT_EQ(receipt.successes, 1);
    EXPECT_EQ(receipt.errors, 0);
    EXPECT_EQ(journal.count("loginResult:false"), 1u);
    // The first receipt was released with its failure, so the later successful join adds nothing
    // to its count.
    EXPECT_EQ(joinReceipt.outcomes(), 1);
}

TEST_F(UserJoinTest, WrongServerWithAListPutsItInFrontAndReconnects) {
    zuva::NetManager::getInstance()->setCurrentIpArr({"10.0.0.8", "10.0.0.9"});
    service.reply(kJoinPath, R"({"errorcode":-50,"errordata":["10.1.1.1","10.2.2.2"]})");
    users->login(kRoom, kProfile, &joinReceipt);
    ASSERT_TRUE(waitFor([&] { return connect.reconnectTcpCalls == 1; }));
    // Each address from errordata is put at the front in turn, so the last one listed ends up
    // first and the old list follows unchanged.
    EXPECT_EQ(zuva::NetManager::getInstance()->getCurrentIpArr(),
              (std::list<std::string>{"10.2.2.2", "10.1.1.1", "10.0.0.8", "10.0.0.9"}));
    EXPECT_FALSE(users->isLogin());
    EXPECT_TRUE(users->isLogined());
    ASSERT_TRUE(service.waitEvents(UserManager::kJoinEvent, 1));
    // The server did answer, so the uploaded event must not claim an HTTP failure.
    EXPECT_FALSE(parseJson(service.events(UserManager::kJoinEvent).front()["msg"].asString()).isMember("http_error"));
    EXPECT_EQ(joinReceipt.outcomes(), 0);
    EXPECT_EQ(journal.starting("loginResult").size(), 0u);

    // The join is made again on the new session and its receipt hears that outcome.
    zuva::NetManager::getInstance()->setCurrentIpArr({"127.0.0.1"});
    service.reply(kJoinPath, joinReply({}));
    // Plays the arrival of a new session: the connect event comes first, then reLogin sends the
    // remembered room again. No receipt is passed here, so the manager must have kept the one from
    // the first login.
    users->onSecretSelfConnect();
    users->reLogin();
    ASSERT_TRUE(joinReceipt.waitOutcome());
    EXPECT_EQ(joinReceipt.successes, 1);
    EXPECT_EQ(journal.count("selfConnect"), 1u);
    EXPECT_EQ(service.callsTo(kJoinPath).back().body["room_sdk_id"].asString(), kRoom);
}

TEST_F(UserJoinTest, WrongServerWithoutAListSelectsAgainAndKeepsTheJoin) {
    for (const char* refusal : {R"({"errorcode":-50,"errordata":null})", R"({"errorcode":-50})"}) {
        // The counter runs on over both passes, so each pass compares with its own starting value:
        // 0 to 1, then 1 to 2. The second login is accepted although the first join is still
        // wanted, because no request is under way any more.
        const int before = connect.reGetServerCalls;
        service.reply(kJoinPath, refusal);
        users->login(kRoom, kProfile);
        ASSERT_TRUE(waitFor([&] { return connect.reGetServerCalls == before + 1; })) << refusal;
        EXPECT_TRUE(users->isLogined()) << refusal;
        EXPECT_FALSE(users->isLogin()) << refusal;
        EXPECT_EQ(connect.reconnectTcpCalls, 0);
    }
    EXPECT_EQ(journal.starting("loginResult").size(), 0u);
}

TEST_F(UserJoinTest, InvalidSessionGoesToTheSessionCheck) {
    const std::string refusal = R"({"errorcode":5})";
    service.reply(kJoinPath, refusal);
    users->login(kRoom, kProfile, &joinReceipt);
    ASSERT_TRUE(waitFor([&] { return !connect.checkHttpCalls().empty(); }));
    // The session check gets the unchanged reply text together with the token that was used. The
    // join itself stays open, neither succeeded nor failed.
    EXPECT_EQ(connect.checkHttpCalls()[0], std::make_pair(refusal, std::string(kToken)));
    EXPECT_TRUE(users->isLogined());
    ASSERT_TRUE(service.waitEvents(UserManager::kJoinEvent, 1));
    EXPECT_EQ(joinReceipt.outcomes(), 0);
    EXPECT_EQ(journal.starting("loginResult").size(), 0u);
}

TEST_F(UserJoinTest, OtherRefusalsFailTheJoin) {
    struct Case {
        int status;
        const char* body;
    };
    // Any other code, and replies that are not JSON, end the join with a failure.
    const std::vector<Case> cases = {{200, R"({"errorcode":7,"errormsg":"room closed"})"},
                                     {200, "<html>proxy page</html>"},
                                     {500, "Internal Server Error"},
                                     {200, "[1,2]"}};
    // The journal is not emptied between cases, so the number of failures to wait for grows by one
    // each time. Waiting for a fixed 1 would return at once from the second case on.
    size_t expected = 0;
    for (const Case& c : cases) {
        // The receipt lives for one pass of the loop, so its outcome has to be awaited before the
        // pass ends, or the manager could call a destroyed object.
        CountingReceipt refused;
        service.reply(kJoinPath, c.body, c.status);
        users->login(kRoom, kProfile, &refused);
        ++expected;
        ASSERT_TRUE(journal.waitCount("loginResult:false", expected)) << c.body;
        ASSERT_TRUE(refused.waitOutcome()) << c.body;
        EXPECT_EQ(refused.errors, 1) << c.body;
        EXPECT_EQ(listener.lastLoginMessage().rfind("UserManager:join room failed", 0), 0u) << c.body;
        ASSERT_TRUE(service.waitEvents(UserManager::kJoinEvent, expected)) << c.body;
        EXPECT_FALSE(users->isLogined()) << c.body;
        EXPECT_TRUE(connect.checkHttpCalls().empty()) << c.body;
    }
}

TEST_F(UserJoinTest, WhileConnectingTheJoinWaitsForTheSession) {
    connect.connected = false;
    // The connecting flag is what makes login wait here. The next test sets connected to false
    // without it and expects an immediate refusal.
    connect.connecting = true;
    const Clock::time_point start = Clock::now();
    users->login(kRoom, kProfile, &joinReceipt);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(service.countOf(kJoinPath), 0u);
    connect.connecting = false;
    connect.connected = true;
    service.reply(kJoinPath, joinReply({}));
    ASSERT_TRUE(joinReceipt.waitOutcome());
    EXPECT_EQ(joinReceipt.successes, 1);
    const std::vector<RoomService::Call> calls = service.callsTo(kJoinPath);
    ASSERT_EQ(calls.size(), 1u);
    // The session came 300 ms after the start: the join follows at the next look.
    const long long waited = msBetween(start, calls[0].at);
    EXPECT_GE(waited, 300);
    // The upper bound is the 300 ms without a session, one full poll interval in case a look has
    // just been missed, and 900 ms for a slow machine.
    EXPECT_LT(waited, 300 + userTimings.connectPollInterval.count() + 900);
}

TEST_F(UserJoinTest, WithoutConnectionTheJoinIsRefused) {
    connect.connected = false;
    users->login(kRoom, kProfile, &joinReceipt);
    // Checked without waiting: the refusal reaches the receipt before login returns, and no
    // attempt is announced.
    EXPECT_EQ(joinReceipt.errors, 1);
    EXPECT_EQ(journal.count("login"), 0u);
    EXPECT_FALSE(users->isLogined());
    EXPECT_TRUE(logs.waitContains("UserManager: please first connect"));
}

TEST_F(UserJoinTest, WithTheNetworkDownTheJoinWaitsForReLogin) {
    connect.network = false;
    users->login(kRoom, kProfile, &joinReceipt);
    EXPECT_TRUE(users->isLogined());
    EXPECT_FALSE(users->isLogin());
    // Gives a wrongly sent request time to arrive, since a count of zero taken at once would prove
    // little.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(service.countOf(kJoinPath), 0u);
    EXPECT_EQ(joinReceipt.outcomes(), 0);

    connect.network = true;
    service.reply(kJoinPath, joinReply({}));
    users->reLogin();
    ASSERT_TRUE(joinReceipt.waitOutcome());
    EXPECT_EQ(joinReceipt.successes, 1);
    EXPECT_EQ(service.callsTo(kJoinPath).front().body["room_sdk_id"].asString(), kRoom);
}

TEST_F(UserJoinTest, JoinWhileJoinedOrBusyIsRefused) {
    service.on(kJoinPath, [](const RoomService::Call&) {
        // Holds the answer back so that the second login surely falls into the running join.
        std::this_thread::sleep_for(300ms);
        return RoomService::Reply{200, R"({"errorcode":0})"};
    });
    users->login(kRoom, kProfile, &joinReceipt);
    CountingReceipt busy;
    ASSERT_TRUE(waitFor([&] { return journal.count("login") == 1; }));
    users->login(kRoom, kProfile, &busy);
    EXPECT_EQ(busy.errors, 1);
    ASSERT_TRUE(journal.waitCount("loginEnd", 1));
    CountingReceipt again;
    users->login(kRoom, kProfile, &again);
    EXPECT_EQ(again.errors, 1);
    // One request in all shows that neither the busy nor the repeated login got as far as the
    // server.
    EXPECT_EQ(service.countOf(kJoinPath), 1u);
    EXPECT_EQ(joinReceipt.successes, 1);
}

// A listener that asks for the next join on hearing a refusal: that join's receipt hears only its
// own outcome, the refused join's receipt only the refusal.
TEST_F(UserJoinTest, AJoinAskedOnARefusalHearsOnlyItsOwnOutcome) {
    // Calls login from inside the refusal callback, while the manager is still reporting the first
    // join. This is the moment when the two receipts could be mixed up.
    struct JoinAgainOnRefusal : RecordingUserListener {
        using RecordingUserListener::RecordingUserListener;
        std::function<void()> joinAgain;
        void onLoginResult(bool success, const std::string& message) override {
            RecordingUserListener::onLoginResult(success, message);
            // exchange empties the member before the function runs, so a second refusal cannot
            // start yet another join and end in a loop.
            if (!success && joinAgain) std::exchange(joinAgain, nullptr)();
        }
    };
    // A separate journal keeps this second listener's entries from being counted with those of the
    // fixture's own listener.
    Journal ownJournal;
    JoinAgainOnRefusal again(ownJournal);
    CountingReceipt refused;
    CountingReceipt next;
    again.joinAgain = [&] {
        service.reply(kJoinPath, joinReply({}));
        users->login(kRoom, kProfile, &next);
    };
    users->addListener(&again);
    service.reply(kJoinPath, R"({"errorcode":7})");
    users->login(kRoom, kProfile, &refused);
    ASSERT_TRUE(refused.waitOutcome());
    ASSERT_TRUE(next.waitOutcome());
    EXPECT_EQ(refused.errors, 1);
    EXPECT_EQ(next.successes, 1);
    EXPECT_EQ(next.errors, 0);
    // The listener is a local object, so it has to be taken out before it is destroyed while the
    // manager lives on.
    users->removeListener(&again);
}

TEST_F(UserJoinTest, TheJoinReceiptHearsOneOutcomeAndNotTheLaterReJoins) {
    joinWith(joinReply({}));
    EXPECT_EQ(joinReceipt.successes, 1);
    // Plays a lost session and its return. The re-join completes, as the second loginEnd shows,
    // but the receipt already had its outcome and was let go.
    users->onSecretSelfDisconnect();
    users->onSecretSelfConnect();
    users->reLogin();
    ASSERT_TRUE(journal.waitCount("loginEnd", 2));
    EXPECT_EQ(joinReceipt.outcomes(), 1);
}

TEST_F(UserJoinTest, DisConnectReleasesAWaitingReceipt) {
    // The caller may destroy its receipt once it has its outcome.
    auto waiting = std::make_unique<CountingReceipt>();
    service.reply(kJoinPath, R"({"errorcode":-50,"errordata":null})");
    users->login(kRoom, kProfile, waiting.get());
    ASSERT_TRUE(waitFor([&] { return connect.reGetServerCalls == 1; }));
    EXPECT_EQ(waiting->outcomes(), 0);

    users->disConnect();
    // The error is delivered before disConnect returns, which is what allows the receipt to be
    // destroyed on the next line.
    EXPECT_EQ(waiting->errors, 1);
    waiting.reset();
    EXPECT_FALSE(users->isLogined());
    EXPECT_EQ(journal.count("clearRpc"), 1u);
    EXPECT_EQ(journal.count("clearChatArr"), 1u);
    EXPECT_EQ(journal.count("clearStreamArr"), 1u);
    EXPECT_EQ(journal.count("clearPkg"), 1u);
    // A successful join clears the statuses too, so a count of one also shows that no join went
    // through in the meantime.
    EXPECT_EQ(journal.count("clearStatus"), 1u);

    // A later join's outcome goes nowhere near the released receipt.
    service.reply(kJoinPath, joinReply({}));
    users->login(kRoom, kProfile);
    ASSERT_TRUE(journal.waitCount("loginEnd", 1));
}

// A join asked for while the room is being left (logout) or forgotten (disConnect), on another
// thread: whichever comes first, the join's receipt hears exactly one outcome.
TEST_F(UserJoinTest, JoinRacingLeaveOrDisconnectAnswersEveryReceiptOnce) {
    constexpr int kRaces = 200;
    service.reply(kJoinPath, joinReply({}));
    service.reply(kLeavePath, R"({"errorcode":0})");
    std::vector<std::unique_ptr<CountingReceipt>> receipts;
    for (int race = 0; race < kRaces; ++race) {
        receipts.push_back(std::make_unique<CountingReceipt>());
        // The plain pointer stays valid when the vector grows, because growth moves the owning
        // pointers and not the receipts. All receipts are kept to the end so that a late second
        // outcome would still be counted.
        CountingReceipt* joining = receipts.back().get();
        std::thread joiner([&] { users->login(kRoom, kProfile, joining); });
        // Even rounds race against logout and odd ones against disConnect, 100 each.
        if (race % 2 == 0) {
            users->logout();
        } else {
            users->disConnect();
        }
        joiner.join();
        ASSERT_TRUE(joining->waitOutcome()) << "race " << race;
        users->disConnect();  // the next race starts out of the room
    }
    // Destroying the manager before counting matters: an outcome arriving after the check would go
    // unnoticed.
    users.reset();  // every request the races left has ended
    for (size_t race = 0; race < receipts.size(); ++race) {
        EXPECT_EQ(receipts[race]->outcomes(), 1) << "race " << race;
    }
}

// The room is left while the server is taking the member in: once the join is answered, the member
// leaves the server's room again and nothing reports it in.
TEST_F(UserJoinTest, LeavingWhileTheJoinIsOnItsWayLeavesTheServerRoomToo) {
    std::atomic<bool> answerJoin{false};
    service.on(kJoinPath, [&](const RoomService::Call&) {
        // Keeps the join request open until the test has called logout. Without this the join
        // might complete first and an ordinary leave would be tested.
        waitFor([&] { return answerJoin.load(); });
        return RoomService::Reply{200, joinReply({})};
    });
    service.reply(kLeavePath, R"({"errorcode":0})");
    users->login(kRoom, kProfile, &joinReceipt);
    ASSERT_TRUE(service.waitCalls(kJoinPath, 1));
    users->logout(&receipt);
    EXPECT_EQ(joinReceipt.errors, 1);  // the join is abandoned
    EXPECT_EQ(receipt.errors, 1);      // not in the room yet
    answerJoin = true;

    // logout found no joined room and sent nothing, so this leave request comes from the manager
    // itself once the join's answer is in.
    ASSERT_TRUE(service.waitCalls(kLeavePath, 1));
    EXPECT_EQ(service.callsTo(kLeavePath)[0].raw, std::string(R"({"session_token":")") + kToken + "\"}");
    EXPECT_FALSE(users->isLogin());
    EXPECT_FALSE(users->isLogined());
    EXPECT_EQ(journal.count("loginResult:true"), 0u);
    EXPECT_EQ(journal.count("loginEnd"), 0u);
    EXPECT_EQ(joinReceipt.outcomes(), 1);
}

// A classroom ends and the next begins: the join asked right after the leave, before the leave's
// answer came, is not undone by that answer.
TEST_F(UserJoinTest, AJoinAskedWhileTheLeaveIsAnsweredGoesOn) {
    joinWith(joinReply({}));
    std::atomic<bool> answerLeave{false};
    service.on(kLeavePath, [&](const RoomService::Call&) {
        waitFor([&] { return answerLeave.load(); });
        return RoomService::Reply{200, R"({"errorcode":0})"};
    });
    users->logout(&receipt);
    // The leave must have reached the server before the new login is made, otherwise the two
    // requests would not overlap as intended.
    ASSERT_TRUE(service.waitCalls(kLeavePath, 1));
    CountingReceipt rejoin;
    users->login(kRoom, kProfile, &rejoin);
    answerLeave = true;

    ASSERT_TRUE(receipt.waitOutcome());
    EXPECT_EQ(receipt.successes, 1);
    ASSERT_TRUE(rejoin.waitOutcome());
    EXPECT_EQ(rejoin.successes, 1);
    // The first loginEnd belongs to joinWith, the second to the new join.
    ASSERT_TRUE(journal.waitCount("loginEnd", 2));
    EXPECT_TRUE(users->isLogin());
    EXPECT_EQ(journal.count("loginResult:true"), 2u);
    // A second leave would mean that the new join had been treated as abandoned.
    EXPECT_EQ(service.countOf(kLeavePath), 1u);
}

TEST_F(UserJoinTest, LogoutAlwaysForgetsTheWantedRoom) {
    connect.network = false;
    users->login(kRoom, kProfile, &joinReceipt);
    ASSERT_TRUE(users->isLogined());
    users->logout(&receipt);
    EXPECT_FALSE(users->isLogined());
    EXPECT_EQ(joinReceipt.errors, 1);  // the waiting join is abandoned
    EXPECT_EQ(receipt.errors, 1);      // not in the room: nothing to leave
    EXPECT_EQ(journal.count("logout"), 0u);
    EXPECT_EQ(service.countOf(kLeavePath), 0u);

    // The next session brings no re-join.
    users->onSecretSelfConnect();
    // With a room still wanted, the same call is reported to the listener, so a count of zero
    // shows that the room was forgotten.
    EXPECT_EQ(journal.count("selfConnect"), 0u);
}

TEST_F(UserJoinTest, LogoutStopsTheRetriesOfAJoin) {
    zuva::NetManager::getInstance()->setCurrentIpArr({"127.0.0.2"});
    zuva::NetManager::getInstance()->setHttpIp("127.0.0.2");
    users->login(kRoom, kProfile, &joinReceipt);
    // The uploaded event marks the end of the first failed attempt, so logout comes after a real
    // failure with more attempts still to go.
    ASSERT_TRUE(service.waitEvents(UserManager::kJoinEvent, 1));
    users->logout();
    EXPECT_EQ(joinReceipt.errors, 1);
    // Leaves time for a retry to show itself before the attempts are counted; a single "login"
    // entry means that none was made.
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(journal.count("login"), 1u);
    EXPECT_EQ(service.events(UserManager::kJoinEvent).size(), 1u);
}

TEST_F(UserJoinTest, LeaveRoom) {
    joinWith(joinReply({member("s1", "u1")}));
    users->logout(&receipt);
    ASSERT_TRUE(receipt.waitOutcome());
    EXPECT_EQ(receipt.successes, 1);
    EXPECT_EQ(journal.count("logout"), 1u);
    EXPECT_EQ(journal.count("leaveResult:true"), 1u);
    const std::vector<RoomService::Call> calls = service.callsTo(kLeavePath);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].raw, std::string(R"({"session_token":")") + kToken + "\"}");
    EXPECT_FALSE(users->isLogin());
    EXPECT_FALSE(users->isLogined());
    EXPECT_TRUE(users->getUserArr().empty());
    EXPECT_EQ(journal.count("clearChatArr"), 1u);
}

TEST_F(UserJoinTest, FailedLeaves) {
    joinWith(joinReply({}));
    service.reply(kLeavePath, R"({"errorcode":5})");
    users->logout(&receipt);
    ASSERT_TRUE(receipt.waitOutcome());
    EXPECT_EQ(receipt.errors, 1);
    EXPECT_EQ(journal.count("leaveResult:false"), 1u);
    // The invalid session code is passed to the session check for a leave as it is for a join, but
    // here the receipt hears an error as well.
    ASSERT_EQ(connect.checkHttpCalls().size(), 1u);
    ASSERT_TRUE(service.waitEvents(UserManager::kLeaveEvent, 1));

    // Without an answer the next HTTP server is taken.
    joinWith(joinReply({}));
    // The dead address is set after the join, so that the leave is the request that runs into it.
    zuva::NetManager::getInstance()->setCurrentIpArr({"127.0.0.2", "127.0.0.1"});
    zuva::NetManager::getInstance()->setHttpIp("127.0.0.2");
    CountingReceipt unanswered;
    users->logout(&unanswered);
    ASSERT_TRUE(unanswered.waitOutcome());
    EXPECT_EQ(unanswered.errors, 1);
    EXPECT_EQ(journal.count("leaveResult:false"), 2u);
    ASSERT_TRUE(service.waitEvents(UserManager::kLeaveEvent, 2));
    // Index 1 is the second leave. The first was answered with a refusal, while this one got no
    // answer and must say so.
    EXPECT_TRUE(parseJson(service.events(UserManager::kLeaveEvent)[1]["msg"].asString()).isMember("http_error"));
    EXPECT_EQ(zuva::NetManager::getInstance()->getHttpIp(), "127.0.0.1");
}

TEST_F(UserJoinTest, SecretsStayOutOfLogsAndEvents) {
    service.reply(kJoinPath, R"({"errorcode":7})");
    users->login(kRoom, kProfile, &joinReceipt);
    ASSERT_TRUE(joinReceipt.waitOutcome());
    // Event and log line are awaited first, because a search for the token in logs and uploads
    // that are still empty would pass without showing anything.
    ASSERT_TRUE(service.waitEvents(UserManager::kJoinEvent, 1));
    EXPECT_TRUE(logs.waitContains("UserManager: join room failed:"));
    for (const std::string& line : logs.all()) EXPECT_EQ(line.find(kToken), std::string::npos) << line;
    EXPECT_EQ(service.allUploads().find(kToken), std::string::npos);
    for (const std::string& text : joinReceipt.errorTexts()) EXPECT_EQ(text.find(kToken), std::string::npos);
}
