// Remote calls over the room HTTP service: bodies, the one send worker, snapshot key lists, the
// failure budgets with their re-sends, and calls held while the user is out of the room.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "rpctestsupport.h"

using namespace rpctest;
using zuva::RpcManager;

namespace {

class RpcSendTest : public RpcFixture {
protected:
    std::string url(const std::string& host, const std::string& path) const {
        return "http://" + host + ":" + std::to_string(service.port()) + "/" + path;
    }
    // A lone broadcast to servers that all refuse: four attempts `resendDelay` apart, one error.
    void expectALoneBroadcastTriesFourServers(std::chrono::milliseconds resendDelay);
    static zuva::RpcManager::Timings withResendDelay(std::chrono::milliseconds resendDelay) {
        zuva::RpcManager::Timings timings;
        timings.resendDelay = resendDelay;
        return timings;
    }
    // Every HTTP server of the selection refuses connections.
    void refuseEverywhere() {
        // Four attempts starting at .2 use up .2, .3, .4 and .5, and the switch after the last one
        // lands on .6. With a shorter list that final switch could not be told from a wrap to a
        // server already tried.
        zuva::NetManager::getInstance()->setCurrentIpArr(
            {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6"});
        zuva::NetManager::getInstance()->setHttpIp("127.0.0.2");
    }
    // The recorded failure reports of an event code, decoded.
    std::vector<Json::Value> failures(uint32_t code) const {
        std::vector<Json::Value> found;
        // An event carries its details as JSON text inside the "msg" string, hence a second parse
        // on top of the one that gave the event.
        for (const Json::Value& event : service.events(code)) found.push_back(parseJson(event["msg"].asString()));
        return found;
    }
    // Ends with the closing quote and no comma, so callers can put it in the middle of an expected
    // body or next to a brace.
    std::string tokenPart() const { return std::string(R"("session_token":")") + kToken + "\""; }
};

// Tells the order of outcomes of several receipts.
class OrderedReceipt : public zuva::ReceiptListener {
public:
    // The receipts of one test share the list and the mutex by reference, so both must be declared
    // before the receipts and outlive them.
    OrderedReceipt(int id, std::vector<int>& order, std::mutex& mutex) : id(id), order(order), mutex(mutex) {}
    void onSuccess() override { note(); }
    void onError() override { note(); }

private:
    // Success and error are noted alike, since the order matters here and not the result. The lock
    // is needed because outcomes can be told on the send worker while the test reads the list.
    void note() {
        std::lock_guard<std::mutex> lock(mutex);
        order.push_back(id);
    }
    int id;
    std::vector<int>& order;
    std::mutex& mutex;
};

}  // namespace

TEST_F(RpcSendTest, BodiesOfTheHttpKinds) {
    join();
    struct Case {
        std::function<void(zuva::ReceiptListener*)> send;
        std::string path;
        std::string body;
        std::string successLine;
    };
    // The bodies are compared as raw text, so key order counts: the writer puts the keys in
    // alphabetical order, which places "snapshot" between "session_token" and "type". The type
    // 1099511627776 is 2 to the power of 40 and would be cut short if it passed through a 32-bit
    // integer on its way.
    const std::vector<Case> cases{
        {[&](zuva::ReceiptListener* r) { rpc->sendBroadcastRpc("m1", 7, 3, r); }, kBroadcastPath,
         R"({"delay":3,"message":"m1",)" + tokenPart() + R"(,"type":7})",
         "RpcManager:The broadcast RPC was successful"},
        {[&](zuva::ReceiptListener* r) { rpc->sendBroadcastRpc("m2", "page-3", 1099511627776LL, 0, r); },
         kBroadcastPath,
         R"({"delay":0,"message":"m2",)" + tokenPart() + R"(,"snapshot":"page-3","type":1099511627776})",
         "RpcManager:The broadcast RPC was successful"},
        {[&](zuva::ReceiptListener* r) { rpc->sendUnicastRpc("m3", -9, 1, "s2", r); }, kUnicastPath,
         R"({"delay":1,"message":"m3",)" + tokenPart() + R"(,"to_session_id":"s2","type":-9})",
         "RpcManager:The sendUnicastRpc RPC was successful"},
        {[&](zuva::ReceiptListener* r) { rpc->sendUnicastSessionRpc("m4", 10, 2, "s3", r); }, kSessionUnicastPath,
         R"({"delay":2,"message":"m4",)" + tokenPart() + R"(,"to_session_id":"s3","type":10})",
         "RpcManager:The sendUnicastRpc RPC was successful"},
        {[&](zuva::ReceiptListener* r) { rpc->removeSnapshot("", r); }, kRemovalPath,
         "{" + tokenPart() + R"(,"snapshot":""})", "RpcManager:removeSnapshot was successful"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // The broadcast path occurs in two cases, so each case compares with the count it started
        // from rather than with one.
        const size_t before = service.countOf(c.path);
        CountingReceipt outcome;
        c.send(&outcome);
        // Waiting here keeps the cases apart, so the last recorded call on the path is the one
        // just made.
        ASSERT_TRUE(outcome.waitOutcome());
        EXPECT_EQ(outcome.successes, 1);
        EXPECT_EQ(outcome.errors, 0);
        ASSERT_EQ(service.countOf(c.path), before + 1);
        EXPECT_EQ(service.callsTo(c.path).back().raw, c.body);
        EXPECT_TRUE(logs.waitContains(c.successLine));
    }
    // The unicast's body goes to the log, its token masked.
    EXPECT_TRUE(logs.waitContains(R"(RpcManager:sendUnicastRpc{"delay":1,"message":"m3","session_token":"***")"));
    // The whole log is searched, so a line from any of the five kinds, or from the join, that
    // shows the token in full fails the test.
    for (const std::string& line : logs.all()) EXPECT_EQ(line.find(kToken), std::string::npos) << line;
    // Received calls are not kept, nor are sent ones.
    EXPECT_TRUE(rpc->getRpcArr().empty());
}

TEST_F(RpcSendTest, SnapshotKeysWaitForTheServersConfirmation) {
    // Noted at the call, also while the user is out of the room.
    rpc->sendBroadcastRpc("plain", 1, 0, nullptr);
    // A broadcast without a snapshot key leaves the list alone.
    EXPECT_TRUE(rpc->getAddSnapList().empty());
    CountingReceipt added, removed;
    rpc->sendBroadcastRpc("v1", "k1", 1, 0, &added);
    // A second call for k1 while the first is pending adds no second entry, as the list below
    // still holds the key once.
    rpc->sendBroadcastRpc("v1 again", "k1", 1, 0, nullptr);
    rpc->removeSnapshot("", &removed);
    EXPECT_EQ(rpc->getAddSnapList(), std::list<std::string>({"k1"}));
    EXPECT_EQ(rpc->getRemoveSnapList(), std::list<std::string>({""}));

    // The first success for a key takes it out.
    join();
    ASSERT_TRUE(added.waitOutcome());
    ASSERT_TRUE(removed.waitOutcome());
    EXPECT_EQ(added.successes, 1);
    EXPECT_EQ(removed.successes, 1);
    // The three are "plain", "v1" and "v1 again", held until the join. The receipts cover just one
    // of them, so the requests themselves are counted too.
    ASSERT_TRUE(service.waitCalls(kBroadcastPath, 3));
    EXPECT_TRUE(waitFor([&] { return rpc->getAddSnapList().empty(); }));
    EXPECT_TRUE(rpc->getRemoveSnapList().empty());

    // A refused one leaves its key in.
    service.reply(kBroadcastPath, R"({"errorcode":3})");
    CountingReceipt refused;
    rpc->sendBroadcastRpc("v2", "k2", 1, 0, &refused);
    ASSERT_TRUE(refused.waitOutcome());
    EXPECT_EQ(rpc->getAddSnapList(), std::list<std::string>({"k2"}));
}

TEST_F(RpcSendTest, OneRequestAtATimeInTheOrderMade) {
    join();
    // inFlight counts the requests inside the handler at this moment, mostInFlight the highest
    // value that count has reached.
    std::atomic<int> inFlight{0}, mostInFlight{0};
    service.on(kBroadcastPath, [&](const RoomService::Call&) {
        const int now = ++inFlight;
        int seen = mostInFlight;
        // Raises the maximum without a lock. A failed exchange reloads `seen`, so the loop either
        // tries again or stops because another thread has stored a value at least as high.
        while (now > seen && !mostInFlight.compare_exchange_weak(seen, now)) {
        }
        // Keeps each request open long enough for an overlap to show: a second worker would enter
        // within these 20 ms and raise the maximum to two.
        std::this_thread::sleep_for(20ms);
        --inFlight;
        return RoomService::Reply();
    });
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::unique_ptr<OrderedReceipt>> receipts;
    // All receipts exist before the first send because the manager gets raw pointers. They have to
    // stay alive until the fifth outcome is noted, which the wait below ensures.
    for (int i = 0; i < 5; ++i) receipts.push_back(std::make_unique<OrderedReceipt>(i, order, mutex));
    for (int i = 0; i < 5; ++i) rpc->sendBroadcastRpc("b" + std::to_string(i), 1, 0, receipts[i].get());
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return order.size() == 5;
    }));
    EXPECT_EQ(mostInFlight, 1);
    const auto calls = service.callsTo(kBroadcastPath);
    ASSERT_EQ(calls.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(calls[i].body["message"].asString(), "b" + std::to_string(i));
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(order, std::vector<int>({0, 1, 2, 3, 4}));
}

// Expects attempts at .2, .3, .4 and .5 with three pauses between them. With a delay of 150 ms
// that takes at least 450 ms, and the ceiling adds the smaller of six delays and 3000 ms, here 900
// ms before scaling. The receipt hears one error, after the fourth attempt, while each attempt
// reports its own failure event.
void RpcSendTest::expectALoneBroadcastTriesFourServers(std::chrono::milliseconds resendDelay) {
    useRpcTimings(withResendDelay(resendDelay));
    join();
    // This has to follow the join, which itself needs a server that answers.
    refuseEverywhere();
    const auto start = Clock::now();
    rpc->sendBroadcastRpc("lost", 1, 0, &receipt);
    ASSERT_TRUE(receipt.waitOutcome(4 * resendDelay + 6s));
    const long long elapsed = msBetween(start, Clock::now());
    EXPECT_GE(elapsed, 3 * resendDelay.count());
    // Sooner than the product's pauses would allow: a manager that ignores its timings fails here.
    EXPECT_LT(elapsed, 3 * resendDelay.count() + zvtest::scaledMs(std::min<long long>(resendDelay.count() * 6, 3000)));
    EXPECT_EQ(receipt.errors, 1);
    EXPECT_EQ(receipt.successes, 0);
    ASSERT_EQ(receipt.errorTexts().size(), 1u);
    // The reply is empty and nothing answered: status 0; the URL of the fourth attempt.
    EXPECT_EQ(receipt.errorTexts()[0], "code:0url:" + url("127.0.0.5", kBroadcastPath));
    EXPECT_EQ(zuva::NetManager::getInstance()->getHttpIp(), "127.0.0.6");

    ASSERT_TRUE(service.waitEvents(RpcManager::kBroadcastEvent, 4));
    std::vector<std::string> urls;
    for (const Json::Value& failure : failures(RpcManager::kBroadcastEvent)) {
        EXPECT_TRUE(failure.isMember("http_error"));
        EXPECT_EQ(failure["request_type"].asString(), "POST");
        EXPECT_EQ(parseJson(failure["request_args"].asString())["message"].asString(), "lost");
        urls.push_back(failure["request_url"].asString());
    }
    // Sorted because the reports need not arrive in the order of the attempts. The hosts differ in
    // one digit, so text order equals attempt order.
    std::sort(urls.begin(), urls.end());
    EXPECT_EQ(urls, std::vector<std::string>({url("127.0.0.2", kBroadcastPath), url("127.0.0.3", kBroadcastPath),
                                              url("127.0.0.4", kBroadcastPath), url("127.0.0.5", kBroadcastPath)}));
    EXPECT_TRUE(logs.waitContains("RpcManager:The broadcast RPC failedcode:0url:"));
    // Nothing more follows.
    std::this_thread::sleep_for(resendDelay + 200ms);
    EXPECT_EQ(service.events(RpcManager::kBroadcastEvent).size(), 4u);
    EXPECT_EQ(receipt.outcomes(), 1);
}

TEST_F(RpcSendTest, ALoneBroadcastTriesFourServersThePauseApart) { expectALoneBroadcastTriesFourServers(150ms); }

TEST_F(RpcSendTest, ALoneBroadcastTriesFourServersASecondApartRealtime) {
    // Passes the manager's own constant instead of a short test value, so the default pause is
    // measured as it is.
    expectALoneBroadcastTriesFourServers(RpcManager::kResendDelay);
}

TEST_F(RpcSendTest, EachKindSpendsItsOwnBudget) {
    useRpcTimings(quickResends());
    join();
    // The three kinds move through the same server selection in turn, so which host a given
    // attempt meets depends on how they interleave. The checks therefore look at the path at the
    // end of each URL and not at the host.
    refuseEverywhere();
    CountingReceipt broadcast, unicast, removal;
    rpc->sendBroadcastRpc("b", 1, 0, &broadcast);
    rpc->sendUnicastRpc("u", 1, 0, "s2", &unicast);
    rpc->removeSnapshot("k", &removal);
    for (auto* outcome : {&broadcast, &unicast, &removal}) {
        ASSERT_TRUE(outcome->waitOutcome(10s));
        EXPECT_EQ(outcome->errors, 1);
    }
    // The length is compared first, because the subtraction is unsigned and would wrap for a text
    // shorter than the tail.
    auto endsWith = [](const std::string& text, const std::string& tail) {
        return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
    };
    EXPECT_TRUE(endsWith(broadcast.errorTexts().at(0), kBroadcastPath));
    EXPECT_TRUE(endsWith(unicast.errorTexts().at(0), kUnicastPath));
    EXPECT_TRUE(endsWith(removal.errorTexts().at(0), kRemovalPath));
    // A search backwards from position 0 can match at the very start alone, which makes this a
    // prefix test.
    EXPECT_EQ(unicast.errorTexts().at(0).rfind("code:0url:http://127.0.0.", 0), 0u);
    for (uint32_t code : {RpcManager::kBroadcastEvent, RpcManager::kUnicastEvent, RpcManager::kSnapshotRemovalEvent}) {
        ASSERT_TRUE(service.waitEvents(code, 4)) << code;
        // Four events for each of the three kinds, twelve attempts in all. A budget shared between
        // the kinds would run out sooner and leave some of them with fewer.
        EXPECT_EQ(service.events(code).size(), 4u) << code;
    }
    EXPECT_TRUE(logs.waitContains("RpcManager:sendUnicastRpc failed url:"));
    EXPECT_TRUE(logs.waitContains("RpcManager:removeSnapshot failed url:"));
    // A failed removal keeps its key.
    EXPECT_EQ(rpc->getRemoveSnapList(), std::list<std::string>({"k"}));
}

TEST_F(RpcSendTest, AnyReplyRestoresTheBroadcastBudget) {
    join();
    // An empty reply counts as none.
    service.on(kBroadcastPath, [](const RoomService::Call& call) {
        return call.body["message"].asString() == "failing" ? RoomService::Reply{200, ""} : RoomService::Reply();
    });
    CountingReceipt failing, fine;
    rpc->sendBroadcastRpc("failing", 1, 0, &failing);
    // One attempt of "failing" has to be spent before "fine" is sent, or the reply to "fine" would
    // have nothing to restore. The count runs: one attempt, the budget refilled by "fine", then
    // four more, which makes five.
    ASSERT_TRUE(service.waitCalls(kBroadcastPath, 1));
    rpc->sendBroadcastRpc("fine", 1, 0, &fine);
    ASSERT_TRUE(fine.waitOutcome());
    EXPECT_EQ(fine.successes, 1);
    ASSERT_TRUE(failing.waitOutcome(10s));
    EXPECT_EQ(failing.errors, 1);
    // The code is 200 here and not 0 as with a refused connection: a server did answer, but with
    // nothing in the body.
    EXPECT_EQ(failing.errorTexts().at(0), "code:200url:" + url("127.0.0.1", kBroadcastPath));
    size_t attempts = 0;
    for (const auto& call : service.callsTo(kBroadcastPath)) attempts += call.body["message"] == "failing";
    // One before the reply to "fine", four after it.
    EXPECT_EQ(attempts, 5u);
}

TEST_F(RpcSendTest, AServerErrorInTheRoomIsToldOnceAndNotSentAgain) {
    join();
    const std::string refusal = R"({"errorcode":7,"errormsg":"no"})";
    for (const char* path : {kBroadcastPath, kUnicastPath, kRemovalPath, kSessionUnicastPath}) {
        service.reply(path, refusal);
    }
    struct Case {
        std::function<void(zuva::ReceiptListener*)> send;
        const char* path;
        uint32_t event;
        // Tells the two ways of reporting an error apart: broadcast and removal hand the reply
        // text to the receipt, the two unicasts report an error without text.
        bool withReply;
        const char* line;
    };
    const std::vector<Case> cases{
        {[&](zuva::ReceiptListener* r) { rpc->sendBroadcastRpc("b", "k", 1, 0, r); }, kBroadcastPath,
         RpcManager::kBroadcastEvent, true, "RpcManager:The broadcast RPC failed{\"errorcode\":7"},
        {[&](zuva::ReceiptListener* r) { rpc->sendUnicastRpc("u", 1, 0, "s2", r); }, kUnicastPath,
         RpcManager::kUnicastEvent, false, "RpcManager:The sendUnicastRpc message failed"},
        {[&](zuva::ReceiptListener* r) { rpc->removeSnapshot("k", r); }, kRemovalPath,
         RpcManager::kSnapshotRemovalEvent, true, "RpcManager:removeSnapshot failed{\"errorcode\":7"},
        {[&](zuva::ReceiptListener* r) { rpc->sendUnicastSessionRpc("s", 1, 0, "s2", r); }, kSessionUnicastPath,
         RpcManager::kSessionUnicastEvent, false, "RpcManager:The sendUnicastRpc message failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const size_t checks = connect.checkHttpCalls().size();
        CountingReceipt outcome;
        c.send(&outcome);
        ASSERT_TRUE(outcome.waitOutcome());
        EXPECT_EQ(outcome.errors, 1);
        if (c.withReply) {
            EXPECT_EQ(outcome.errorTexts(), std::vector<std::string>({refusal}));
        } else {
            EXPECT_TRUE(outcome.errorTexts().empty());
        }
        ASSERT_EQ(connect.checkHttpCalls().size(), checks + 1);
        // The refusal is passed on together with the session token, once per failed call.
        EXPECT_EQ(connect.checkHttpCalls().back(), std::make_pair(refusal, std::string(kToken)));
        ASSERT_TRUE(service.waitEvents(c.event, 1));
        // "http_error" marks an attempt that got no usable reply. A refusal by the server is
        // reported with the reply's text in its place.
        EXPECT_FALSE(failures(c.event)[0].isMember("http_error"));
        EXPECT_EQ(failures(c.event)[0]["reply_args"].asString(), refusal);
        EXPECT_TRUE(logs.waitContains(c.line));
    }
    std::this_thread::sleep_for(300ms);
    for (const char* path : {kBroadcastPath, kUnicastPath, kRemovalPath, kSessionUnicastPath}) {
        EXPECT_EQ(service.countOf(path), 1u) << path;
    }
}

TEST_F(RpcSendTest, ASessionUnicastWithoutReplyIsToldAtOnce) {
    useRpcTimings(quickResends());
    join();
    refuseEverywhere();
    // Unlike the other kinds this one gets no further attempts: the first refused connection is
    // the outcome. The server is changed all the same, from .2 to .3, so later calls start
    // elsewhere.
    rpc->sendUnicastSessionRpc("s", 1, 0, "s2", &receipt);
    ASSERT_TRUE(receipt.waitOutcome());
    EXPECT_EQ(receipt.errors, 1);
    EXPECT_EQ(zuva::NetManager::getInstance()->getHttpIp(), "127.0.0.3");
    ASSERT_TRUE(service.waitEvents(RpcManager::kSessionUnicastEvent, 1));
    EXPECT_TRUE(failures(RpcManager::kSessionUnicastEvent)[0].isMember("http_error"));
    // Outlasts the re-send delay, so a second attempt would have left a second event.
    std::this_thread::sleep_for(rpcTimings.resendDelay + 200ms);
    EXPECT_EQ(service.events(RpcManager::kSessionUnicastEvent).size(), 1u);
}

TEST_F(RpcSendTest, CallsMadeOutOfTheRoomGoOutInOrderOnceTheUserIsIn) {
    CountingReceipt first, second, third, fourth;
    // The four sends together must return quickly although none can go out yet: waiting for the
    // room must not block the caller.
    const auto before = Clock::now();
    rpc->sendBroadcastRpc("one", 1, 0, &first);
    rpc->sendUnicastRpc("two", 1, 0, "s2", &second);
    rpc->removeSnapshot("three", &third);
    rpc->sendBroadcastRpc("four", "k4", 1, 0, &fourth);
    EXPECT_LT(msBetween(before, Clock::now()), scaledMs(100));
    EXPECT_TRUE(logs.waitContains("RpcManager:Please login to the room first"));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(service.countOf(kBroadcastPath) + service.countOf(kUnicastPath) + service.countOf(kRemovalPath), 0u);
    EXPECT_EQ(first.outcomes() + second.outcomes() + third.outcomes() + fourth.outcomes(), 0);

    const auto join = joinAndNoteWhenIn();
    for (auto* outcome : {&first, &second, &third, &fourth}) {
        ASSERT_TRUE(outcome->waitOutcome());
        EXPECT_EQ(outcome->successes, 1);
        EXPECT_EQ(outcome->outcomes(), 1);
    }
    const auto broadcasts = service.callsTo(kBroadcastPath);
    const auto unicasts = service.callsTo(kUnicastPath);
    const auto removals = service.callsTo(kRemovalPath);
    ASSERT_EQ(broadcasts.size(), 2u);
    ASSERT_EQ(unicasts.size(), 1u);
    ASSERT_EQ(removals.size(), 1u);
    // 200 ms after the join (polled every 20 ms); the calls behind follow without a pause.
    EXPECT_GE(msBetween(join.lastOut, broadcasts[0].at), RpcManager::kAfterJoinDelay.count());
    EXPECT_LE(msBetween(join.in, broadcasts[0].at), scaledMs(700));
    // The calls alternate between three paths, so this chain of times shows one queue for all
    // kinds: "one", "two", "three", "four", as they were made.
    EXPECT_LT(broadcasts[0].at, unicasts[0].at);
    EXPECT_LT(unicasts[0].at, removals[0].at);
    EXPECT_LT(removals[0].at, broadcasts[1].at);
    // Less than a single pause of 200 ms. If each held call waited on its own after the join, the
    // first and the fourth would lie about 600 ms apart.
    EXPECT_LT(msBetween(broadcasts[0].at, broadcasts[1].at), scaledMs(180));
    EXPECT_EQ(broadcasts[1].body["snapshot"].asString(), "k4");
    EXPECT_TRUE(logs.waitContains("RpcManager:failed waite connect"));
    EXPECT_TRUE(logs.waitContains("RpcManager:failed retry"));
}

TEST_F(RpcSendTest, ASessionUnicastOutOfTheRoomIsDroppedAndToldSo) {
    rpc->sendUnicastSessionRpc("now only", 1, 0, "s2", &receipt);
    EXPECT_EQ(receipt.errors, 1);  // at once, on the caller's thread
    join();
    // Well past the 200 ms that held calls wait after a join, so a call kept by mistake would have
    // reached the service by now.
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(service.countOf(kSessionUnicastPath), 0u);
    EXPECT_EQ(receipt.outcomes(), 1);
}

TEST_F(RpcSendTest, HeldCallsEndWithTheRoomTheyWereMadeIn) {
    struct Case {
        const char* name;
        std::function<void()> leave;
    };
    // Both ways of leaving have to end the held calls, so the same steps run once for each.
    const std::vector<Case> cases{
        {"logout", [&] { users->logout(); }},
        {"disConnect", [&] { users->disConnect(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        join();
        // The own session is lost: the room is to be joined again, calls wait for it.
        users->onSecretSelfDisconnect();
        // Out of the room but not yet left: in this state calls are held, and it is the leaving
        // below that must answer them.
        ASSERT_FALSE(users->isLogin());
        CountingReceipt broadcast, removal, packet;
        rpc->sendBroadcastRpc("held", "k", 1, 0, &broadcast);
        rpc->removeSnapshot("k", &removal);
        // No signalling connection is made in this test, yet the packet is held rather than
        // refused at once, because the user being out of the room is looked at first.
        rpc->sendTcpBroadcastRpc("held packet", 1, 0, &packet);
        std::this_thread::sleep_for(60ms);
        EXPECT_EQ(broadcast.outcomes() + removal.outcomes() + packet.outcomes(), 0);
        c.leave();
        for (auto* outcome : {&broadcast, &removal, &packet}) {
            // The errors have to come from leaving itself, before any new join could release the
            // calls.
            ASSERT_TRUE(outcome->waitOutcome(1s));
            EXPECT_EQ(outcome->errors, 1);
        }
        // The next room gets none of them.
        const size_t sent = service.countOf(kBroadcastPath) + service.countOf(kRemovalPath);
        join();
        std::this_thread::sleep_for(400ms);
        EXPECT_EQ(service.countOf(kBroadcastPath) + service.countOf(kRemovalPath), sent);
        for (auto* outcome : {&broadcast, &removal, &packet}) EXPECT_EQ(outcome->outcomes(), 1);
        // Ends the second room so that the next case begins with a fresh join.
        users->disConnect();
    }
}

TEST_F(RpcSendTest, AServerErrorWhileOutOfTheRoomHoldsTheCallForOneOutcome) {
    join();
    Gate gate;
    std::atomic<int> answered{0};
    service.on(kBroadcastPath, [&](const RoomService::Call&) {
        // The first request alone stops at the gate and is then refused; later ones get the
        // default reply. That lets the user drop out of the room while the request is on its way.
        if (answered++ == 0) {
            gate.pass();
            return RoomService::Reply{200, R"({"errorcode":5})"};
        }
        return RoomService::Reply();
    });
    rpc->sendBroadcastRpc("across", 1, 0, &receipt);
    ASSERT_TRUE(gate.waitForWaiting(1));
    // The order matters: the user is out before the gate opens, so the refusal is met out of the
    // room. In the room the same kind of reply would be told to the receipt at once.
    users->onSecretSelfDisconnect();
    gate.open();
    // The check of the reply shows that the refusal has been received, so an outcome still at zero
    // afterwards means held and not merely late.
    ASSERT_TRUE(waitFor([&] { return connect.checkHttpCalls().size() == 1; }));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(receipt.outcomes(), 0);  // held, not told yet

    const size_t ends = journal.count("loginEnd");
    users->reLogin();
    ASSERT_TRUE(journal.waitCount("loginEnd", ends + 1));
    ASSERT_TRUE(receipt.waitOutcome());
    EXPECT_EQ(receipt.successes, 1);
    // One refused request and one after the return to the room, but a single outcome for the
    // caller.
    EXPECT_EQ(service.countOf(kBroadcastPath), 2u);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(receipt.outcomes(), 1);
}

TEST_F(RpcSendTest, AnAttemptWithoutReplyOutOfTheRoomIsHeldWithoutSpendingTheBudget) {
    join();
    Gate gate;
    std::atomic<int> answered{0};
    service.on(kUnicastPath, [&](const RoomService::Call&) {
        if (answered++ == 0) {
            // An empty body counts as no reply, which in the room would cost an attempt and report
            // a failure event.
            gate.pass();
            return RoomService::Reply{200, ""};
        }
        return RoomService::Reply();
    });
    rpc->sendUnicastRpc("across", 1, 0, "s2", &receipt);
    ASSERT_TRUE(gate.waitForWaiting(1));
    users->onSecretSelfDisconnect();
    gate.open();
    // Neither an outcome nor an event is expected, so there is nothing to wait for and a fixed
    // pause has to do.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(receipt.outcomes(), 0);
    // No event means the attempt was not treated as a failure. The call is kept for the next time
    // in the room, where its second request succeeds.
    EXPECT_TRUE(service.events(RpcManager::kUnicastEvent).empty());

    const size_t ends = journal.count("loginEnd");
    users->reLogin();
    ASSERT_TRUE(journal.waitCount("loginEnd", ends + 1));
    ASSERT_TRUE(receipt.waitOutcome());
    EXPECT_EQ(receipt.successes, 1);
    EXPECT_EQ(service.countOf(kUnicastPath), 2u);
}

TEST_F(RpcSendTest, TheManagersEndAnswersTheCallsItHolds) {
    CountingReceipt broadcast, unicast, packet;
    rpc->sendBroadcastRpc("b", 1, 0, &broadcast);
    rpc->sendUnicastRpc("u", 1, 0, "s2", &unicast);
    rpc->sendTcpUnicastRpc("p", 1, 0, "s2", &packet);
    std::this_thread::sleep_for(50ms);
    // The SDK-wide pointers are cleared before the manager is destroyed, so nothing can reach it
    // through them during or after its end.
    zuva::ZuvaSDKManager::rpcManager = nullptr;
    zuva::ZuvaSDKManager::secretRpcManagerListener = nullptr;
    rpc.reset();
    for (auto* outcome : {&broadcast, &unicast, &packet}) {
        // Checked without waiting: the manager must have answered its held calls by the time
        // reset() returns, since the receipts are raw pointers that their owner may then release.
        EXPECT_EQ(outcome->errors, 1);
        EXPECT_EQ(outcome->outcomes(), 1);
    }
}

TEST_F(RpcSendTest, TheManagersEndAnswersACallWaitingToBeSentAgain) {
    join();
    refuseEverywhere();
    rpc->sendBroadcastRpc("b", 1, 0, &receipt);
    // The first failure event shows that one attempt has been made and the call is now in the
    // pause before its next one. Ending the manager in this state must cut the pause short and
    // tell one error.
    ASSERT_TRUE(service.waitEvents(RpcManager::kBroadcastEvent, 1));
    zuva::ZuvaSDKManager::rpcManager = nullptr;
    zuva::ZuvaSDKManager::secretRpcManagerListener = nullptr;
    rpc.reset();
    EXPECT_EQ(receipt.errors, 1);
    EXPECT_EQ(receipt.outcomes(), 1);
}
