// The rules of the server lists, the media-id pool (with ids from the real server) and the play
// profile.

#include <gtest/gtest.h>

#include <optional>

#include "Sdk/zvsignalsdk.h"
#include "mediaengine.h"
#include "mediahelperfixture.h"
#include "private/zvmediaidpool.h"

using zuva::ZvMediaIdPool;
using zuva::ZvServerInfo;
using zuva::ZvServerList;
using zuva::ZvServerLists;
using namespace zvtest;

namespace {

ZvServerInfo at(const std::string& host, int port) { return {host, port}; }

}  // namespace

// Each row builds fresh lists from its starting state, then calls the one setter it names and
// compares only the ordered list of that kind. The starting lists go in before the custom hosts,
// so they are set without them.
TEST(MediaHelperListRulesTest, SettersPutCustomAndPublishHostsAhead) {
    struct Case {
        const char* name;
        ZvServerList publish;  // ordered publish list before
        ZvServerList play;     // ordered play list before
        zuva::ZvAddressList customPublish, customPlay;
        enum { Play, Publish } set;
        ZvServerList given;
        ZvServerList expectedOrdered;  // of the list set
    };
    // In the first row the publish hosts A and B are put in front one after the other, so B ends
    // up first. Both take port 9000 from the first play entry, not their own ports 1 and 2, and P
    // and Q follow unchanged. The second row has no play entry to take a port from, which gives A
    // the port 14006.
    const Case cases[] = {
        {"empty play list: publish hosts ahead, the last first, at the play port",
         {at("A", 1), at("B", 2)},
         {at("P", 9000), at("Q", 9001)},
         {},
         {},
         Case::Play,
         {},
         {at("B", 9000), at("A", 9000), at("P", 9000), at("Q", 9001)}},
        {"empty play list and none before: the default play port",
         {at("A", 1)},
         {},
         {},
         {},
         Case::Play,
         {},
         {at("A", 14006)}},
        {"custom publish host ahead at the first port",
         {},
         {},
         {"X"},
         {},
         Case::Publish,
         {at("S", 7000)},
         {at("X", 7000), at("S", 7000)}},
        {"custom hosts again even when the list holds them",
         {},
         {},
         {},
         {"X"},
         Case::Play,
         {at("X", 7000), at("S", 7000)},
         {at("X", 7000), at("X", 7000), at("S", 7000)}},
        {"empty publish list empties the ordered one", {at("A", 1)}, {}, {"X"}, {}, Case::Publish, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZvServerLists lists;
        lists.setPublishServerList(c.publish);
        // Handing over an empty play list is not the same as leaving it unset: the setter would
        // fill it from the publish hosts. The row with none before therefore must skip this call.
        if (!c.play.empty()) lists.setPlayServerList(c.play);
        lists.setMediaAddrList(c.customPublish, c.customPlay);
        if (c.set == Case::Play) {
            lists.setPlayServerList(c.given);
            EXPECT_EQ(lists.ordered().play, c.expectedOrdered);
        } else {
            lists.setPublishServerList(c.given);
            EXPECT_EQ(lists.ordered().publish, c.expectedOrdered);
        }
    }
}

// Two layers are compared: the lists received in a reply and the ordered ones that the setters
// change. A getter prefers the ordered list and turns to the received one when the ordered one is
// empty.
TEST(MediaHelperListRulesTest, GettersFallBackToTheReceivedLists) {
    ZvServerLists lists;
    lists.takeReply({at("A", 1)}, {"rtmp://A:1935/live"}, {at("B", 2)});
    lists.setPublishServerList({});
    lists.setPublishLiveList({});
    EXPECT_TRUE(lists.ordered().publish.empty());
    EXPECT_EQ(lists.publishList(), ZvServerList{at("A", 1)});
    EXPECT_EQ(lists.rtmpList(), zuva::ZvAddressList{"rtmp://A:1935/live"});
    // A list that is not empty wins over the received A:1, yet leaves the received list as it was,
    // so a later fallback still has the server's own answer.
    lists.setPublishServerList({at("C", 3)});
    EXPECT_EQ(lists.publishList(), ZvServerList{at("C", 3)});
    EXPECT_EQ(lists.received().publish, ZvServerList{at("A", 1)});
    // An empty list in a reply leaves that list alone.
    lists.takeReply({}, {}, {at("D", 4)});
    EXPECT_EQ(lists.received().publish, ZvServerList{at("A", 1)});
    EXPECT_EQ(lists.playList(), ZvServerList{at("D", 4)});
    // Equality needs both host and port: the same host at port 2 and another host at port 1 are
    // each different servers.
    EXPECT_TRUE(at("A", 1) == at("A", 1));
    EXPECT_TRUE(at("A", 1) != at("A", 2));
    EXPECT_TRUE(at("A", 1) != at("B", 1));
}

// The counter shows that two calls ask for more ids at different levels. Taking a pair asks when 6
// or 4 are left but not at 7, while reading the size asks at 4 but not at 5 or 8. Reading the size
// is therefore not free of effects, and the order of the checks matters.
TEST(MediaHelperIdPoolTest, PairsInArrivalOrderAndAsksForMoreWhenLow) {
    MediaLogCapture log;
    std::atomic<int> asked{0};
    ZvMediaIdPool pool([&] { ++asked; });
    // Ten ids make five pairs, joined in arrival order: 1 with 2, 3 with 4, and so on.
    pool.add({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(pool.idSize(), 5);
    EXPECT_EQ(asked, 0);
    const uint64_t first = pool.getId();  // 4 left
    EXPECT_EQ(ZvMediaIdPool::audioOf(first), 1u);
    EXPECT_EQ(ZvMediaIdPool::videoOf(first), 2u);
    // A pair is one 64-bit number with the audio id in the low 32 bits and the video id in the
    // high ones. For 1 and 2 that is 8589934593.
    EXPECT_EQ(first, 1u | (2ull << 32));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(pool.idSize(), 4);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(log.contains("start get mediaId:4"));

    pool.add({11, 12, 13, 14, 15, 16, 17, 18, 19});  // odd: 19 is dropped
    EXPECT_TRUE(log.contains("media ids: odd count 9, last id 19 dropped"));
    // Four pairs were left and eight of the nine new ids make four more.
    EXPECT_EQ(pool.idSize(), 8);
    asked = 0;
    pool.getId();  // 7 left: enough
    EXPECT_EQ(asked, 0);
    pool.getId();  // 6 left
    EXPECT_EQ(asked, 1);

    pool.clear();
    // Zero stands for an empty pool, so callers can tell it from a pair. The counter is reset
    // afterwards, so that the 1 below counts the request of clearAndAsk alone.
    EXPECT_EQ(pool.getId(), 0u);
    asked = 0;
    pool.clearAndAsk();
    EXPECT_EQ(asked, 1);
}

class MediaHelperIdsTest : public MediaHelperTest {};

TEST_F(MediaHelperIdsTest, IdsFromTheServerPairUpAndLogInAndOutEmptyThePool) {
    // Ids come in by callback while the test polls, so the mutex guards the vector and get() hands
    // out a copy instead of a reference.
    struct Ids : zuva::StreamListener {
        std::mutex mutex;
        std::vector<unsigned> all;
        void onMediaIds(const std::list<unsigned int>& ids) override {
            std::lock_guard<std::mutex> lock(mutex);
            all.insert(all.end(), ids.begin(), ids.end());
        }
        std::vector<unsigned> get() {
            std::lock_guard<std::mutex> lock(mutex);
            return all;
        }
    } ids;
    // The listener is added before the log-in so that it hears the very first batch; otherwise its
    // ids would not line up with the pool's first pairs. It lives on the stack and is removed at
    // the end, as the singleton outlives it.
    zuva::ZvSignalSdk::getInstance()->addStreamListener(&ids);
    // Joining the room is the log-in that empties the pool and asks for ids.
    ASSERT_NO_FATAL_FAILURE(login("alice", "room-7"));
    ASSERT_TRUE(waitFor([&] { return ids.get().size() >= 20; }));
    const std::vector<unsigned> arrived = ids.get();
    // Twenty ids are ten pairs. The listener may hear them before the pool does, so the pool gets
    // a wait of its own.
    ASSERT_TRUE(waitFor([&] { return helper->idSize() >= 10; }));
    // Pair i must hold the ids at places 2i and 2i + 1 of the arrival order: pair 2 holds the
    // fifth and the sixth id.
    for (size_t i = 0; i < 3; ++i) {
        const uint64_t pair = helper->getId();
        EXPECT_EQ(ZvMediaIdPool::audioOf(pair), arrived[2 * i]);
        EXPECT_EQ(ZvMediaIdPool::videoOf(pair), arrived[2 * i + 1]);
    }
    // With four or fewer left every query asks for more (the signalling side lets one request a
    // second through).
    while (helper->idSize() > 4) helper->getId();
    // The pool and this listener hear the second batch one after the other, in either order.
    EXPECT_TRUE(waitFor([&] { return helper->idSize() > 4 && ids.get().size() >= 40; }))
        << helper->idSize() << " in the pool, " << ids.get().size() << " heard";

    zuva::ZvSignalSdk::getInstance()->leaveRoom(nullptr);
    // An id of zero is the sign that leaving the room has emptied the pool, which need not have
    // happened when leaveRoom returns.
    ASSERT_TRUE(waitFor([&] { return helper->getId() == 0; }));
    zuva::ZvSignalSdk::getInstance()->removeStreamListener(&ids);
}

TEST(MediaHelperProfileTest, PlayProfileComesFromTheStreamWithAFreshIdPair) {
    zuva::Stream stream;
    stream.setStreamInfo(
        R"({"aid":501,"vid":502,"width":1280,"height":720,"start_bitrate":800,"max_bitrate":1500,)"
        R"("avg_bitrate":1000,"target_bitrate":1200,"min_bitrate":300,"max_framerate":25,"video_type":1,)"
        R"("content_type":5,"audio_codec_code":3})");
    zuva::ZvMediaHelper* helper = zuva::ZvMediaHelper::getInstance();
    // A new profile takes the default devices, which wait for the engine.
    ASSERT_TRUE(zvtest::startMediaEngine());
    struct Case {
        bool custom;
        zuva::MediaType baseType;
        zuva::MediaType expectedType;
        unsigned localAid, localVid;
    };
    // The six ids given below form the pairs 11/12, 13/14 and 15/16, and each row uses up one, so
    // the rows depend on their order. The half that the resulting type does not need becomes 0.
    // Without the custom flag the base type audio and video is narrowed to audio, so the first row
    // keeps 11 and loses 12.
    const Case cases[] = {
        {false, zuva::MediaType_AudioVideo, zuva::MediaType_Audio, 11, 0},
        {true, zuva::MediaType_AudioVideo, zuva::MediaType_AudioVideo, 13, 14},
        {true, zuva::MediaType_Video, zuva::MediaType_Video, 0, 16},
    };
    // Pairs leave the pool in arrival order, so the expected local ids hold only when no older
    // pair is waiting in the process-wide helper.
    helper->onMediaIds({11, 12, 13, 14, 15, 16});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.custom);
        zuva::ZvMediaProfile base;
        base.setMediaType(c.baseType);
        base.setCustomMediaType(c.custom);
        base.setRoomId("room-9");
        const std::optional<zuva::ZvMediaProfile> made = helper->getProfile(stream, base);
        // The result is optional, so it is checked before it is dereferenced.
        ASSERT_TRUE(made);
        const zuva::ZvMediaProfile& profile = *made;
        EXPECT_EQ(profile.videoWidth(), 1280);
        EXPECT_EQ(profile.videoHeight(), 720);
        EXPECT_EQ(profile.aid(), 501u);
        EXPECT_EQ(profile.vid(), 502u);
        EXPECT_EQ(profile.startBitrate(), 800);
        EXPECT_EQ(profile.maxBitrate(), 1500);
        EXPECT_EQ(profile.avgBitrate(), 1000);
        EXPECT_EQ(profile.targetBitrate(), 1200);
        EXPECT_EQ(profile.minBitrate(), 300);
        EXPECT_EQ(profile.fps(), 25);
        EXPECT_EQ(profile.contentType(), 5);
        EXPECT_EQ(profile.audioCodec(), 3);
        EXPECT_EQ(profile.mediaType(), c.expectedType);
        EXPECT_EQ(profile.roomId(), "room-9");
        EXPECT_EQ(profile.localeAid(), c.localAid);
        EXPECT_EQ(profile.localeVid(), c.localVid);
    }
}
