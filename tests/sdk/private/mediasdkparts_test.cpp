// The media SDK's bookkeeping parts on their own: what they hand back and when.

#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "private/publishregistry.h"
#include "private/roomstreams.h"

using zuva::PublishRegistry;
using zuva::RoomStreams;
using zuva::Stream;
using zuva::Timer;

namespace {

// A stream whose id is "<aid>_<aid>".
Stream streamOf(unsigned aid) {
    Stream stream;
    // The same number serves as aid and vid, so a single integer stands for a whole stream in the
    // tables below; 1 becomes {"aid":1,"vid":1}.
    stream.setStreamInfo("{\"aid\":" + std::to_string(aid) + ",\"vid\":" + std::to_string(aid) + "}");
    return stream;
}

// Asks a real Stream for its id instead of building the text, so lookups by id use the same form
// the containers see.
std::string idOf(unsigned aid) { return streamOf(aid).getStreamId(); }

std::list<Stream> listOf(const std::vector<unsigned>& aids) {
    std::list<Stream> streams;
    for (unsigned aid : aids) streams.push_back(streamOf(aid));
    return streams;
}

// The answer is about the change, not the state: unlisting from a list that is empty already must
// give false, although the list is empty afterwards too. That keeps a repeated or stray stop from
// being taken for the end of the list.
TEST(RoomStreamsTest, UnlistingTellsWhenItEmptiedAListThatHadStreams) {
    struct Case {
        const char* name;
        std::vector<unsigned> listed;
        std::vector<unsigned> unlisted;  // in order; only the last one's answer is checked
        bool emptied;
    };
    const std::vector<Case> cases = {
        {"the last listed stream", {1}, {1}, true},    {"one of two", {1, 2}, {1}, false},
        {"the second of two", {1, 2}, {1, 2}, true},   {"an unlisted stream", {1}, {9}, false},
        {"a stream of an empty list", {}, {1}, false}, {"the same stream again", {1}, {1, 1}, false},
    };
    for (const Case& test : cases) {
        RoomStreams rooms;
        rooms.setStreamList(listOf(test.listed));
        bool emptied = false;
        // Each pass overwrites the answer. For {1, 1} the first call gives true and the second
        // replaces it with false, which is what the row expects.
        for (unsigned aid : test.unlisted) emptied = rooms.unlist(idOf(aid));
        EXPECT_EQ(emptied, test.emptied) << test.name;
    }
}

TEST(RoomStreamsTest, AQuitStreamGoesWithItsMemberEntryAndAnUnknownOneChangesNothing) {
    RoomStreams rooms;
    const std::string announced = idOf(1);
    const std::string unknown = idOf(2);
    rooms.addRoomStream(streamOf(1));
    rooms.addUserPlay("u1", announced);
    // The member's entry names a stream that was not added to the room, so the two records
    // disagree on purpose. The call below must answer from the room's streams and leave this entry
    // alone.
    rooms.addUserPlay("u1", unknown);

    EXPECT_FALSE(rooms.dropQuitStream(unknown));
    EXPECT_EQ(rooms.playsOfUser("u1"), (std::vector<std::string>{announced, unknown}));

    EXPECT_TRUE(rooms.dropQuitStream(announced));
    EXPECT_FALSE(rooms.roomStream(announced));
    EXPECT_EQ(rooms.playsOfUser("u1"), (std::vector<std::string>{unknown}));
    EXPECT_FALSE(rooms.dropQuitStream(announced));
}

TEST(RoomStreamsTest, PlayQuitTimersAreHandedBackForTheCallerToStop) {
    RoomStreams rooms;
    auto first = std::make_unique<Timer>();
    // The address is kept before the move empties the pointer, and serves only to recognise the
    // same timer when it comes back.
    Timer* const firstTimer = first.get();
    EXPECT_EQ(rooms.addPlayQuitTimer("s1", std::move(first)), nullptr);
    // A second timer of the stream replaces the first, which comes back.
    EXPECT_EQ(rooms.addPlayQuitTimer("s1", std::make_unique<Timer>()).get(), firstTimer);
    EXPECT_EQ(rooms.playQuitTimerCount(), 1u);

    // One timer comes back, not two, because the replaced one left the registry earlier. Unlike
    // closing, clearing leaves the registry open, so the timer of s2 is accepted next.
    EXPECT_EQ(rooms.clear().size(), 1u);
    EXPECT_EQ(rooms.addPlayQuitTimer("s2", std::make_unique<Timer>()), nullptr);
    EXPECT_NE(rooms.takePlayQuitTimer("s2"), nullptr);
    EXPECT_EQ(rooms.takePlayQuitTimer("s2"), nullptr);

    // Once closed, every later timer comes back at once.
    EXPECT_EQ(rooms.addPlayQuitTimer("s3", std::make_unique<Timer>()), nullptr);
    // Only the timer of s3 is left to return here, since s2 was already taken.
    EXPECT_EQ(rooms.closePlayQuitTimers().size(), 1u);
    auto late = std::make_unique<Timer>();
    Timer* const lateTimer = late.get();
    EXPECT_EQ(rooms.addPlayQuitTimer("s4", std::move(late)).get(), lateTimer);
    EXPECT_EQ(rooms.playQuitTimerCount(), 0u);
}

TEST(PublishRegistryTest, AnAnsweredAnnouncementTurnsLiveOnlyWhileStillPending) {
    struct Case {
        const char* name;
        bool pending;
        bool droppedBeforeTheAnswer;  // as a stop does
        bool confirmed;
    };
    const std::vector<Case> cases = {
        {"pending", true, false, true},
        {"stopped before the answer", true, true, false},
        {"never announced", false, false, false},
    };
    for (const Case& test : cases) {
        PublishRegistry publishes;
        if (test.pending) publishes.markPending("p");
        if (test.droppedBeforeTheAnswer) publishes.dropPending("p");
        EXPECT_EQ(publishes.confirmPending("p"), test.confirmed) << test.name;
        // Live must agree with the answer just given: a refused confirmation may not leave the
        // entry live, or a stopped publish would come back to life when its late answer arrives.
        EXPECT_EQ(publishes.isLive("p"), test.confirmed) << test.name;
        // Answered once: a second answer finds nothing pending.
        EXPECT_FALSE(publishes.confirmPending("p")) << test.name;
    }
}

}  // namespace
