// Recovery from lost packets through the local server's relay: the relay's seeded loss fault
// between relay and player; the player asks for lost packets (NACK) and, for frames lost all the
// same, for a key frame (PLI); the publisher answers from its history. Also the pieces on their own:
// the NACK's wire form and the bounded history.

#include <algorithm>
#include <chrono>
#include <thread>

#include "enginetestsupport.h"
#include "media/mediarelay.h"
#include "retransmithistory.h"
#include "rtcpreports.h"

namespace rtctest {
namespace recovery {  // named apart: the unity build joins the folder's files
namespace {

using zvtest::Clock;
using zvtest::milliseconds;
using zvtest::waitFor;

constexpr unsigned kVideoId = 7101, kAudioId = 7102;
constexpr unsigned kPlayerVideoId = 8101, kPlayerAudioId = 8102;
constexpr int kWidth = 640, kHeight = 360, kFps = 15;
constexpr milliseconds kFirstFrameLimit{20000};
// How long the loss runs, and the longest the picture may stand still meanwhile.
constexpr milliseconds kLossWindow{3000};
const milliseconds kLongestGap{zvtest::scaledMs(1000)};

class RecoveryTest : public EngineTest {
protected:
    // A video-only publish of the synthetic camera and a play of it through `relay`.
    void startPair(TestRelay& relay) {
        ASSERT_EQ(AveStartPublishStream(&publishId, AVE_MEDIA_VIDEO, kVideoId, kAudioId, 1, 2, 15, 900, kWidth, kHeight,
                                        0, "{}", relay.host().c_str(), relay.port()),
                  0);
        ASSERT_EQ(
            AveSetVideoSendCodec(publishId, 2, kWidth, kHeight, 600, 900, 450, 675, kFps, "VP8", 0, false, 1, true), 0);
        ASSERT_EQ(AveStartVideoCapture(publishId, 0, nullptr), 0);
        ASSERT_EQ(AveStartPlayStream(&playId, AVE_MEDIA_VIDEO, kPlayerVideoId, kPlayerAudioId, kVideoId, kAudioId, 1, 2,
                                     900, kWidth, kHeight, 15, "{}", relay.host().c_str(), relay.port()),
                  0);
        ASSERT_EQ(AveStartRendererVideo(playId, nullptr), 0);
        ASSERT_TRUE(waitFor([&] { return observer.remoteFrames(playId).count > 0; }, kFirstFrameLimit));
    }

    // The longest time without a new frame at the player over `window`, sampled every 10 ms.
    milliseconds longestGap(milliseconds window) {
        const auto start = Clock::now();
        auto lastChange = start;
        int count = observer.remoteFrames(playId).count;
        milliseconds longest{0};
        while (Clock::now() - start < window) {
            std::this_thread::sleep_for(milliseconds(10));
            const auto now = Clock::now();
            const int seen = observer.remoteFrames(playId).count;
            if (seen != count) lastChange = now;
            count = seen;
            longest = std::max(longest, std::chrono::duration_cast<milliseconds>(now - lastChange));
        }
        return longest;
    }

    int publishId = -1, playId = -1;
};

class LossTest : public RecoveryTest, public ::testing::WithParamInterface<int> {};

TEST_P(LossTest, APlayKeepsDecodingThroughSeededLossAndShowsThePatternAfter) {
    const int percent = GetParam();
    static TraceLines trace;
    ASSERT_EQ(AveSetTraceCallback(&trace), 0);
    ASSERT_EQ(AveSetTraceFilter(AVE_TRACE_INFO), 0);
    TestRelay relay("127.0.0.1");
    ASSERT_NO_FATAL_FAILURE(startPair(relay));
    relay.relay().setLoss(kVideoId, {percent, 11, 1});
    const int before = observer.remoteFrames(playId).count;
    EXPECT_LE(longestGap(kLossWindow).count(), kLongestGap.count()) << percent << " % lost";
    EXPECT_GT(observer.remoteFrames(playId).count, before);
    const auto play = avetest::linkCounters(playId), publish = avetest::linkCounters(publishId);
    EXPECT_GT(play.retransmissions, 0) << "the player asked for lost packets";
    EXPECT_GT(publish.retransmissions, 0) << "the publisher resent them";
    EXPECT_GT(relay.relay().count(orvane::localserver::RelayCounter::DroppedByLoss), 0u);
    // The logs show the recovery: what the player asked for and what the publisher resent.
    EXPECT_TRUE(waitFor([&] { return trace.has("play " + std::to_string(playId) + ": asked for"); }));
    EXPECT_TRUE(trace.has("lost packets again (NACK)"));
    EXPECT_TRUE(waitFor([&] { return trace.has("publish " + std::to_string(publishId) + ": resent"); }));

    relay.relay().clearLoss();
    const int after = observer.remoteFrames(playId).count;
    ASSERT_TRUE(waitFor([&] { return observer.remoteFrames(playId).count > after + 5; }));
    const auto frames = observer.remoteFrames(playId);
    EXPECT_TRUE(looksLikeColourBars(frames.lastFrame, frames.width, frames.height));
    AveSetTraceCallback(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Percent, LossTest, ::testing::Values(5, 20));

TEST_F(RecoveryTest, AFrameLostForGoodBringsAKeyFrameRequestThroughTheRelay) {
    TestRelay relay("127.0.0.1");
    ASSERT_NO_FATAL_FAILURE(startPair(relay));
    const auto playBefore = avetest::linkCounters(playId), publishBefore = avetest::linkCounters(publishId);
    // Everything lost for far longer than the jitter buffer waits: the resends are lost too, so
    // frames are lost for good.
    relay.relay().setLoss(kVideoId, {100, 1, 1});
    std::this_thread::sleep_for(milliseconds(1000));
    relay.relay().clearLoss();
    const int frozen = observer.remoteFrames(playId).count;
    ASSERT_TRUE(waitFor([&] { return observer.remoteFrames(playId).count > frozen + 3; }, kFirstFrameLimit));
    EXPECT_TRUE(waitFor([&] { return avetest::linkCounters(playId).keyFrameRequests > playBefore.keyFrameRequests; },
                        kFirstFrameLimit));
    EXPECT_TRUE(
        waitFor([&] { return avetest::linkCounters(publishId).keyFrameRequests > publishBefore.keyFrameRequests; },
                kFirstFrameLimit))
        << "the request reached the publisher, which made a key frame";
}

// The loss a receiver report carries, after packets numbered as each row gives.
TEST(ReceiverStatsLoss, CountsRealLossButNotASenderRestartOrAStrayPacket) {
    auto run = [](uint16_t first, int count, int skipEvery = 0) {
        std::vector<uint16_t> numbers;
        for (int i = 0; i < count; ++i) {
            if (skipEvery && i % skipEvery == 0) continue;
            numbers.push_back(static_cast<uint16_t>(first + i));
        }
        return numbers;
    };
    auto join = [](std::vector<std::vector<uint16_t>> parts) {
        std::vector<uint16_t> all;
        for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    struct Row {
        const char* what;
        std::vector<uint16_t> before;  // reported once before `after`
        std::vector<uint16_t> after;
        int fractionLost;              // of 256, in the report after `after`
        uint32_t highestSequence;
    };
    const std::vector<Row> rows = {
        {"no loss", run(0, 100), run(100, 100), 0, 199},
        {"every tenth lost", run(0, 100), run(100, 100, 10), 25, 199},
        {"across the wrap of the numbers", run(65500, 36), run(0, 64), 0, 0x10000 + 63},
        {"the sender restarted its numbering", run(0, 100), run(30000, 100), 0, 30099},
        {"one stray packet far off", run(0, 100), join({run(100, 50), {10000}, run(150, 50)}), 0, 199},
        {"a packet late by a few", run(0, 100), join({run(100, 50), {95}, run(150, 50)}), 0, 199},
    };
    for (const Row& row : rows) {
        ave::rtcp::ReceiverStats stats(90000);
        const auto now = ave::rtcp::Clock::now();
        for (uint16_t number : row.before) stats.onPacket(number, number * 6000u, now);
        stats.makeBlock(1, now);
        for (uint16_t number : row.after) stats.onPacket(number, number * 6000u, now);
        const ave::rtcp::ReportBlock block = stats.makeBlock(1, now);
        EXPECT_EQ(block.fractionLost, row.fractionLost) << row.what;
        EXPECT_EQ(block.highestSequence, row.highestSequence) << row.what;
    }
}

TEST(RetransmitPieces, ANackNamesEveryLostNumberAndTheHistoryIsBounded) {
    const std::vector<uint16_t> lost = {65534, 65535, 0, 5, 40};
    const auto nack = ave::rtcp::genericNack(1, 2, lost);
    ave::rtcp::Packet packet;
    ASSERT_TRUE(ave::rtcp::parse(nack.data(), nack.size(), packet));
    std::vector<uint16_t> read;
    for (const auto& [ssrc, sequence] : packet.nacks) {
        EXPECT_EQ(ssrc, 2u);
        read.push_back(sequence);
    }
    EXPECT_EQ(read, lost);
    EXPECT_EQ(nack.size(), 12u + 4u * 2u) << "numbers within 16 of a lost id share its entry";
    EXPECT_TRUE(ave::rtcp::genericNack(1, 2, {}).empty());

    ave::RetransmitHistory history;
    std::vector<uint8_t> rtp(100, 0);
    rtp[0] = 0x80;
    const uint16_t total = ave::RetransmitHistory::kPackets + 10;
    for (uint16_t sequence = 0; sequence < total; ++sequence) {
        rtp[2] = static_cast<uint8_t>(sequence >> 8);
        rtp[3] = static_cast<uint8_t>(sequence);
        history.store(rtp.data(), rtp.size());
    }
    std::vector<uint8_t> out;
    const auto now = ave::RetransmitHistory::Clock::now();
    EXPECT_FALSE(history.take(5, out, now)) << "overwritten: the history keeps the last packets only";
    ASSERT_TRUE(history.take(total - 1, out, now));
    EXPECT_EQ(out.size(), rtp.size());
    EXPECT_FALSE(history.take(total - 1, out, now)) << "resent at most once in a while";
    EXPECT_TRUE(history.take(total - 1, out, now + ave::RetransmitHistory::kResendGap));
}

}  // namespace
}  // namespace recovery
}  // namespace rtctest
