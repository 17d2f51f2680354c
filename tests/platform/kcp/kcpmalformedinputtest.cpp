// Datagrams that are short, for another conversation, announce more data than they hold,
// carry unknown commands or out-of-range numbers: refused or ignored, nothing read out of
// bounds (each is fed from a buffer of its exact size, so ASan sees any overread).
#include <gtest/gtest.h>

#include "datagramcapture.h"

using namespace kcptest;

namespace {

constexpr uint32_t kMalformedConv = 0x0A0B0C0D;

SegmentFields push(uint32_t sn, const std::string& data, uint8_t frg = 0) {
    return {kMalformedConv, 81, frg, 128, 0, sn, 0, static_cast<uint32_t>(data.size())};
}

Bytes withLen(Bytes segment, uint32_t len) {
    for (int i = 0; i < 4; ++i) {
        segment[20 + static_cast<size_t>(i)] = static_cast<unsigned char>(len >> (8 * i));
    }
    return segment;
}

struct MalformedCase {
    const char* name;
    Bytes datagram;
    int expected;
};

void PrintTo(const MalformedCase& param, std::ostream* os) { *os << param.name; }

const Bytes kGood = segmentBytes(push(0, "data"), "data");

class KcpMalformedDatagram : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(KcpMalformedDatagram, IsRefusedAndChangesNothing) {
    DatagramCapture out;
    ikcpcb* kcp = createCapturing(kMalformedConv, out);
    EXPECT_EQ(GetParam().expected, feed(kcp, GetParam().datagram, 10));
    flushAt(kcp, 10);
    EXPECT_TRUE(out.take().empty()) << "nothing acknowledged";
    EXPECT_EQ(-1, ikcp_peeksize(kcp));

    // The engine still works afterwards.
    ASSERT_EQ(0, feed(kcp, kGood, 11));
    EXPECT_EQ("data", receiveText(kcp));
    ikcp_release(kcp);
}

INSTANTIATE_TEST_SUITE_P(
    Datagrams, KcpMalformedDatagram,
    ::testing::Values(
        MalformedCase{"Empty", {}, -1},
        MalformedCase{"ShorterThanAHeader", Bytes(kGood.begin(), kGood.begin() + 23), -1},
        MalformedCase{"WrongConversation", segmentBytes({kMalformedConv + 1, 81, 0, 128, 0, 0, 0, 4}, "data"), -1},
        MalformedCase{"LengthOneBeyondTheDatagram", withLen(kGood, 5), -2},
        MalformedCase{"LengthFarBeyond", withLen(kGood, 0x7FFFFFFF), -2},
        MalformedCase{"LengthAllOnes", withLen(kGood, 0xFFFFFFFF), -2},
        MalformedCase{"LengthWithoutData", segmentBytes({kMalformedConv, 81, 0, 128, 0, 0, 0, 1}), -2},
        MalformedCase{"CommandZero", segmentBytes({kMalformedConv, 0, 0, 128, 0, 0, 0, 0}), -3},
        MalformedCase{"CommandBelowPush", segmentBytes({kMalformedConv, 80, 0, 128, 0, 0, 0, 0}), -3},
        MalformedCase{"CommandAboveWindowTell", segmentBytes({kMalformedConv, 85, 0, 128, 0, 0, 0, 0}), -3},
        MalformedCase{"CommandAllOnes", segmentBytes({kMalformedConv, 255, 0, 128, 0, 0, 0, 0}), -3},
        // A good segment does not excuse what follows it: the whole datagram goes.
        MalformedCase{"GoodThenTrailingBytes", concat({kGood, Bytes(10, 0)}), -1},
        MalformedCase{"GoodThenWrongConversation", concat({kGood, segmentBytes({1, 82, 0, 128, 0, 0, 0, 0})}), -1},
        MalformedCase{"GoodThenUnknownCommand", concat({kGood, segmentBytes({kMalformedConv, 99, 0, 128, 0, 1, 0, 0})}), -3},
        MalformedCase{"GoodThenLengthBeyond", concat({kGood, withLen(segmentBytes(push(1, "x"), "x"), 2)}), -2}),
    [](const ::testing::TestParamInfo<MalformedCase>& info) { return info.param.name; });

TEST(KcpMalformedInput, NullOrNegativeSizeIsRefused) {
    DatagramCapture out;
    ikcpcb* kcp = createCapturing(kMalformedConv, out);
    EXPECT_EQ(-1, ikcp_input(kcp, nullptr, 24));
    EXPECT_EQ(-1, ikcp_input(kcp, reinterpret_cast<const char*>(kGood.data()), -1));
    ikcp_release(kcp);
}

TEST(KcpMalformedInput, SequenceNumbersOutsideTheWindowAreNeitherKeptNorAcknowledged) {
    DatagramCapture out;
    ikcpcb* kcp = createCapturing(kMalformedConv, out);  // receive window 1000
    for (uint32_t sn : {1000u, 1001u, 0x7FFFFFFFu, 0x80000000u}) {
        SCOPED_TRACE(sn);
        ASSERT_EQ(0, feed(kcp, segmentBytes(push(sn, "far"), "far"), 1));
        flushAt(kcp, 1);
        EXPECT_TRUE(out.take().empty());
    }
    // Just inside the window's end: kept and acknowledged, but not deliverable yet.
    ASSERT_EQ(0, feed(kcp, segmentBytes(push(999, "edge"), "edge"), 2));
    flushAt(kcp, 2);
    EXPECT_EQ(1u, out.take().size());
    EXPECT_EQ(-1, ikcp_peeksize(kcp));
    // "Before" the window (already delivered, as far as the engine can tell): acknowledged again, not kept.
    ASSERT_EQ(0, feed(kcp, segmentBytes(push(0xFFFFFFFFu, "old"), "old"), 3));
    EXPECT_EQ(-1, ikcp_peeksize(kcp));
    ikcp_release(kcp);
}

TEST(KcpMalformedInput, FragmentCountNoReceiveWindowHoldsIsRefused) {
    DatagramCapture out;
    ikcpcb* kcp = createCapturing(kMalformedConv, out);
    ikcp_wndsize(kcp, 1000, 128);
    EXPECT_EQ(-4, feed(kcp, segmentBytes(push(0, "frag", 128), "frag"), 1));
    EXPECT_EQ(-4, feed(kcp, segmentBytes(push(0, "frag", 255), "frag"), 1));
    flushAt(kcp, 1);
    EXPECT_TRUE(out.take().empty());
    // 127 more fragments fit in 128 slots: taken and held until the message is whole.
    EXPECT_EQ(0, feed(kcp, segmentBytes(push(0, "frag", 127), "frag"), 2));
    EXPECT_EQ(-1, ikcp_peeksize(kcp));
    ikcp_release(kcp);
}

TEST(KcpMalformedInput, HugeFragmentCountInALargeWindowIsHeldWithoutDelivery) {
    DatagramCapture out;
    ikcpcb* kcp = createCapturing(kMalformedConv, out);  // receive window 1000
    ASSERT_EQ(0, feed(kcp, segmentBytes(push(0, "a", 255), "a"), 1));
    EXPECT_EQ(-1, ikcp_peeksize(kcp));
    EXPECT_EQ(-2, ikcp_recv(kcp, nullptr, 0));
    // The count is a hint, the last fragment (frg 0) closes the message.
    ASSERT_EQ(0, feed(kcp, segmentBytes(push(1, "b", 0), "b"), 2));
    EXPECT_EQ("ab", receiveText(kcp));
    ikcp_release(kcp);
}

TEST(KcpMalformedInput, ForgedAcknowledgementsDoNotDropDataInFlight) {
    DatagramCapture out;
    ikcpcb* kcp = createCapturing(kMalformedConv, out);
    ASSERT_EQ(0, sendText(kcp, "keep me"));
    flushAt(kcp, 100);
    out.take();
    const Bytes forged[] = {
        segmentBytes({kMalformedConv, 82, 0, 128, 100, 5, 0, 0}),                // ack of a segment never sent
        segmentBytes({kMalformedConv, 82, 0, 128, 100, 0xFFFFFFFF, 0, 0}),       // ack "before" everything
        segmentBytes({kMalformedConv, 84, 0, 128, 0, 0, 7, 0}),                  // una beyond what was sent
        segmentBytes({kMalformedConv, 84, 0, 128, 0, 0, 0x80000000u, 0}),        // una half the space away
        segmentBytes({kMalformedConv, 82, 0, 128, 100 + 0x7FFFFFFFu, 9, 0, 0}),  // ts from the far future
        segmentBytes({kMalformedConv, 82, 0, 128, 100 - 0x7FFFFFF0u, 9, 0, 0}),  // ts from the far past
    };
    for (const Bytes& datagram : forged) {
        ASSERT_EQ(0, feed(kcp, datagram, 101));
        EXPECT_EQ(1, ikcp_waitsnd(kcp));
    }
    // The real acknowledgement still works.
    ASSERT_EQ(0, feed(kcp, segmentBytes({kMalformedConv, 82, 0, 128, 100, 0, 1, 0}), 150));
    EXPECT_EQ(0, ikcp_waitsnd(kcp));
    ikcp_release(kcp);
}

TEST(KcpMalformedInput, UnaHalfTheNumberSpaceAwayIsIgnoredWithNothingInFlight) {
    DatagramCapture out;
    ikcpcb* kcp = createCapturing(kMalformedConv, out);
    ASSERT_EQ(0, sendText(kcp, "queued, not yet sent"));
    ASSERT_EQ(0, feed(kcp, segmentBytes({kMalformedConv, 84, 0, 128, 0, 0, 0x80000000u, 0}), 1));
    EXPECT_EQ(1, ikcp_waitsnd(kcp));
    flushAt(kcp, 2);
    EXPECT_EQ(1u, out.take().size());
    ASSERT_EQ(0, feed(kcp, segmentBytes({kMalformedConv, 82, 0, 128, 2, 0, 1, 0}), 3));
    EXPECT_EQ(0, ikcp_waitsnd(kcp));
    ikcp_release(kcp);
}

TEST(KcpMalformedInput, ZeroWindowFromThePeerStopsNewDataUntilItReopens) {
    DatagramCapture out;
    ikcpcb* kcp = createCapturing(kMalformedConv, out);
    ASSERT_EQ(0, feed(kcp, segmentBytes({kMalformedConv, 84, 0, 0, 0, 0, 0, 0}), 1));
    ASSERT_EQ(0, sendText(kcp, "wait"));
    flushAt(kcp, 2);
    EXPECT_TRUE(out.take().empty());
    ASSERT_EQ(0, feed(kcp, segmentBytes({kMalformedConv, 84, 0, 5, 0, 0, 0, 0}), 3));
    flushAt(kcp, 3);
    EXPECT_EQ(1u, out.take().size());
    ikcp_release(kcp);
}

}  // namespace
