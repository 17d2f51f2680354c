// The facade's own state against stand-in managers: joining with the log-in id, media ids, the own
// streams and RTMP entries, and their publication again after a successful re-join.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Sdk/utils/zuvalog.h"
#include "Sdk/zvsignalsdkprivate.h"
#include "facade_fakes.h"

using namespace facadetest;
using zuva::ZvSignalSdkPrivate;

namespace {

// Builds a stream whose info names both media ids. RTMP calls refer to the same pair as text, so
// stream(3, 4) belongs to the stream id "3_4".
zuva::Stream stream(unsigned aid, unsigned vid) {
    zuva::Stream s;
    s.setStreamInfo("{\"aid\":" + std::to_string(aid) + ",\"vid\":" + std::to_string(vid) + ",\"video_width\":640}");
    return s;
}

// Cuts the JSON argument out of a journal line, or returns an empty text when the line belongs to
// another call. For "stream.sendStream" the head is 18 characters with its bracket, and the cut
// runs from there to the last bar. Searching from the end matters because the JSON itself may
// contain a bar.
std::string field(const std::string& line, const char* prefix) {
    // "stream.sendStream(<json>|R)" -> <json>
    const std::string head = std::string(prefix) + "(";
    if (line.rfind(head, 0) != 0) return "";
    const size_t bar = line.rfind('|');
    return line.substr(head.size(), bar - head.size());
}

// Works on a facade part of its own instead of the singleton, so identity, streams and RTMP
// entries start empty in each test. The part is declared after the fakes and is therefore
// destroyed before them, which matters because a waiting re-publishing pass could otherwise still
// call a fake that is gone.
class FacadeRoomTest : public ::testing::Test {
protected:
    void SetUp() override {
        zuva::ZuvaLog::getInstance()->setIsTest(true);
        fakes.users.self.setUserId("login-7");
        fakes.users.self.setUserNickName("Ann");
        part = std::make_unique<ZvSignalSdkPrivate>();
    }

    // The facade part made again with another re-publishing delay.
    void remakeWithRepublishDelay(std::chrono::milliseconds delay) {
        // The new part knows nothing of the old one's log-in, room or streams, so this has to run
        // before a test sets any of them up.
        ZvSignalSdkPrivate::Timings timings;
        timings.republishDelay = delay;
        part = std::make_unique<ZvSignalSdkPrivate>(timings);
    }

    // After a successful re-join, each own stream and then the RTMP entries go out again `delay` later.
    void expectRejoinRepublishesAfter(std::chrono::milliseconds delay) {
        remakeWithRepublishDelay(delay);
        loginAndJoin();
        const zuva::Stream first = stream(1, 2);
        const zuva::Stream second = stream(3, 4);
        part->startPublishStream(first, nullptr);
        part->startPublishStream(second, nullptr);
        part->startRtmp("3_4", R"({"url":"started"})", nullptr);
        part->updateRtmp("3_4", R"({"url":"updated"})", nullptr);
        // The first two lines are the original publications. They are kept because the re-join
        // must send exactly the same text again, receipt marker included.
        const std::vector<std::string> published = fakes.journal.all();
        fakes.journal.clear();

        const auto start = std::chrono::steady_clock::now();
        part->onLoginResult(true, "");
        // Five lines are due: a publication and a user query for each of the two streams, then one
        // RTMP entry. The extra two seconds only bound the wait on a slow machine.
        ASSERT_TRUE(fakes.journal.waitSize(5, delay + std::chrono::milliseconds(2000)));
        const auto elapsed = std::chrono::steady_clock::now() - start;
        // The clock starts before the log-in result is handed in, so the measured time covers the
        // whole delay. Ten milliseconds of slack allow for timer rounding.
        EXPECT_GE(elapsed, delay - std::chrono::milliseconds(10));
        // The RTMP line carries "started" and not "updated": an update is sent but does not
        // replace the stored entry, and the stored entry is what goes out again.
        EXPECT_EQ(fakes.journal.all(),
                  (std::vector<std::string>{published[0], "user.getUsers(-)", published[1], "user.getUsers(-)",
                                            R"(stream.sendRtmp({"aid":3,"url":"started","vid":4}|-))"}));
        // Publishing again must not list the streams a second time, or every re-join would double
        // them.
        EXPECT_EQ(part->ownStreams().size(), 2u);
    }

    // Common start for tests that need an identity and a room. The user id given to joinRoom
    // differs from the log-in id on purpose, so a test can tell which of the two is used. Clearing
    // the journal at the end leaves only the test's own calls to compare.
    void loginAndJoin() {
        part->login("login-7", nullptr);
        zuva::User me;
        me.setUserId("someone-else");
        me.setUserNickName("Ann");
        me.setRole(1);
        part->joinRoom(me, "r1", "Room One", nullptr);
        fakes.journal.clear();
    }

    InstalledFakes fakes;
    CountingReceipt receipt;
    std::unique_ptr<ZvSignalSdkPrivate> part;
};

}  // namespace

// The role is 2 until joinRoom or setRole changes it, and setRole needs no log-in first.
TEST_F(FacadeRoomTest, BeforeAnyLoginOrJoinTheIdentityHasItsDefaults) {
    EXPECT_EQ(part->getUserId(), "");
    EXPECT_EQ(part->getSelfRole(), 2);
    EXPECT_EQ(part->getCurrentRoomId(), "");
    part->setRole(3);
    EXPECT_EQ(part->getSelfRole(), 3);
}

TEST_F(FacadeRoomTest, JoinRoomSendsTheLoginIdAsUserAndLoginIdWithSdk5) {
    part->login("login-7", nullptr);
    zuva::User me;
    me.setUserId("someone-else");
    me.setUserNickName("Ann");
    me.setRole(1);
    fakes.journal.clear();
    part->joinRoom(me, "r1", "Room One", &receipt);

    // The own user must be set before the room log-in is sent, and the comparison fixes that
    // order.
    EXPECT_EQ(fakes.journal.all(), (std::vector<std::string>{"user.setMySelfUser()", "user.login(r1|R)"}));
    const Json::Value extend = object(fakes.users.lastUserExtend);
    EXPECT_EQ(extend["user_id"].asString(), "login-7");
    EXPECT_EQ(extend["login_id"].asString(), "login-7");
    EXPECT_EQ(extend["sdk"].asString(), "5");
    EXPECT_EQ(extend["user_nickname"].asString(), "Ann");
    EXPECT_EQ(fakes.users.lastSetSelf.userId(), "login-7");
    // The user manager's own user and the text sent with the log-in must be the same JSON, so the
    // room and the local side agree on the member.
    EXPECT_EQ(fakes.users.lastSetSelf.getUserExtendJson(), fakes.users.lastUserExtend);
    EXPECT_EQ(part->getSelfRole(), 1);
    EXPECT_EQ(part->getCurrentRoomId(), "r1");
    EXPECT_EQ(part->getCurrentRoomName(), "Room One");
}

// The call takes no arguments: room, role and user id come from the state left by log-in and join,
// and the count of 20 from the facade. The text is compared as a whole, so key order and the lack
// of spaces count as well.
TEST_F(FacadeRoomTest, MediaIdsAreAskedForTwentyAtATimeWithTheRoomAndIdentity) {
    loginAndJoin();
    const std::string expected =
        R"({"app_key":"0123456789abcdef0123456789abcdef","role":1,"room_id":"r1","user_id":"login-7"})";
    EXPECT_EQ(part->getMediaIdsJson(), expected);
    part->getMediaIds();
    EXPECT_EQ(fakes.journal.all(), std::vector<std::string>{"stream.getMediaIs(" + expected + "|20)"});
}

TEST_F(FacadeRoomTest, PublishingTwiceKeepsOneEntryAndStoppingLeavesNone) {
    loginAndJoin();
    part->startPublishStream(stream(11, 12), &receipt);
    part->startPublishStream(stream(11, 12), &receipt);
    // The same pair of media ids replaces the entry instead of adding one, but the second call is
    // still sent to the stream manager.
    EXPECT_EQ(part->ownStreams().size(), 1u);
    const std::vector<std::string> calls = fakes.journal.all();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], calls[1]);
    // The publication carries the own member as the room knows it and the current session.
    const Json::Value sent = object(field(calls[0], "stream.sendStream"));
    EXPECT_EQ(sent["session_id"].asString(), "sess-self");
    EXPECT_EQ(sent["user_extend"].asString(), fakes.users.self.getUser_extend());
    // The stream info is JSON text inside the JSON, so it needs a second parse before its ids can
    // be read.
    EXPECT_EQ(object(sent["stream_info"].asString())["aid"].asInt(), 11);

    fakes.journal.clear();
    part->stopPublishStream(stream(11, 12), &receipt);
    EXPECT_TRUE(part->ownStreams().empty());
    ASSERT_EQ(fakes.journal.all().size(), 1u);
    // The stream passed in carries neither session nor member, so both values checked here were
    // filled in by the facade before the stop was sent.
    const Json::Value stopped = object(field(fakes.journal.all()[0], "stream.stopStream"));
    EXPECT_EQ(stopped["session_id"].asString(), "sess-self");
    EXPECT_EQ(object(stopped["user_extend"].asString())["user_id"].asString(), "login-7");
}

// Nothing has been published, logged in or joined here. Stopping a stream needs no entry, unlike
// stopRtmp, which refuses when none was started.
TEST_F(FacadeRoomTest, StoppingAStreamNeverPublishedStillSendsTheStop) {
    part->stopPublishStream(stream(5, 6), nullptr);
    ASSERT_EQ(fakes.journal.all().size(), 1u);
    EXPECT_EQ(fakes.journal.all()[0].rfind("stream.stopStream(", 0), 0u);
}

// The text must arrive exactly as the caller's stream gives it, with no session or member filled
// in as happens when publishing. Since the stream is not listed, a re-join will not publish it.
TEST_F(FacadeRoomTest, UpdateStreamSendsTheCallersStreamAndListsNothing) {
    const zuva::Stream s = stream(3, 4);
    part->updateStream(s, &receipt);
    EXPECT_EQ(fakes.journal.all(), std::vector<std::string>{"stream.updateStream(" + s.getJson() + "|R)"});
    EXPECT_TRUE(part->ownStreams().empty());
}

TEST_F(FacadeRoomTest, RtmpTextGetsTheIdsOfTheStreamId) {
    struct Case {
        std::string streamId;
        std::string json;
        std::string sent;  // empty: refused
    };
    // An id is accepted only as two numbers joined by one underscore, each within range:
    // 99999999999 does not fit in 32 bits. An empty text counts as an empty object, but an array
    // or broken JSON is refused. In the second row the caller's aid of 1 gives way to the 11 from
    // the id.
    const std::vector<Case> cases = {
        {"11_12", "", R"({"aid":11,"vid":12})"},
        {"11_12", R"({"url":"rtmp://a/b","aid":1})", R"({"aid":11,"url":"rtmp://a/b","vid":12})"},
        {"11", "", ""},
        {"1_2_3", "", ""},
        {"", "", ""},
        {"a_1", "", ""},
        {"_1", "", ""},
        {"1_99999999999", "", ""},
        {"1_2", "[1]", ""},
        {"1_2", "{broken", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.streamId + " " + c.json);
        fakes.journal.clear();
        CountingReceipt answer;
        part->startRtmp(c.streamId, c.json, &answer);
        // A refused call must leave no trace: nothing sent, nothing stored for a later re-join,
        // and one error to the caller. Only the start of the error is compared, so its wording may
        // change.
        if (c.sent.empty()) {
            EXPECT_TRUE(fakes.journal.all().empty());
            EXPECT_EQ(part->rtmpEntries().count(c.streamId), 0u);
            ASSERT_EQ(answer.outcomes().size(), 1u);
            EXPECT_EQ(answer.outcomes()[0].rfind("error:", 0), 0u);
        } else {
            EXPECT_EQ(fakes.journal.all(), std::vector<std::string>{"stream.sendRtmp(" + c.sent + "|R)"});
            EXPECT_EQ(part->rtmpEntries()[c.streamId], c.sent);
            EXPECT_TRUE(answer.outcomes().empty());  // the stream manager answers
        }
    }
}

TEST_F(FacadeRoomTest, UpdateAndStopRtmpNeedAStartedEntry) {
    // Without a started entry both calls are answered with an error and send nothing.
    part->updateRtmp("1_2", "", &receipt);
    part->stopRtmp("1_2", &receipt);
    EXPECT_TRUE(fakes.journal.all().empty());
    EXPECT_EQ(receipt.outcomes().size(), 2u);

    part->startRtmp("1_2", R"({"v":1})", nullptr);
    // The manager is sent v = 2, yet the entry keeps v = 1, and the later stop is sent with that
    // stored text as well.
    part->updateRtmp("1_2", R"({"v":2})", nullptr);
    EXPECT_EQ(part->rtmpEntries()["1_2"], R"({"aid":1,"v":1,"vid":2})");
    part->stopRtmp("1_2", nullptr);
    // The first stop removed the entry, so this one is refused. With no receipt to answer, it must
    // simply leave the journal at three lines.
    part->stopRtmp("1_2", nullptr);
    EXPECT_EQ(fakes.journal.all(), (std::vector<std::string>{R"(stream.sendRtmp({"aid":1,"v":1,"vid":2}|-))",
                                                             R"(stream.updateRtmp({"aid":1,"v":2,"vid":2}|-))",
                                                             R"(stream.stopRtmp({"aid":1,"v":1,"vid":2}|-))"}));
    EXPECT_TRUE(part->rtmpEntries().empty());
}

TEST_F(FacadeRoomTest, LeavingTheRoomForgetsTheOwnStreamsAndRtmpButKeepsTheRoom) {
    loginAndJoin();
    part->startPublishStream(stream(1, 2), nullptr);
    part->startRtmp("1_2", "", nullptr);
    fakes.journal.clear();
    part->leaveRoom(&receipt);
    EXPECT_EQ(fakes.journal.all(), std::vector<std::string>{"user.logout(R)"});
    EXPECT_TRUE(part->ownStreams().empty());
    EXPECT_TRUE(part->rtmpEntries().empty());
    EXPECT_EQ(part->getCurrentRoomId(), "r1");
    EXPECT_EQ(part->getSelfRole(), 1);
    // A successful log-in result would start a re-publishing pass if own streams were still
    // listed. Leaving has emptied the list, so none may run, even though the room id and role are
    // kept.
    part->onLoginResult(true, "");
    EXPECT_EQ(part->runningRepublishers(), 0u);
}

TEST_F(FacadeRoomTest, NoRepublishingWithoutOwnStreamsOrWithoutSuccess) {
    remakeWithRepublishDelay(std::chrono::milliseconds(10));
    // An RTMP entry alone does not start a pass; at least one own stream is needed. The second
    // half has a stream but a failed log-in, which must not start one either.
    part->startRtmp("1_2", "", nullptr);
    part->onLoginResult(true, "");
    EXPECT_EQ(part->runningRepublishers(), 0u);
    part->startPublishStream(stream(1, 2), nullptr);
    part->onLoginResult(false, "refused");
    EXPECT_EQ(part->runningRepublishers(), 0u);
    fakes.journal.clear();
    // Five times the delay set above, so a pass started by mistake would have had time to write to
    // the journal.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(fakes.journal.all().empty());
}

TEST_F(FacadeRoomTest, ASuccessfulRejoinPublishesEachStreamThenTheRtmpEntriesADelayLater) {
    expectRejoinRepublishesAfter(std::chrono::milliseconds(100));
}

// Runs with the delay the facade really uses, so the test takes at least that long. The variant
// above covers the same steps quickly.
TEST_F(FacadeRoomTest, ASuccessfulRejoinPublishesAgainOneSecondLaterRealtime) {
    expectRejoinRepublishesAfter(ZvSignalSdkPrivate::kRepublishDelay);
}

TEST_F(FacadeRoomTest, ARepublishingPassStillWaitingEndsWithItsOwner) {
    part->startPublishStream(stream(1, 2), nullptr);
    fakes.journal.clear();
    part->onLoginResult(true, "");
    EXPECT_EQ(part->runningRepublishers(), 1u);
    const auto start = std::chrono::steady_clock::now();
    // Destroying the part must wake the waiting pass and end it, not sit out the delay. The time
    // limit checks the first, and the empty journal shows that the interrupted pass published
    // nothing.
    part.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_TRUE(fakes.journal.all().empty());
}
