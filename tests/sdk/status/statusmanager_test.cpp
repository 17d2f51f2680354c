#include "Sdk/v3/manager/statusmanager.h"

#include <memory>

#include "Sdk/v3/entity/api/statusaddbean.h"
#include "Sdk/v3/entity/api/statusdeletebean.h"
#include "Sdk/v3/entity/api/statusupdatebean.h"
#include "Sdk/v3/manager/secret/secretstreammanagerlistener.h"
#include "roomfixture.h"

namespace zvtest {
namespace {

using zuva::Status;
using zuva::StatusManager;

constexpr const char* kAdd = "room/status/add.do";
constexpr const char* kDelete = "room/status/delete.do";
constexpr const char* kUpdate = "room/status/update.do";

// One line per status, for example "abc/st-1/s-7/old". A status with nothing set becomes "///",
// which is how an empty previous record shows up in the events.
std::string describe(const Status& status) {
    return status.getTag() + "/" + status.getStatus_id() + "/" + status.getSession_id() + "/" +
           status.getStatus_extend();
}

// Every status event as "added:<tag/id/session/extend>" etc., with the thread it came on.
class RecordingStatusListener : public zuva::StatusListener {
public:
    void onStatusAdded(const Status& status) override { record("added:" + describe(status)); }
    void onStatusChanged(const Status& previous, const Status& current) override {
        // Both records go into a single entry, previous before current, so one change counts as
        // one event.
        record("changed:" + describe(previous) + ">" + describe(current));
    }
    void onStatusDeleted(const Status& status) override { record("deleted:" + describe(status)); }

    std::vector<std::string> events() const { return journal.all(); }
    std::vector<std::thread::id> eventThreads() const { return journal.threads(); }
    bool waitCount(size_t n) const { return journal.waitSize(n); }

private:
    void record(const std::string& entry) { journal.add(entry); }

    Journal journal;
};

// The stream manager's internal side: records the changed streams handed on.
class StreamChangeSpy : public zuva::SecretStreamManagerListener {
public:
    void onSecretStreamCreate(const zuva::StreamBean&) override {}
    void onSecretStreamDestory(const zuva::StreamBean&) override {}
    void onSecretStreamChanged(const zuva::Stream& stream) override {
        // Stream id and status id together, as in "7_9@st-s", so a test sees both which stream
        // changed and which status it came from.
        changed.add(stream.getStreamId() + "@" + stream.getStatus_id());
    }
    void onSecretStreamList(const std::list<zuva::StreamBean>&) override {}
    void onClearStream() override {}
    void onReconnect() override {}

    std::vector<std::string> changes() const { return changed.all(); }

private:
    Journal changed;
};

// Beans are made from JSON text, so the bean's own parsing is part of what is tested. The default
// session differs from the fake's own one.
zuva::StatusAddBean addBean(const std::string& id, const std::string& tag, const std::string& extend,
                            const std::string& session = "s-other") {
    Json::Value body(Json::objectValue);
    body["status_id"] = id;
    body["tag"] = tag;
    body["status_extend"] = extend;
    body["session_id"] = session;
    return zuva::StatusAddBean(zuva::json::write(body));
}

// Carries no session and no payload, so if a deleted event shows them, they must come from the
// record the manager had stored.
zuva::StatusDeleteBean deleteBean(const std::string& id, const std::string& tag) {
    Json::Value body(Json::objectValue);
    body["status_id"] = id;
    body["tag"] = tag;
    return zuva::StatusDeleteBean(zuva::json::write(body));
}

// Carries no tag, so the manager has to find the status by its id across the tags it holds.
zuva::StatusUpdateBean updateBean(const std::string& id, const std::string& extend) {
    Json::Value body(Json::objectValue);
    body["status_id"] = id;
    body["status_extend"] = extend;
    return zuva::StatusUpdateBean(zuva::json::write(body));
}

// Order and duplicates are kept, since the tests compare both.
std::vector<std::string> idsOf(const std::list<Status>& statuses) {
    std::vector<std::string> ids;
    for (const Status& status : statuses) ids.push_back(status.getStatus_id());
    return ids;
}

class StatusManagerTest : public RoomStateFixture {
protected:
    void SetUp() override {
        RoomStateFixture::SetUp();
        // A short delay keeps retry tests quick: five attempts have four gaps, so 4 x 30 ms = 120
        // ms of waiting.
        remakeManager(30ms);
        zuva::ZuvaSDKManager::secretStreamManagerListener = &streamSpy;
    }

    // Replaces the manager by one with another retry delay. The holder's pointers must follow the
    // new object, and the listener is registered again because a new manager does not know it.
    // Call it before sending requests or adding states, as those belong to the old manager.
    void remakeManager(std::chrono::milliseconds retryDelay) {
        manager.reset();
        StatusManager::Timings timings;
        timings.retryDelay = retryDelay;
        manager = std::make_unique<StatusManager>(timings);
        zuva::ZuvaSDKManager::statusManager = manager.get();
        zuva::ZuvaSDKManager::secretStatusManagerListener = manager.get();
        manager->addListener(&listener);
    }

    // A push whose transfers all fail: five attempts `retryDelay` apart, then one error.
    void expectFiveAttemptsThenFailure(std::chrono::milliseconds retryDelay);

    void TearDown() override {
        manager.reset();
        zuva::ZuvaSDKManager::statusManager = nullptr;
        zuva::ZuvaSDKManager::secretStatusManagerListener = nullptr;
        zuva::ZuvaSDKManager::secretStreamManagerListener = nullptr;
        RoomStateFixture::TearDown();
    }

    RecordingStatusListener listener;
    StreamChangeSpy streamSpy;
    RecordingReceipt receipt;
    // Declared last, so that it is also destroyed before the listener, the spy and the receipt if
    // TearDown has not already done so.
    std::unique_ptr<StatusManager> manager;
};

// ---- requests ----

TEST_F(StatusManagerTest, RefusesEveryCallOutsideTheRoomAtOnce) {
    users.joined = false;
    RecordingReceipt push, remove, update;
    manager->pushStatus("abc", "{}", &push);
    manager->deleteStatus("st-1", &remove);
    manager->updateStatus("st-1", "{}", &update);
    // No wait is needed: the refusal comes on the calling thread before the call returns, which
    // the thread check confirms.
    for (RecordingReceipt* r : {&push, &remove, &update}) {
        EXPECT_EQ(r->errors(), 1);
        EXPECT_EQ(r->outcomes(), 1);
        EXPECT_EQ(r->lastThread(), std::this_thread::get_id());
    }
    EXPECT_TRUE(logs.waitContains("StatusManager:Please login to the room first"));
    // Gives a request that should not exist time to arrive before the count is read as zero.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(service.callCount(), 0u);
}

TEST_F(StatusManagerTest, PushSendsTheStateAndReportsTheNewStatusId) {
    // A reply of the service and the text the receipt should get with its success. A status_id
    // that is missing or not a string still means success, with an empty text.
    struct Case {
        const char* reply;
        const char* statusId;
    };
    const Case cases[] = {
        {R"({"errorcode":0,"status_id":"st-9"})", "st-9"},
        {R"({"status_id":"st-10"})", "st-10"},  // no errorcode: success
        {R"({"errorcode":0,"status_id":17})", ""},
        {R"({"errorcode":0})", ""},
    };
    // The service keeps the calls of earlier cases, so the expected count grows by one per case
    // instead of starting again.
    size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        service.reply(kAdd, c.reply);
        RecordingReceipt r;
        manager->pushStatus("abc", R"({"a":1})", &r);
        ASSERT_TRUE(r.waitOutcomes(1));
        EXPECT_EQ(r.successes(), 1);
        EXPECT_EQ(r.lastText(), c.statusId);
        ++sent;
        ASSERT_EQ(service.countOf(kAdd), sent);
    }
    const RoomService::Call call = service.callsTo(kAdd).front();
    // Compares the raw text, so key order and escaping count too: the payload travels as a string
    // inside the JSON, with its quotes escaped.
    EXPECT_EQ(call.raw,
              std::string(R"({"session_token":")") + kToken + R"(","status_extend":"{\"a\":1}","tag":"abc"})");
    EXPECT_FALSE(logs.text().find(kToken) != std::string::npos) << "the session token reached a log line";
}

TEST_F(StatusManagerTest, PushRefusedByTheServerFailsWithTheReplyAndIsNotRetried) {
    // Two kinds of refusal: a reply with an errorcode other than 0, and one that is no JSON at
    // all. Either way the receipt gets the reply text unchanged.
    for (const std::string& reply : {std::string(R"({"errorcode":3,"msg":"no"})"), std::string("not json")}) {
        SCOPED_TRACE(reply);
        service.reply(kAdd, reply);
        // Calls and events pile up over the loop, so each round compares with the counts it
        // started from.
        const size_t before = service.countOf(kAdd);
        const size_t eventsBefore = service.events(StatusManager::kAddEvent).size();
        RecordingReceipt r;
        manager->pushStatus("abc", "{}", &r);
        ASSERT_TRUE(r.waitOutcomes(1));
        EXPECT_EQ(r.errors(), 1);
        EXPECT_EQ(r.lastText(), reply);
        ASSERT_TRUE(service.waitEvents(StatusManager::kAddEvent, eventsBefore + 1));
        // The http_error mark belongs to transfers that failed. Here the transfer worked and the
        // server said no, so the event must not carry it.
        EXPECT_FALSE(service.events(StatusManager::kAddEvent).back()["msg"].asString().find("http_error") !=
                     std::string::npos);
        // Several times the fixture's 30 ms retry delay, so a retry would have shown up by now.
        std::this_thread::sleep_for(150ms);
        EXPECT_EQ(service.countOf(kAdd), before + 1);
        EXPECT_EQ(r.outcomes(), 1);
    }
    const auto checks = connect.checkHttpCalls();
    // One check per refused reply, each with the session token that the request was sent with.
    ASSERT_EQ(checks.size(), 2u);
    EXPECT_EQ(checks[0].second, kToken);
}

void StatusManagerTest::expectFiveAttemptsThenFailure(std::chrono::milliseconds retryDelay) {
    remakeManager(retryDelay);
    useDeadServer();
    // Taken after the switch to the dead server, since the error text is expected to end with the
    // URL that was really tried.
    const std::string url = baseUrl() + kAdd;
    manager->pushStatus("abc", "{}", &receipt);
    // Four gaps between five attempts, plus 6 s for the transfers themselves: a delay of 100 ms
    // gives a limit of 6400 ms.
    ASSERT_TRUE(receipt.waitOutcomes(1, 4 * retryDelay + 6000ms));
    EXPECT_EQ(receipt.errors(), 1);
    const std::string text = receipt.lastText();
    EXPECT_NE(text.find("code:0"), std::string::npos) << text;
    // Cuts off the last url.size() + 4 characters, the 4 being the length of "url:", so the URL
    // must be the very end of the text.
    EXPECT_EQ(text.substr(text.size() - url.size() - 4), "url:" + url);

    // The manager logs one such line per attempt, so the lines give both the number of attempts
    // and their spacing.
    const auto attempts = logs.timesOf("StatusManager:pushStatus:");
    ASSERT_EQ(attempts.size(), 5u);
    for (size_t i = 1; i < attempts.size(); ++i) {
        // The gap may be 50 ms short and 900 ms long to allow for timer and scheduling delays:
        // with 100 ms, from 50 to 1000 ms is accepted.
        EXPECT_GE(msBetween(attempts[i - 1], attempts[i]), retryDelay.count() - 50);
        EXPECT_LE(msBetween(attempts[i - 1], attempts[i]), retryDelay.count() + 900);
    }
    // Each failed attempt uploads an event of its own, although the receipt hears of the failure
    // just once, at the end.
    ASSERT_TRUE(service.waitEvents(StatusManager::kAddEvent, 5));
    EXPECT_NE(service.events(StatusManager::kAddEvent).front()["msg"].asString().find("http_error"), std::string::npos);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(receipt.outcomes(), 1);
}

TEST_F(StatusManagerTest, PushWhoseTransfersFailIsTriedFiveTimesThenFails) { expectFiveAttemptsThenFailure(100ms); }

TEST_F(StatusManagerTest, PushWhoseTransfersFailIsTriedFiveTimesOneSecondApartRealtime) {
    // The same check with the manager's own delay constant, so this test takes at least about four
    // times that delay.
    expectFiveAttemptsThenFailure(StatusManager::kRetryDelay);
}

TEST_F(StatusManagerTest, PushSucceedsWhenARetryReachesTheServerAndANewPushCountsAfresh) {
    useDeadServer();
    service.reply(kAdd, R"({"errorcode":0,"status_id":"st-3"})");
    remakeManager(150ms);
    manager->pushStatus("abc", "{}", &receipt);
    // By the third line at least two transfers have failed, and attempts are still left. The 150
    // ms delay gives time to switch servers before the fourth.
    ASSERT_TRUE(waitFor([&] { return logs.timesOf("StatusManager:pushStatus:").size() >= 3; }));
    useLiveServer();
    ASSERT_TRUE(receipt.waitOutcomes(1));
    EXPECT_EQ(receipt.successes(), 1);
    EXPECT_EQ(receipt.lastText(), "st-3");

    // The failures of the earlier push do not shorten the next one's attempts.
    useDeadServer();
    // The log still holds the lines of the first push, so the new attempts are counted from here.
    const size_t before = logs.timesOf("StatusManager:pushStatus:").size();
    RecordingReceipt next;
    manager->pushStatus("abc", "{}", &next);
    ASSERT_TRUE(next.waitOutcomes(1));
    EXPECT_EQ(next.errors(), 1);
    // Exactly five again. If the failures of the first push were still counted, the second would
    // give up sooner.
    EXPECT_EQ(logs.timesOf("StatusManager:pushStatus:").size() - before, 5u);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(receipt.outcomes(), 1);
}

TEST_F(StatusManagerTest, UpdateAndDeleteSucceedOnlyOnErrorcodeZero) {
    // Update and delete share their rules for success and refusal, so the same steps run for both;
    // isUpdate chooses the call and whether a payload is expected.
    struct Case {
        const char* path;
        uint32_t event;
        bool isUpdate;
    };
    const Case cases[] = {{kUpdate, StatusManager::kUpdateEvent, true}, {kDelete, StatusManager::kDeleteEvent, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Takes the receipt by reference, so the success and the refusal are each recorded in a
        // receipt of their own.
        auto call = [&](RecordingReceipt& r) {
            if (c.isUpdate) {
                manager->updateStatus("st-5", R"({"v":2})", &r);
            } else {
                manager->deleteStatus("st-5", &r);
            }
        };
        service.reply(c.path, R"({"errorcode":0})");
        RecordingReceipt ok;
        call(ok);
        ASSERT_TRUE(ok.waitOutcomes(1));
        EXPECT_EQ(ok.successes(), 1);

        const std::string refusal = R"({"errorcode":7})";
        service.reply(c.path, refusal);
        // Read just before the refused call, so that the check below proves this one reply was
        // handed to checkHttp() exactly once.
        const size_t checks = connect.checkHttpCalls().size();
        RecordingReceipt refused;
        call(refused);
        ASSERT_TRUE(refused.waitOutcomes(1));
        EXPECT_EQ(refused.errors(), 1);
        EXPECT_EQ(refused.lastText(), refusal);
        EXPECT_EQ(connect.checkHttpCalls().size(), checks + 1);
        EXPECT_EQ(connect.checkHttpCalls().back().first, refusal);
        EXPECT_TRUE(service.waitEvents(c.event, 1));

        // The latest call is the refused one; the accepted call before it was made with the same
        // arguments.
        const Json::Value body = service.callsTo(c.path).back().body;
        EXPECT_EQ(body["status_id"].asString(), "st-5");
        EXPECT_EQ(body["session_token"].asString(), kToken);
        if (c.isUpdate) {
            EXPECT_EQ(body["status_extend"].asString(), R"({"v":2})");
        }
    }
}

TEST_F(StatusManagerTest, UpdateRetriesFailedTransfersButDeleteDoesNot) {
    useDeadServer();
    manager->updateStatus("st-5", "{}", &receipt);
    ASSERT_TRUE(receipt.waitOutcomes(1));
    EXPECT_EQ(receipt.errors(), 1);
    // Five update events stand for five attempts, as each failed transfer uploads one.
    ASSERT_TRUE(service.waitEvents(StatusManager::kUpdateEvent, 5));

    RecordingReceipt removal;
    manager->deleteStatus("st-5", &removal);
    ASSERT_TRUE(removal.waitOutcomes(1));
    EXPECT_EQ(removal.errors(), 1);
    ASSERT_TRUE(service.waitEvents(StatusManager::kDeleteEvent, 1));
    // Longer than the four 30 ms gaps of a full retry series, so a repeated delete would have been
    // counted by now.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(service.events(StatusManager::kDeleteEvent).size(), 1u);
    EXPECT_EQ(service.events(StatusManager::kUpdateEvent).size(), 5u);
    EXPECT_EQ(receipt.outcomes(), 1);
    EXPECT_EQ(removal.outcomes(), 1);
}

TEST_F(StatusManagerTest, EmptyStatusIdSendsNothingAndFailsTheReceipt) {
    RecordingReceipt remove, update;
    manager->deleteStatus("", &remove);
    manager->updateStatus("", "{}", &update);
    // Without a receipt there is nobody to tell, and the call must still return without sending.
    manager->deleteStatus("");
    // Checked without waiting, so the receipts have to be failed before the calls return.
    EXPECT_EQ(remove.errors(), 1);
    EXPECT_EQ(update.errors(), 1);
    EXPECT_EQ(remove.lastText(), StatusManager::kEmptyStatusId);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(service.callCount(), 0u);
}

TEST_F(StatusManagerTest, UpdateKeepsAnRtmpPayloadOutOfTheLogsAndEvents) {
    const std::string payload = R"({"aid":7,"vid":9,"url":"rtmp://live.example/app/streamkey-4711"})";
    // A refusal is used because it makes the manager upload an event, which gives the searches
    // below an upload to look through.
    service.reply(kUpdate, R"({"errorcode":9})");
    manager->updateStatus("st-8", payload, &receipt);
    ASSERT_TRUE(receipt.waitOutcomes(1));
    ASSERT_TRUE(service.waitEvents(StatusManager::kUpdateEvent, 1));
    // The service must get the payload unchanged; it is to be kept out of the log lines and the
    // event uploads alone.
    EXPECT_EQ(service.callsTo(kUpdate).front().body["status_extend"].asString(), payload);
    EXPECT_EQ(logs.text().find("streamkey-4711"), std::string::npos);
    EXPECT_EQ(service.allUploads().find("streamkey-4711"), std::string::npos);
}

TEST_F(StatusManagerTest, DestroyingTheManagerAnswersARetryStillWaiting) {
    // Far longer than the test runs, so both requests are still waiting for their second attempt
    // when the manager is destroyed.
    remakeManager(10s);
    useDeadServer();
    manager->pushStatus("abc", "{}", &receipt);
    manager->updateStatus("st-1", "{}", &receipt);
    // The event shows that the first attempt has failed, so from here on the request is waiting
    // and not in a transfer.
    ASSERT_TRUE(service.waitEvents(StatusManager::kAddEvent, 1));
    ASSERT_TRUE(service.waitEvents(StatusManager::kUpdateEvent, 1));
    const auto start = Clock::now();
    manager.reset();
    // Well below the 10 s delay: the destructor must end the waits instead of sitting them out.
    EXPECT_LT(msBetween(start, Clock::now()), 3000);
    // Read without waiting. Both requests share this receipt, and both must be answered by the
    // time reset() returns.
    EXPECT_EQ(receipt.errors(), 2);
    EXPECT_EQ(receipt.outcomes(), 2);
}

// ---- pushed states ----

TEST_F(StatusManagerTest, AddedStatesAreKeptPerTagWithDuplicatesAndToldOnTheNotificationThread) {
    manager->onSecretStatusAdd(addBean("st-1", "abc", "{}"));
    // The same id under the same tag a second time: it is stored and told again, not merged with
    // the first.
    manager->onSecretStatusAdd(addBean("st-1", "abc", "{}"));
    manager->onSecretStatusAdd(addBean("st-2", "", "{}"));
    manager->onSecretStatusAdd(addBean("st-3", "xyz", "{}"));
    EXPECT_EQ(idsOf(manager->getStatusArr("abc")), (std::vector<std::string>{"st-1", "st-1"}));
    // A status with an empty tag is told to the listener but cannot be read back under the empty
    // tag.
    EXPECT_TRUE(manager->getStatusArr("").empty());
    EXPECT_EQ(idsOf(manager->getStatusArr("xyz")), (std::vector<std::string>{"st-3"}));
    EXPECT_TRUE(manager->getStatusArr("none").empty());

    ASSERT_TRUE(listener.waitCount(4));
    EXPECT_EQ(listener.events(), (std::vector<std::string>{"added:abc/st-1/s-other/{}", "added:abc/st-1/s-other/{}",
                                                           "added:/st-2/s-other/{}", "added:xyz/st-3/s-other/{}"}));
    // Added events come on another thread, so a listener must not count on having been told when
    // onSecretStatusAdd() returns.
    for (std::thread::id id : listener.eventThreads()) EXPECT_NE(id, std::this_thread::get_id());
}

TEST_F(StatusManagerTest, DeletedStateIsToldWithTheStoredRecordAndOnlyWhenFound) {
    manager->onSecretStatusAdd(addBean("st-1", "abc", R"({"x":1})", "s-7"));
    manager->onSecretStatusAdd(addBean("st-2", "abc", "{}"));
    ASSERT_TRUE(listener.waitCount(2));

    manager->onSecretStatusDelete(deleteBean("st-9", "abc"));  // id not held
    manager->onSecretStatusDelete(deleteBean("st-1", "xyz"));  // other tag
    manager->onSecretStatusDelete(deleteBean("st-1", "abc"));
    // The third event has to be the real deletion. Had one of the two misses been told, it would
    // have taken this place.
    ASSERT_TRUE(listener.waitCount(3));
    // Session and payload come from the stored record, as the delete bean has neither.
    EXPECT_EQ(listener.events().back(), R"(deleted:abc/st-1/s-7/{"x":1})");
    EXPECT_EQ(idsOf(manager->getStatusArr("abc")), (std::vector<std::string>{"st-2"}));

    manager->onSecretStatusDelete(deleteBean("st-2", "abc"));
    ASSERT_TRUE(listener.waitCount(4));
    EXPECT_TRUE(manager->getStatusArr("abc").empty());
    std::this_thread::sleep_for(100ms);
    // Two adds and two deletions; the misses have left no late event behind.
    EXPECT_EQ(listener.events().size(), 4u);
}

TEST_F(StatusManagerTest, ChangedStateReplacesThePayloadMovesToTheEndAndIsToldAtOnce) {
    manager->onSecretStatusAdd(addBean("st-1", "abc", "old", "s-7"));
    manager->onSecretStatusAdd(addBean("st-2", "abc", "two"));
    // Adds are told on another thread and changes on this one, so without this wait the change
    // could be recorded ahead of them.
    ASSERT_TRUE(listener.waitCount(2));

    manager->onSecretStatusChanged(updateBean("st-1", "new"));
    ASSERT_EQ(listener.events().size(), 3u);  // told on the calling thread, before returning
    // Tag and session are carried over from the stored record, because the update brings just an
    // id and a payload.
    EXPECT_EQ(listener.events().back(), "changed:abc/st-1/s-7/old>abc/st-1/s-7/new");
    EXPECT_EQ(listener.eventThreads().back(), std::this_thread::get_id());
    const std::list<Status> stored = manager->getStatusArr("abc");
    // The changed status is now behind st-2, so a caller must not rely on a status keeping its
    // place.
    EXPECT_EQ(idsOf(stored), (std::vector<std::string>{"st-2", "st-1"}));
    EXPECT_EQ(stored.back().getStatus_extend(), "new");

    // A status that is not held: told with an empty previous, nothing stored.
    manager->onSecretStatusChanged(updateBean("st-9", "lost"));
    // Even the id is missing from the current record: of the update for st-9 only the payload
    // reaches the listener.
    EXPECT_EQ(listener.events().back(), "changed:///>///lost");
    EXPECT_EQ(manager->getStatusArr("abc").size(), 2u);
    // A change under an ordinary tag is of no concern to the stream manager.
    EXPECT_TRUE(streamSpy.changes().empty());
}

TEST_F(StatusManagerTest, ChangedStreamStateIsHandedToTheStreamManagerAcrossTags) {
    // A stream payload is JSON that holds further JSON as escaped strings. The aid 7 and vid 9
    // inside stream_info give the stream id "7_9" expected below; the changed version adds a
    // width.
    const std::string stream =
        R"({"room_sdk_id":"r","session_id":"s-7","session_extend":"{}","user_extend":"{\"user_id\":\"u7\"}","stream_info":"{\"aid\":7,\"vid\":9}"})";
    const std::string changed =
        R"({"room_sdk_id":"r","session_id":"s-7","session_extend":"{}","user_extend":"{\"user_id\":\"u7\"}","stream_info":"{\"aid\":7,\"vid\":9,\"width\":640}"})";
    manager->onSecretStatusAdd(addBean("st-r", "rtmp", R"({"aid":1,"vid":2,"key":"sk-secret"})"));
    manager->onSecretStatusAdd(addBean("st-s", "stream", stream));
    manager->onSecretStatusChanged(updateBean("st-s", changed));
    // The update names no tag, yet the status is found under "stream" while "rtmp" holds one as
    // well, and the stream carries the id of its status.
    EXPECT_EQ(streamSpy.changes(), (std::vector<std::string>{"7_9@st-s"}));
    EXPECT_EQ(manager->getStatusArr("stream").front().getStatus_extend(), changed);

    // An RTMP entry's payload is not logged.
    manager->onSecretStatusChanged(updateBean("st-r", R"({"aid":1,"vid":2,"key":"sk-secret-2"})"));
    // Still one: a change under "rtmp" is not handed on as a stream.
    EXPECT_EQ(streamSpy.changes().size(), 1u);
    EXPECT_EQ(logs.text().find("sk-secret-2"), std::string::npos);
}

TEST_F(StatusManagerTest, ClearForgetsTheStoredStatesSoANewJoinStartsAfresh) {
    manager->onSecretStatusAdd(addBean("st-1", "abc", "{}"));
    manager->onSecretStatusAdd(addBean("st-2", "xyz", "{}"));
    manager->onClearStatus();
    EXPECT_TRUE(manager->getStatusArr("abc").empty());
    EXPECT_TRUE(manager->getStatusArr("xyz").empty());
    manager->onSecretStatusAdd(addBean("st-1", "abc", "{}"));
    // One and not two. Duplicates are kept, so an old st-1 that survived the clearing would show
    // here.
    EXPECT_EQ(manager->getStatusArr("abc").size(), 1u);
    ASSERT_TRUE(listener.waitCount(3));
    // The third event is the new add, which shows that clearing told the listener nothing.
    EXPECT_EQ(listener.events()[2], "added:abc/st-1/s-other/{}");
}

// A listener may read the states back from inside its callbacks.
class ReadingListener : public zuva::StatusListener {
public:
    // Keeps a reference, so the manager must outlive the listener. Reading from a callback would
    // deadlock if the manager told its listeners while holding the lock that getStatusArr() needs.
    explicit ReadingListener(StatusManager& manager) : manager(manager) {}
    void onStatusAdded(const Status& status) override { seen += manager.getStatusArr(status.getTag()).size(); }
    void onStatusChanged(const Status&, const Status& current) override {
        seen += manager.getStatusArr(current.getTag()).size();
    }
    void onStatusDeleted(const Status& status) override { seen += manager.getStatusArr(status.getTag()).size(); }
    // Atomic because added and deleted events come on the notification thread, while changes are
    // told on the thread that calls the manager.
    std::atomic<size_t> seen{0};

private:
    StatusManager& manager;
};

TEST_F(StatusManagerTest, ListenersMayReadTheStatesFromTheirCallbacks) {
    ReadingListener reader(*manager);
    manager->addListener(&reader);
    manager->onSecretStatusAdd(addBean("st-1", "abc", "{}"));
    manager->onSecretStatusChanged(updateBean("st-1", "x"));
    manager->onSecretStatusDelete(deleteBean("st-1", "abc"));
    ASSERT_TRUE(listener.waitCount(3));
    // The add and delete callbacks may run after the status has gone and then add 0. The change is
    // told at once, with the status expected to be held, so at least 1 is reached whatever the
    // timing.
    EXPECT_TRUE(waitFor([&] { return reader.seen.load() >= 1; }));
    // The reader lives on this test's stack and the manager lives on until TearDown, so it has to
    // be unregistered here.
    manager->removeListener(&reader);
}

TEST_F(StatusManagerTest, ConcurrentPushesReadsAndListenerChangesAreSafe) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value, because the loop changes its own copy while the threads run.
        threads.emplace_back([&, t] {
            // One listener per thread, so registrations come and go while other threads are
            // causing events.
            RecordingStatusListener extra;
            for (int i = 0; i < 200; ++i) {
                // Ids differ between threads but repeat within one, under changing tags: thread 0
                // uses st-0-3 with tag0 at i = 3 and with tag1 at i = 13.
                const std::string id = "st-" + std::to_string(t) + "-" + std::to_string(i % 10);
                const std::string tag = "tag" + std::to_string(i % 3);
                manager->onSecretStatusAdd(addBean(id, tag, "{}"));
                manager->onSecretStatusChanged(updateBean(id, std::to_string(i)));
                // i % 10 is odd just when i is, so ids that end in an even digit are not deleted.
                // They are why states must be left at the end.
                if (i % 2) manager->onSecretStatusDelete(deleteBean(id, tag));
                manager->getStatusArr(tag);
                // Registered at i = 0, 50, 100 and 150 and removed at 25, 75, 125 and 175.
                if (i % 50 == 0) manager->addListener(&extra);
                if (i % 50 == 25) manager->removeListener(&extra);
            }
            // The listener is already out after i = 175, so this also checks that removing an
            // absent one does no harm. It must not stay registered beyond this scope.
            manager->removeListener(&extra);
        });
    }
    for (std::thread& thread : threads) thread.join();
    if (::testing::Test::HasFailure()) return;
    // The exact number is not checked, just that the states under ids with an even last digit have
    // not all been lost.
    size_t stored = 0;
    for (const char* tag : {"tag0", "tag1", "tag2"}) stored += manager->getStatusArr(tag).size();
    EXPECT_GT(stored, 0u);
}

}  // namespace
}  // namespace zvtest
