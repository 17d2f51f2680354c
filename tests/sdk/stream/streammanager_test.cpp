/*
 * Drives a stream manager against a scripted HTTP service and fake user and connection managers,
 * checking what it stores, tells its listener and sends. Pushed streams are stored and announced
 * under their owner's record; if the owner is unknown they wait until the user manager delivers
 * it. Publishing reports to a receipt and keeps the status id from the reply, which later stops
 * and updates need. Updates run through the status manager, so that one must be registered first.
 * Many outcomes arrive on other threads, so tests wait for counts before comparing, and use short
 * sleeps to show that nothing further happens.
 */
#include "Sdk/v3/manager/streammanager.h"

#include <memory>

#include "Sdk/v3/entity/api/streambean.h"
#include "Sdk/v3/manager/statusmanager.h"
#include "roomfixture.h"

namespace zvtest {
namespace {

using zuva::Stream;
using zuva::StreamBean;
using zuva::StreamManager;

// These paths are used both to script replies and to count requests. Streams and RTMP entries
// share add, delete and update and differ in the tag of the body.
constexpr const char* kAdd = "room/status/add.do";
constexpr const char* kDelete = "room/status/delete.do";
constexpr const char* kUpdate = "room/status/update.do";
constexpr const char* kMediaIds = "only/index.do";

// The session id ties this record to a stream's owner; the nickname travels inside user_extend, as
// it does in a stream text.
zuva::User member(const std::string& sessionId, const std::string& userId, const std::string& nickname) {
    zuva::User user;
    user.setSession_id(sessionId);
    user.setUser_extend(memberProfile(userId, nickname));
    return user;
}

// A stream status text as the server keeps it.
std::string streamText(unsigned aid, unsigned vid, const std::string& sessionId = "s-5",
                       const std::string& userId = "u5", const std::string& nickname = "from-push") {
    Json::Value info(Json::objectValue);
    info["aid"] = aid;
    info["vid"] = vid;
    Json::Value root(Json::objectValue);
    root["room_sdk_id"] = "room-1";
    root["session_id"] = sessionId;
    root["session_extend"] = "{}";
    // The default nickname "from-push" differs from those given to member(), so an event shows
    // whether its name came from the push or from the user manager.
    root["user_extend"] = memberProfile(userId, nickname);
    root["stream_info"] = zuva::json::write(info);
    return zuva::json::write(root);
}

// The session id goes both into the text and beside it, so the two agree for each bean built here.
StreamBean bean(unsigned aid, unsigned vid, const std::string& statusId, const std::string& sessionId = "s-5",
                const std::string& userId = "u5") {
    return StreamBean(streamText(aid, vid, sessionId, userId), sessionId, statusId);
}

// A stream with no data gives "@:", which is how the destroy event for an unknown status id is
// recognised.
std::string describe(const Stream& stream) {
    return stream.getStreamId() + "@" + stream.getStatus_id() + ":" + stream.userNickName();
}

// Every stream event as "created:<id@status:nickname>" etc., with the thread it came on.
class RecordingStreamListener : public zuva::StreamListener {
public:
    void onStreamCreated(const Stream& stream) override { record("created:" + describe(stream)); }
    void onStreamDestroyed(const Stream& stream) override { record("destroyed:" + describe(stream)); }
    void onStreamChanged(const Stream& stream) override { record("changed:" + describe(stream)); }
    void onStreamList(const std::list<Stream>& streams) override {
        std::string text;
        for (const Stream& stream : streams) text += (text.empty() ? "" : ",") + stream.getStreamId();
        record("list:" + text);
    }
    void onMediaIds(const std::list<unsigned int>& ids) override {
        std::string text;
        for (unsigned int id : ids) text += (text.empty() ? "" : ",") + std::to_string(id);
        record("ids:" + text);
    }

    std::vector<std::string> events() const { return journal.all(); }
    // Thread ids are journaled with the entries, which lets tests tell callbacks made inside the
    // call from those handed to another thread.
    std::vector<std::thread::id> eventThreads() const { return journal.threads(); }
    bool waitCount(size_t n, std::chrono::milliseconds limit = 5000ms) const { return journal.waitSize(n, limit); }

private:
    void record(const std::string& entry) { journal.add(entry); }

    Journal journal;
};

std::vector<std::string> describeAll(const std::list<Stream>& streams) {
    std::vector<std::string> all;
    for (const Stream& stream : streams) all.push_back(describe(stream));
    return all;
}

// Adds a status manager and a stream manager to the room fixture and registers both in the static
// pointers, so calls between the two managers find the objects under test.
class StreamManagerTest : public RoomStateFixture {
protected:
    void SetUp() override {
        // The base fixture comes first, because the stream manager registers with the user manager
        // as soon as it is built.
        RoomStateFixture::SetUp();
        statuses = std::make_unique<zuva::StatusManager>();
        zuva::ZuvaSDKManager::statusManager = statuses.get();
        zuva::ZuvaSDKManager::secretStatusManagerListener = statuses.get();
        manager = makeManager();
        zuva::ZuvaSDKManager::streamManager = manager.get();
        zuva::ZuvaSDKManager::secretStreamManagerListener = manager.get();
    }

    void TearDown() override {
        // The stream manager ends before the status manager and before the base fixture, as its
        // destructor still unregisters from the user manager and answers parked receipts.
        manager.reset();
        statuses.reset();
        zuva::ZuvaSDKManager::streamManager = nullptr;
        zuva::ZuvaSDKManager::secretStreamManagerListener = nullptr;
        zuva::ZuvaSDKManager::statusManager = nullptr;
        zuva::ZuvaSDKManager::secretStatusManagerListener = nullptr;
        RoomStateFixture::TearDown();
    }

    // The short default delay of 30ms keeps retries quick. The new manager gets the listener but
    // is not entered in the static pointers; callers do that.
    std::unique_ptr<StreamManager> makeManager(std::chrono::milliseconds retryDelay = 30ms) {
        StreamManager::Timings timings;
        timings.retryDelay = retryDelay;
        auto made = std::make_unique<StreamManager>(timings);
        made->addListener(&listener);
        return made;
    }

    void remakeManager(std::chrono::milliseconds retryDelay) {
        // The old manager is destroyed before the new one exists, so two managers never report to
        // the listener at once. The static pointers are then moved, as they would otherwise keep
        // the old address.
        manager.reset();
        manager = makeManager(retryDelay);
        zuva::ZuvaSDKManager::streamManager = manager.get();
        zuva::ZuvaSDKManager::secretStreamManagerListener = manager.get();
    }

    // A publish whose transfers all fail: five attempts `retryDelay` apart, one error; the next
    // publish has its own five.
    void expectFiveAttemptsThenFailure(std::chrono::milliseconds retryDelay);

    // Publishes text with the reply and waits for the receipt.
    void publish(const std::string& text, const std::string& reply, RecordingReceipt& r) {
        // The reply stays in force for later requests to this path until another one is set.
        service.reply(kAdd, reply);
        // Waiting for one more than the present count lets a receipt serve several publishes: with
        // one outcome already recorded, the wait is for two.
        const int before = r.outcomes();
        manager->sendStream(text, &r);
        ASSERT_TRUE(r.waitOutcomes(before + 1));
    }

    // The listener and receipt are declared before the managers, so they outlive them when the
    // fixture is destroyed.
    RecordingStreamListener listener;
    RecordingReceipt receipt;
    std::unique_ptr<zuva::StatusManager> statuses;
    std::unique_ptr<StreamManager> manager;
};

// ---- the room's streams ----

TEST_F(StreamManagerTest, RegistersForFetchedMembersAndUnregistersAtTheEnd) {
    // Setup builds one stream manager, hence one registration; destroying the manager must take it
    // back.
    EXPECT_EQ(users.getListenerCount(), 1u);
    manager.reset();
    EXPECT_EQ(users.getListenerCount(), 0u);
}

// The push says "from-push" and the user manager says "from-users"; the latter must win in both
// the store and the event.
TEST_F(StreamManagerTest, StreamOfAKnownOwnerIsStoredAndAnnouncedWithTheUserManagersRecord) {
    users.addMember(member("s-5", "u5", "from-users"));
    manager->onSecretStreamCreate(bean(7, 9, "st-1"));
    EXPECT_EQ(describeAll(manager->getStreamArr()), (std::vector<std::string>{"7_9@st-1:from-users"}));
    ASSERT_TRUE(listener.waitCount(1));
    EXPECT_EQ(listener.events(), (std::vector<std::string>{"created:7_9@st-1:from-users"}));
    // The creation event comes on another thread than the push, so it has to be waited for.
    EXPECT_NE(listener.eventThreads().front(), std::this_thread::get_id());
    EXPECT_TRUE(users.lookupCalls().empty());
}

// Lookups go by session: two streams of s-5 cause one request, and the stream of s-6 causes a
// second. A waiting stream is neither stored nor announced.
TEST_F(StreamManagerTest, StreamsOfAnUnknownOwnerWaitForOneLookupThenFollowInOrder) {
    manager->onSecretStreamCreate(bean(1, 1, "st-1"));
    manager->onSecretStreamCreate(bean(2, 2, "st-2"));
    manager->onSecretStreamCreate(bean(3, 3, "st-3", "s-6", "u6"));
    EXPECT_EQ(users.lookupCalls(), (std::vector<std::string>{"s-5", "s-6"}));
    EXPECT_TRUE(manager->getStreamArr().empty());

    manager->onGetUser(member("s-9", "u9", "nobody-waits"));  // nothing waiting for it
    // The answer releases the two streams of s-5 in the order they were pushed; 3_3 goes on
    // waiting for s-6.
    users.answer(member("s-5", "u5", "fetched"));
    EXPECT_EQ(describeAll(manager->getStreamArr()), (std::vector<std::string>{"1_1@st-1:fetched", "2_2@st-2:fetched"}));
    ASSERT_TRUE(listener.waitCount(2));
    EXPECT_EQ(listener.events(), (std::vector<std::string>{"created:1_1@st-1:fetched", "created:2_2@st-2:fetched"}));

    // Answered once: a later stream of the same owner is known at once.
    manager->onSecretStreamCreate(bean(4, 4, "st-4"));
    EXPECT_EQ(users.lookupCalls().size(), 2u);
    // The three are 1_1, 2_2 and 4_4, since s-6 has not been answered.
    EXPECT_EQ(manager->getStreamArr().size(), 3u);
}

// The stream id is the key, not the status id: pushing 1_1 again with st-3 drops the entry with
// st-1 and appends the new one behind 2_2. The listener hears a creation, not a change.
TEST_F(StreamManagerTest, SameStreamIdReplacesTheStoredStreamAndMovesToTheEnd) {
    users.addMember(member("s-5", "u5", "n"));
    manager->onSecretStreamCreate(bean(1, 1, "st-1"));
    manager->onSecretStreamCreate(bean(2, 2, "st-2"));
    manager->onSecretStreamCreate(bean(1, 1, "st-3"));
    EXPECT_EQ(describeAll(manager->getStreamArr()), (std::vector<std::string>{"2_2@st-2:n", "1_1@st-3:n"}));
    ASSERT_TRUE(listener.waitCount(3));
    EXPECT_EQ(listener.events().back(), "created:1_1@st-3:n");
}

TEST_F(StreamManagerTest, DestroyIsToldAlsoWhenNothingMatches) {
    users.addMember(member("s-5", "u5", "n"));
    manager->onSecretStreamCreate(bean(1, 1, "st-1"));
    manager->onSecretStreamCreate(bean(2, 2, "st-2"));
    // No stream has st-9, so the list stays as it is, yet the listener is told with an empty
    // stream. The two creations come first, which puts this event at index 2.
    manager->onSecretStreamDestory(StreamBean("", "", "st-9"));
    manager->onSecretStreamDestory(StreamBean("", "", "st-1"));
    EXPECT_EQ(describeAll(manager->getStreamArr()), (std::vector<std::string>{"2_2@st-2:n"}));
    ASSERT_TRUE(listener.waitCount(4));
    EXPECT_EQ(listener.events()[2], "destroyed:@:");
    EXPECT_EQ(listener.events()[3], "destroyed:1_1@st-1:n");
}

// Unlike a creation, a change needs no known owner and no earlier entry: the stream is stored with
// the nickname it brings, and the listener is called before the method returns.
TEST_F(StreamManagerTest, ChangedStreamIsStoredAndToldAtOnce) {
    const Stream changed = bean(3, 3, "st-3").toStream();
    manager->onSecretStreamChanged(changed);
    ASSERT_EQ(listener.events(), (std::vector<std::string>{"changed:3_3@st-3:from-push"}));
    EXPECT_EQ(listener.eventThreads().front(), std::this_thread::get_id());
    EXPECT_EQ(describeAll(manager->getStreamArr()), (std::vector<std::string>{"3_3@st-3:from-push"}));
    // Leaves time for a second announcement from another thread, which must not come.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(listener.events().size(), 1u);
}

TEST_F(StreamManagerTest, JoinListIsToldWithoutStoringAnything) {
    manager->onSecretStreamList({bean(1, 1, "st-1"), bean(2, 2, "st-2")});
    // There is no wait, because the list is told within the call itself.
    EXPECT_EQ(listener.events(), (std::vector<std::string>{"list:1_1,2_2"}));
    EXPECT_TRUE(manager->getStreamArr().empty());
}

// Fills each kind of state first: a stored stream, one waiting for its owner, and the status ids
// of an own stream and an own RTMP entry.
TEST_F(StreamManagerTest, ClearingForgetsStreamsWaitingStreamsAndOwnIds) {
    users.addMember(member("s-5", "u5", "n"));
    manager->onSecretStreamCreate(bean(1, 1, "st-1"));
    manager->onSecretStreamCreate(bean(2, 2, "st-2", "s-6", "u6"));  // waits for its owner
    publish(streamText(7, 9, kSelfSession, "me"), R"({"errorcode":0,"status_id":"42"})", receipt);
    service.reply(kAdd, R"({"errorcode":0,"status_id":"r-1"})");
    RecordingReceipt rtmp;
    manager->sendRtmp(R"({"aid":7,"vid":9})", &rtmp);
    ASSERT_TRUE(rtmp.waitOutcomes(1));

    manager->onClearStream();
    EXPECT_TRUE(manager->getStreamArr().empty());
    // The owner's answer arrives after the clearing and must not bring the waiting stream back.
    users.answer(member("s-6", "u6", "late"));
    EXPECT_TRUE(manager->getStreamArr().empty());
    RecordingReceipt stop, stopRtmp;
    manager->stopStream(streamText(7, 9, kSelfSession, "me"), &stop);
    manager->stopRtmp(R"({"aid":7,"vid":9})", &stopRtmp);
    // Without a remembered status id a stop fails inside the call, so these errors are checked
    // without waiting, and no delete request may follow.
    EXPECT_EQ(stop.errors(), 1);
    EXPECT_EQ(stopRtmp.errors(), 1);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(service.countOf(kDelete), 0u);
}

// ---- publishing ----

TEST_F(StreamManagerTest, EveryCallOutsideTheRoomIsRefusedWithoutARequest) {
    users.joined = false;
    const std::string text = streamText(7, 9);
    std::vector<std::unique_ptr<RecordingReceipt>> receipts;
    // Receipts are held by pointer, so the addresses given to the manager stay valid while the
    // vector grows.
    for (int i = 0; i < 6; ++i) receipts.push_back(std::make_unique<RecordingReceipt>());
    manager->sendStream(text, receipts[0].get());
    manager->stopStream(text, receipts[1].get());
    manager->updateStream(text, receipts[2].get());
    manager->sendRtmp(R"({"aid":7,"vid":9})", receipts[3].get());
    manager->stopRtmp(R"({"aid":7,"vid":9})", receipts[4].get());
    manager->updateRtmp(R"({"aid":7,"vid":9})", receipts[5].get());
    for (const auto& r : receipts) {
        EXPECT_EQ(r->errors(), 1);
        // Exactly one outcome each: the refusal must not be followed by a second answer.
        EXPECT_EQ(r->outcomes(), 1);
        EXPECT_EQ(r->lastText(), StreamManager::kNotInRoom);
    }
    EXPECT_TRUE(logs.waitContains("StreamManager:Please login to the room first"));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(service.callCount(), 0u);
}

// The status id 42 is filed under "7_9" from the text's stream_info. Update and stop send it back
// to the server, and the stop removes it, so a second stop has nothing to send.
TEST_F(StreamManagerTest, PublishStoresTheStatusIdUnderTheStreamIdForStopAndUpdate) {
    const std::string text = streamText(7, 9, kSelfSession, "me");
    publish(text, R"({"errorcode":0,"status_id":"42"})", receipt);
    EXPECT_EQ(receipt.successes(), 1);
    const RoomService::Call call = service.callsTo(kAdd).front();
    EXPECT_EQ(call.body["tag"].asString(), "stream");
    EXPECT_EQ(call.body["status_extend"].asString(), text);
    EXPECT_EQ(call.body["session_token"].asString(), kToken);

    RecordingReceipt update;
    manager->updateStream(text, &update);
    ASSERT_TRUE(update.waitOutcomes(1));
    EXPECT_EQ(update.successes(), 1);
    EXPECT_EQ(service.callsTo(kUpdate).front().body["status_id"].asString(), "42");

    RecordingReceipt stop, again;
    manager->stopStream(text, &stop);
    ASSERT_TRUE(stop.waitOutcomes(1));
    EXPECT_EQ(stop.successes(), 1);
    EXPECT_EQ(service.callsTo(kDelete).front().body["status_id"].asString(), "42");
    manager->stopStream(text, &again);  // withdrawn already
    EXPECT_EQ(again.errors(), 1);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(service.countOf(kDelete), 1u);
}

// An errorcode of 0 is not enough: without a status id the publish could never be stopped or
// updated, so it counts as failed and nothing is remembered.
TEST_F(StreamManagerTest, PublishReplyWithoutStatusIdFails) {
    publish(streamText(7, 9), R"({"errorcode":0})", receipt);
    EXPECT_EQ(receipt.errors(), 1);
    EXPECT_NE(receipt.lastText().find("id is empty"), std::string::npos);
    EXPECT_NE(receipt.lastText().find("url:" + baseUrl() + kAdd), std::string::npos);
    RecordingReceipt stop;
    manager->stopStream(streamText(7, 9), &stop);
    EXPECT_EQ(stop.errors(), 1);
}

TEST_F(StreamManagerTest, PublishRefusedByTheServerFailsWithTheReply) {
    // One reply is valid JSON with a refusal, the other is no JSON at all; both must fail the same
    // way.
    for (const std::string& reply : {std::string(R"({"errorcode":3})"), std::string("<html>")}) {
        SCOPED_TRACE(reply);
        RecordingReceipt r;
        publish(streamText(7, 9), reply, r);
        EXPECT_EQ(r.errors(), 1);
        // Finding the text at position 0 means the message starts with the raw reply, followed by
        // the HTTP status and the url.
        EXPECT_EQ(r.lastText().rfind(reply + "code:200url:", 0), 0u) << r.lastText();
        // A failed reply is also given to the connection manager, with the token the request used.
        EXPECT_EQ(connect.checkHttpCalls().back(), std::make_pair(reply, std::string(kToken)));
    }
}

void StreamManagerTest::expectFiveAttemptsThenFailure(std::chrono::milliseconds retryDelay) {
    // The manager is rebuilt because the retry delay is fixed when it is constructed.
    remakeManager(retryDelay);
    useDeadServer();
    const auto start = Clock::now();
    manager->sendStream(streamText(7, 9), &receipt);
    ASSERT_TRUE(receipt.waitOutcomes(1, 4 * retryDelay + 6000ms));
    // Five attempts have four pauses between them. With a delay of 100ms that is 400ms, and the
    // check allows 100ms less, so at least 300ms must pass.
    EXPECT_GE(msBetween(start, Clock::now()), 4 * retryDelay.count() - 100);
    EXPECT_EQ(receipt.errors(), 1);
    EXPECT_NE(receipt.lastText().find("code:0url:" + baseUrl() + kAdd), std::string::npos) << receipt.lastText();
    // One event is recorded per attempt while the receipt hears of the last failure alone: five
    // events, one outcome.
    ASSERT_TRUE(service.waitEvents(StreamManager::kAddEvent, 5));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(service.events(StreamManager::kAddEvent).size(), 5u);
    EXPECT_EQ(receipt.outcomes(), 1);

    // The next publish has its own five attempts.
    RecordingReceipt next;
    manager->sendStream(streamText(7, 9), &next);
    ASSERT_TRUE(next.waitOutcomes(1, 4 * retryDelay + 6000ms));
    // The count includes the first publish, so ten events mean five new attempts; a counter
    // carried over would stop short of that.
    ASSERT_TRUE(service.waitEvents(StreamManager::kAddEvent, 10));
    EXPECT_EQ(next.errors(), 1);
}

TEST_F(StreamManagerTest, PublishWhoseTransfersFailIsTriedFiveTimesThenFails) { expectFiveAttemptsThenFailure(100ms); }

TEST_F(StreamManagerTest, PublishWhoseTransfersFailIsTriedFiveTimesOneSecondApartRealtime) {
    expectFiveAttemptsThenFailure(StreamManager::kRetryDelay);
}

TEST_F(StreamManagerTest, PublishRecoversWhenARetryReachesTheServer) {
    useDeadServer();
    remakeManager(100ms);
    service.reply(kAdd, R"({"errorcode":0,"status_id":"42"})");
    manager->sendStream(streamText(7, 9), &receipt);
    // Two recorded failures show that a retry has taken place. The server comes back while
    // attempts are left, so one of them must get the scripted reply.
    ASSERT_TRUE(service.waitEvents(StreamManager::kAddEvent, 2));
    useLiveServer();
    ASSERT_TRUE(receipt.waitOutcomes(1));
    EXPECT_EQ(receipt.successes(), 1);
}

// An errorcode of 5 is treated as a lost session: the receipt is kept unanswered under the publish
// text instead of failing.
TEST_F(StreamManagerTest, SessionRefusalParksThePublishUntilALaterOneSucceeds) {
    const std::string text = streamText(7, 9);
    service.reply(kAdd, R"({"errorcode":5})");
    manager->sendStream(text, &receipt);
    ASSERT_TRUE(waitFor([&] { return !connect.checkHttpCalls().empty(); }));
    // A parked publish gives no outcome to wait for, so the log line marks the moment it has been
    // parked.
    ASSERT_TRUE(waitFor([&] { return logs.contains("StreamManager: disconnect ,reconnect"); }));
    EXPECT_EQ(receipt.outcomes(), 0);

    // Parked already: a second refusal of the same text fails at once.
    RecordingReceipt second;
    publish(text, R"({"errorcode":5})", second);
    EXPECT_EQ(second.errors(), 1);

    // The publish made after the session came back answers both.
    service.reply(kAdd, R"({"errorcode":0,"status_id":"42"})");
    manager->sendStream(text);
    ASSERT_TRUE(receipt.waitOutcomes(1));
    EXPECT_EQ(receipt.successes(), 1);
    // Gives a repeated answer time to show up; each receipt must stay at one outcome.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(receipt.outcomes(), 1);
    EXPECT_EQ(second.outcomes(), 1);
}

TEST_F(StreamManagerTest, ParkedPublishDroppedByReconnectLeaveOrEndFails) {
    const std::string text = streamText(7, 9);
    service.reply(kAdd, R"({"errorcode":5})");
    // The entry that destroys the manager must stay last, since the other two and the next publish
    // need it alive.
    const std::vector<std::function<void()>> drops = {[&] { manager->onReconnect(); },
                                                      [&] { manager->clearStreamArr(); }, [&] { manager.reset(); }};
    for (size_t i = 0; i < drops.size(); ++i) {
        SCOPED_TRACE(i);
        RecordingReceipt parked;
        // The log keeps lines from earlier rounds, so each round waits for the count to grow
        // instead of for the text to appear.
        const size_t lines = logs.timesOf("StreamManager: disconnect ,reconnect").size();
        manager->sendStream(text, &parked);
        ASSERT_TRUE(waitFor([&] { return logs.timesOf("StreamManager: disconnect ,reconnect").size() > lines; }));
        drops[i]();
        // The drop answers the parked receipt before it returns, even from the destructor, so
        // there is no wait here.
        EXPECT_EQ(parked.errors(), 1);
        EXPECT_EQ(parked.lastText(), "reconnect");
    }
}

TEST_F(StreamManagerTest, StopSucceedsOnlyOnErrorcodeZero) {
    const std::string text = streamText(7, 9, kSelfSession, "me");
    publish(text, R"({"errorcode":0,"status_id":"42"})", receipt);
    service.reply(kDelete, R"({"errorcode":3})");
    RecordingReceipt refused;
    manager->stopStream(text, &refused);
    ASSERT_TRUE(refused.waitOutcomes(1));
    EXPECT_EQ(refused.errors(), 1);
    EXPECT_EQ(refused.lastText(), R"({"errorcode":3})");
    // The refused reply reaches the connection manager too, as it does for a failed publish.
    EXPECT_EQ(connect.checkHttpCalls().back().first, R"({"errorcode":3})");
    ASSERT_TRUE(service.waitEvents(StreamManager::kDeleteEvent, 1));

    // Publishing again gives the next stop a status id to send. The server is switched off after
    // this, so the stop is the request that fails.
    publish(text, R"({"errorcode":0,"status_id":"43"})", receipt);
    useDeadServer();
    RecordingReceipt failed;
    manager->stopStream(text, &failed);
    ASSERT_TRUE(failed.waitOutcomes(1));
    EXPECT_EQ(failed.errors(), 1);
    ASSERT_TRUE(service.waitEvents(StreamManager::kDeleteEvent, 2));
    // The wait is five times the 30ms retry delay of this manager, long enough for a retry to be
    // recorded if there were one.
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(service.events(StreamManager::kDeleteEvent).size(), 2u);  // not retried
}

// With no status id stored for the stream, the call ends in the status manager, which refuses the
// empty id with its own text before any request is made.
TEST_F(StreamManagerTest, UpdateOfAStreamNeverPublishedFailsInTheStatusManager) {
    manager->updateStream(streamText(7, 9), &receipt);
    EXPECT_EQ(receipt.errors(), 1);
    EXPECT_EQ(receipt.lastText(), zuva::StatusManager::kEmptyStatusId);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(service.callCount(), 0u);
}

// ---- RTMP entries ----

TEST_F(StreamManagerTest, RtmpKeyIsAidUnderscoreVid) {
    // A member that is absent counts as 0, so {"aid":7} gives "7_0", and 7.0 counts as 7. A member
    // of another type, such as "7" or true, gives an empty key, as does text that is not a JSON
    // object.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"aid":7,"vid":9})", "7_9"},
        {R"({"url":"x"})", "0_0"},
        {R"({"aid":7})", "7_0"},
        {R"({"aid":-3,"vid":2})", "-3_2"},
        {R"({"aid":7.0,"vid":9})", "7_9"},
        {R"({"aid":"7","vid":9})", ""},
        {R"({"aid":7,"vid":true})", ""},
        {"[7,9]", ""},
        {"not json", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(StreamManager::rtmpKey(c.first), c.second) << c.first;
}

TEST_F(StreamManagerTest, AcceptedRtmpEntryIsRememberedForStopAndUpdate) {
    const std::string text = R"({"aid":7,"vid":9,"name":"a"})";
    service.reply(kAdd, R"({"errorcode":0,"status_id":"r-1"})");
    manager->sendRtmp(text, &receipt);
    ASSERT_TRUE(receipt.waitOutcomes(1));
    EXPECT_EQ(receipt.successes(), 1);
    const RoomService::Call call = service.callsTo(kAdd).front();
    EXPECT_EQ(call.body["tag"].asString(), "rtmp");
    EXPECT_EQ(call.body["status_extend"].asString(), text);

    RecordingReceipt update;
    // The name differs from the accepted entry, but aid and vid give the same key "7_9", so the
    // stored r-1 is found. The stop below leaves the name out altogether.
    manager->updateRtmp(R"({"aid":7,"vid":9,"name":"b"})", &update);
    ASSERT_TRUE(update.waitOutcomes(1));
    EXPECT_EQ(update.successes(), 1);
    EXPECT_EQ(service.callsTo(kUpdate).front().body["status_id"].asString(), "r-1");

    RecordingReceipt stop, again;
    manager->stopRtmp(R"({"aid":7,"vid":9})", &stop);
    ASSERT_TRUE(stop.waitOutcomes(1));
    EXPECT_EQ(stop.successes(), 1);
    EXPECT_EQ(service.callsTo(kDelete).front().body["status_id"].asString(), "r-1");
    manager->stopRtmp(text, &again);
    EXPECT_EQ(again.errors(), 1);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(service.countOf(kDelete), 1u);
}

TEST_F(StreamManagerTest, RefusedOrFailedRtmpEntryFailsAndIsNotRemembered) {
    const std::string text = R"({"aid":7,"vid":9})";
    service.reply(kAdd, R"({"errorcode":3})");
    manager->sendRtmp(text, &receipt);
    ASSERT_TRUE(receipt.waitOutcomes(1));
    EXPECT_EQ(receipt.errors(), 1);
    EXPECT_EQ(receipt.lastText(), R"({"errorcode":3})");
    // The first event is awaited here so that the count of two further down is known to include
    // the second send.
    ASSERT_TRUE(service.waitEvents(StreamManager::kAddEvent, 1));

    RecordingReceipt stop, update;
    manager->stopRtmp(text, &stop);
    EXPECT_EQ(stop.errors(), 1);
    // A stop and an update without a stored id both fail inside the call; the update's message
    // comes from the status manager.
    manager->updateRtmp(text, &update);
    EXPECT_EQ(update.errors(), 1);
    EXPECT_EQ(update.lastText(), zuva::StatusManager::kEmptyStatusId);

    useDeadServer();
    RecordingReceipt failed;
    manager->sendRtmp(text, &failed);
    ASSERT_TRUE(failed.waitOutcomes(1));
    EXPECT_EQ(failed.errors(), 1);
    ASSERT_TRUE(service.waitEvents(StreamManager::kAddEvent, 2));
    // Unlike a stream publish, an RTMP entry is sent once. A retry after the 30ms delay would show
    // up as a third event within this wait.
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(service.events(StreamManager::kAddEvent).size(), 2u);  // not retried
    EXPECT_EQ(service.countOf(kDelete) + service.countOf(kUpdate), 0u);
}

// Goes through both failure paths, a refusal by the server and a failed transfer, since each
// writes logs and events. The entry may appear there by its key "7_9", not by its url.
TEST_F(StreamManagerTest, RtmpSettingsStayOutOfLogsAndEvents) {
    const std::string text = R"({"aid":7,"vid":9,"url":"rtmp://live.example/app/streamkey-4711"})";
    service.reply(kAdd, R"({"errorcode":4})");
    manager->sendRtmp(text, &receipt);
    ASSERT_TRUE(receipt.waitOutcomes(1));
    ASSERT_TRUE(service.waitEvents(StreamManager::kAddEvent, 1));
    useDeadServer();
    RecordingReceipt failed;
    manager->sendRtmp(text, &failed);
    ASSERT_TRUE(failed.waitOutcomes(1));
    ASSERT_TRUE(service.waitEvents(StreamManager::kAddEvent, 2));
    EXPECT_EQ(logs.text().find("streamkey-4711"), std::string::npos);
    EXPECT_EQ(service.allUploads().find("streamkey-4711"), std::string::npos);
    EXPECT_TRUE(logs.waitContains("rtmp:7_9"));
    EXPECT_EQ(logs.text().find(kToken), std::string::npos);
}

// ---- media ids ----

// Runs with the real interval.
TEST_F(StreamManagerTest, MediaIdsAreAskedForAtMostOncePerSecond) {
    service.reply(kMediaIds, "[1]");
    const auto first = Clock::now();
    manager->getMediaIs(R"({"room_id":"r","app_key":"k-secret"})", 20);
    // This call falls within the interval of the first and is dropped, not queued: the total at
    // the end stays at two.
    manager->getMediaIs("{}", 20);
    ASSERT_TRUE(service.waitCalls(kMediaIds, 1));
    // Sleeps for what is left of 1200ms since the first call, so the next one falls outside the
    // one second interval however long the steps between took.
    std::this_thread::sleep_for(1200ms - (Clock::now() - first));
    manager->getMediaIs("{}", 20);
    ASSERT_TRUE(service.waitCalls(kMediaIds, 2));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(service.countOf(kMediaIds), 2u);

    const Json::Value body = service.callsTo(kMediaIds).front().body;
    EXPECT_EQ(body["tag"].asString(), "media");
    EXPECT_TRUE(body["num"].isInt());
    EXPECT_EQ(body["num"].asInt(), 20);
    // The caller's text is passed on unchanged as a string, and it belongs to the first call, not
    // to the dropped one.
    EXPECT_EQ(body["index_extend"].asString(), R"({"room_id":"r","app_key":"k-secret"})");
    EXPECT_EQ(body["session_token"].asString(), kToken);
}

TEST_F(StreamManagerTest, MediaIdReplyIsHandedOnInOrderAndOnlyWhenItHoldsIds) {
    const std::pair<const char*, const char*> cases[] = {
        {"[5,6,7,8]", "ids:5,6,7,8"},
        {R"(["a",5,-1,6.5,7,true,null,4294967295])", "ids:5,7,4294967295"},
        {"[]", ""},
        {"{}", ""},
        {R"({"errorcode":3})", ""},
        {"not json", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        // Declared before the manager, so the listener is still there while the manager finishes
        // its request.
        RecordingStreamListener ids;
        auto fresh = std::make_unique<StreamManager>();  // a manager of its own: the throttle starts open
        fresh->addListener(&ids);
        service.reply(kMediaIds, c.first);
        // Counts from earlier rounds remain, so the wait below is for one request more than
        // before.
        const size_t before = service.countOf(kMediaIds);
        fresh->getMediaIs("{}", 4);
        ASSERT_TRUE(service.waitCalls(kMediaIds, before + 1));
        fresh.reset();  // the request has ended once the manager is gone
        // An empty expectation means no event at all, not an event with an empty list.
        if (std::string(c.second).empty()) {
            EXPECT_TRUE(ids.events().empty());
        } else {
            EXPECT_EQ(ids.events(), (std::vector<std::string>{c.second}));
            EXPECT_NE(ids.eventThreads().front(), std::this_thread::get_id());
        }
    }
}

TEST_F(StreamManagerTest, MediaIdTransferFailureIsRecordedAndToldToNobody) {
    useDeadServer();
    manager->getMediaIs("{}", 20);
    // The failure is visible in the recorded event and the log; the listener has no callback for
    // it and must hear nothing.
    ASSERT_TRUE(service.waitEvents(StreamManager::kMediaIdEvent, 1));
    EXPECT_TRUE(waitFor([&] { return logs.contains("StreamManager:getMediaIs rtmp stream failed"); }));
    EXPECT_TRUE(listener.events().empty());
}

// ---- threads ----

TEST_F(StreamManagerTest, ConcurrentPushesLookupsPublishesAndReadsAreSafe) {
    service.reply(kAdd, R"({"errorcode":0,"status_id":"42"})");
    users.addMember(member("s-5", "u5", "n"));
    std::vector<std::thread> threads;
    RecordingReceipt publishes;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            const std::string owner = "s-w" + std::to_string(t);
            const std::string userId = "uw" + std::to_string(t);
            for (int i = 0; i < 100; ++i) {
                // Each thread has ten ids of its own, 0 to 9 for the first and 100 to 109 for the
                // second, and reuses them, so streams are replaced and destroyed many times.
                const unsigned id = static_cast<unsigned>(t * 100 + i % 10);
                manager->onSecretStreamCreate(bean(id, id, "st-" + std::to_string(id)));
                // This owner is unknown until the thread answers for it at i = 5, so the first of
                // these streams go through the waiting path.
                manager->onSecretStreamCreate(bean(id + 1000, id, "sw-" + std::to_string(id), owner, userId));
                if (i % 10 == 5) users.answer(member(owner, userId, "w"));
                if (i % 3 == 0) manager->onSecretStreamDestory(StreamBean("", "", "st-" + std::to_string(id)));
                // The id pair differs from the created streams, for example 0_1 beside 0_0, and no
                // destroy call names status "sc". These entries therefore remain and keep the list
                // from ending empty.
                manager->onSecretStreamChanged(bean(id, id + 1, "sc").toStream());
                manager->getStreamArr();
                if (i % 25 == 0) manager->sendStream(streamText(id, id, kSelfSession, "me"), &publishes);
                if (t == 0 && i == 50) manager->onReconnect();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    // Each thread publishes at i = 0, 25, 50 and 75, which makes 4 times 4, or 16 outcomes.
    // Waiting for them also keeps the local receipt alive until the last answer.
    EXPECT_TRUE(publishes.waitOutcomes(16));
    EXPECT_FALSE(manager->getStreamArr().empty());
}

}  // namespace
}  // namespace zvtest
