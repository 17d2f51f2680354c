// Byte-level checks of what goes on the wire, written out by hand so the format cannot drift.
#include "capturingpair.h"

#include <gtest/gtest.h>

using namespace kcptest;

namespace {

constexpr uint32_t kWireConv = 0x11223344;

using KcpWireFormat = CapturingPairTest<kWireConv>;

TEST_F(KcpWireFormat, PushAckAndReplyExchange)
{
    ASSERT_EQ(0, sendText(a, "hi"));
    flushAt(a, 1000);
    const Bytes push = {
        0x44, 0x33, 0x22, 0x11, // conv
        0x51,                   // cmd push (81)
        0x00,                   // frg: last fragment
        0xE8, 0x03,             // wnd 1000
        0xE8, 0x03, 0x00, 0x00, // ts 1000
        0x00, 0x00, 0x00, 0x00, // sn 0
        0x00, 0x00, 0x00, 0x00, // una 0
        0x02, 0x00, 0x00, 0x00, // len 2
        'h',  'i'};
    std::vector<Bytes> sent = outA.take();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(push, sent[0]);

    ASSERT_EQ(0, feed(b, sent[0], 1040));
    flushAt(b, 1040);
    const Bytes ack = {
        0x44, 0x33, 0x22, 0x11, // conv
        0x52,                   // cmd ack (82)
        0x00,                   // frg
        0xE7, 0x03,             // wnd 999: the message waits unread
        0xE8, 0x03, 0x00, 0x00, // ts echoes the push's 1000
        0x00, 0x00, 0x00, 0x00, // sn 0 acknowledged
        0x01, 0x00, 0x00, 0x00, // una 1
        0x00, 0x00, 0x00, 0x00};
    sent = outB.take();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(ack, sent[0]);

    EXPECT_EQ("hi", receiveText(b));
    ASSERT_EQ(0, sendText(b, "ok"));
    flushAt(b, 1041);
    const Bytes reply = {
        0x44, 0x33, 0x22, 0x11, 0x51, 0x00,
        0xE8, 0x03,             // wnd 1000 again
        0x11, 0x04, 0x00, 0x00, // ts 1041
        0x00, 0x00, 0x00, 0x00, // sn 0 of this direction
        0x01, 0x00, 0x00, 0x00, // una 1: B holds A's segment 0
        0x02, 0x00, 0x00, 0x00, 'o', 'k'};
    sent = outB.take();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(reply, sent[0]);

    EXPECT_EQ(1, ikcp_waitsnd(a));
    ASSERT_EQ(0, feed(a, ack, 1080));
    EXPECT_EQ(0, ikcp_waitsnd(a));
    ASSERT_EQ(0, feed(a, reply, 1081));
    flushAt(a, 1081);
    sent = outA.take();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(segmentBytes({kWireConv, 82, 0, 999, 1041, 0, 1, 0}), sent[0]);
    EXPECT_EQ("ok", receiveText(a));
}

TEST_F(KcpWireFormat, SmallSegmentsShareOneDatagram)
{
    for (const char* text : {"a", "bc", "def"}) {
        ASSERT_EQ(0, sendText(a, text));
    }
    flushAt(a, 7);
    std::vector<Bytes> sent = outA.take();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(concat({segmentBytes({kWireConv, 81, 0, 1000, 7, 0, 0, 1}, "a"),
                      segmentBytes({kWireConv, 81, 0, 1000, 7, 1, 0, 2}, "bc"),
                      segmentBytes({kWireConv, 81, 0, 1000, 7, 2, 0, 3}, "def")}),
              sent[0]);

    ASSERT_EQ(0, feed(b, sent[0], 20));
    flushAt(b, 20);
    sent = outB.take();
    ASSERT_EQ(1u, sent.size());
    // Every push is acknowledged on its own, each ack carrying the cumulative una.
    EXPECT_EQ(concat({segmentBytes({kWireConv, 82, 0, 997, 7, 0, 3, 0}),
                      segmentBytes({kWireConv, 82, 0, 997, 7, 1, 3, 0}),
                      segmentBytes({kWireConv, 82, 0, 997, 7, 2, 3, 0})}),
              sent[0]);
}

TEST_F(KcpWireFormat, LargeMessageIsFragmentedCountingDown)
{
    // MTU 1200 leaves 1176 bytes of data per segment: 2500 bytes take three fragments.
    std::string message(2500, 'x');
    message[0] = 'A';
    message[1176] = 'B';
    message[2352] = 'C';
    ASSERT_EQ(0, sendText(a, message));
    flushAt(a, 5);
    const std::vector<Bytes> sent = outA.take();
    ASSERT_EQ(3u, sent.size());
    const struct {
        uint8_t frg;
        uint32_t len;
        char first;
    } expected[] = {{2, 1176, 'A'}, {1, 1176, 'B'}, {0, 148, 'C'}};
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Bytes header = segmentBytes({kWireConv, 81, expected[i].frg, 1000, 5, i, 0, expected[i].len});
        ASSERT_EQ(24 + expected[i].len, sent[i].size());
        EXPECT_TRUE(std::equal(header.begin(), header.end(), sent[i].begin()));
        EXPECT_EQ(expected[i].first, static_cast<char>(sent[i][24]));
    }
    for (const Bytes& datagram : sent) {
        ASSERT_EQ(0, feed(b, datagram, 6));
    }
    EXPECT_EQ(message, receiveText(b));
}

TEST_F(KcpWireFormat, AckPacksUpToTheMtu)
{
    // 60 pushes of one segment each; their acks (24 bytes each) fill 50 to a 1200-byte datagram.
    for (int i = 0; i < 60; ++i) {
        ASSERT_EQ(0, sendText(a, "m"));
    }
    flushAt(a, 1);
    for (const Bytes& datagram : outA.take()) {
        ASSERT_EQ(0, feed(b, datagram, 2));
    }
    flushAt(b, 2);
    const std::vector<Bytes> sent = outB.take();
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(1200u, sent[0].size());
    EXPECT_EQ(240u, sent[1].size());
}

} // namespace
