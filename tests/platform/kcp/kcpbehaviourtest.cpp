// Reassembly, counting, retransmission timing, fast retransmission, window probing and
// release of the engine, on hand-driven clocks.
#include <gtest/gtest.h>

#include <algorithm>

#include "capturingpair.h"
#include "kcppair.h"

using namespace kcptest;

namespace {

constexpr uint32_t kBehaviourConv = 0xC0FFEE01;

// Shared fixture for the tests that need two connected engines. Nothing passes between a and b
// until a test calls deliver or feed, so a test loses a datagram simply by taking it from the
// capture and dropping it.
class KcpBehaviour : public CapturingPairTest<kBehaviourConv> {
protected:
    // Moves everything one side sent to the other side.
    static void deliver(DatagramCapture& from, ikcpcb* to, uint32_t now) {
        // take() empties the capture first, so each datagram is handed over once. A failing ASSERT
        // leaves only deliver, and the calling test carries on.
        for (const Bytes& datagram : from.take()) {
            ASSERT_EQ(0, feed(to, datagram, now));
        }
    }
};

// The command byte follows the four bytes of the conversation number. A non-zero offset selects a
// later segment in the same datagram, and at() throws if the datagram is too short.
uint8_t commandOf(const Bytes& datagram, size_t offset = 0) { return datagram.at(offset + 4); }

// The sequence number starts at byte 12, after conv (4), cmd (1), frg (1), wnd (2) and ts (4). It
// is little-endian, so the loop starts from the highest byte: 01 02 00 00 gives 0x0201, or 513.
uint32_t snOf(const Bytes& datagram, size_t offset = 0) {
    uint32_t sn = 0;
    for (int i = 3; i >= 0; --i) {
        sn = (sn << 8) | datagram.at(offset + 12 + static_cast<size_t>(i));
    }
    return sn;
}

TEST_F(KcpBehaviour, PeekSizeStaysNegativeUntilTheWholeMessageIsThere) {
    // With an MTU of 1200 and a 24-byte header a fragment holds 1176 bytes, so 2500 splits into
    // 1176 + 1176 + 148.
    const std::string message(2500, 'q');  // three fragments
    ASSERT_EQ(0, sendText(a, message));
    flushAt(a, 0);
    const std::vector<Bytes> fragments = outA.take();
    ASSERT_EQ(3u, fragments.size());

    EXPECT_LT(ikcp_peeksize(b), 0);
    EXPECT_EQ(-1, ikcp_recv(b, nullptr, 0));
    // The last fragment arrives first and has to wait for the two before it. The return codes tell
    // the states apart: -1 when nothing is in order yet, -2 when the message has begun but is
    // incomplete, -3 when the buffer is too small.
    ASSERT_EQ(0, feed(b, fragments[2], 1));
    EXPECT_LT(ikcp_peeksize(b), 0);
    ASSERT_EQ(0, feed(b, fragments[0], 2));
    EXPECT_LT(ikcp_peeksize(b), 0) << "first fragment alone is not a message";
    std::string buffer(3000, '\0');
    EXPECT_EQ(-2, ikcp_recv(b, buffer.data(), 3000));
    ASSERT_EQ(0, feed(b, fragments[1], 3));
    EXPECT_EQ(2500, ikcp_peeksize(b));

    EXPECT_EQ(-3, ikcp_recv(b, buffer.data(), 2499)) << "too small a buffer leaves the message";
    EXPECT_EQ(2500, ikcp_peeksize(b));
    ASSERT_EQ(2500, ikcp_recv(b, buffer.data(), 3000));
    EXPECT_EQ(message, buffer.substr(0, 2500));
    EXPECT_EQ(-1, ikcp_peeksize(b));
}

TEST_F(KcpBehaviour, EmptyMessageArrivesAsEmptyMessage) {
    // A size of 0 is a real message and a negative size means there is none, which is why receive
    // loops must test for >= 0. The zero-length ikcp_recv below consumes the empty message;
    // without it "after" would not be next.
    ASSERT_EQ(0, ikcp_send(a, nullptr, 0));
    ASSERT_EQ(0, sendText(a, "after"));
    flushAt(a, 0);
    deliver(outA, b, 1);
    EXPECT_EQ(0, ikcp_peeksize(b));
    EXPECT_EQ(0, ikcp_recv(b, nullptr, 0));
    EXPECT_EQ("after", receiveText(b));
}

TEST_F(KcpBehaviour, WaitsndCountsSegmentsUntilAcknowledged) {
    EXPECT_EQ(0, ikcp_waitsnd(a));
    ASSERT_EQ(0, sendText(a, "one"));
    ASSERT_EQ(0, sendText(a, std::string(2500, 'x')));  // three segments
    EXPECT_EQ(4, ikcp_waitsnd(a)) << "queued, not sent yet";
    flushAt(a, 0);
    std::vector<Bytes> sent = outA.take();
    EXPECT_EQ(4, ikcp_waitsnd(a)) << "sent, not acknowledged";

    ASSERT_EQ(4u, sent.size()) << "a full fragment does not fit beside \"one\"";
    // Acknowledging two of the four segments leaves two waiting: the count is of segments, not of
    // messages or bytes, and drops while the long message is still only partly received.
    ASSERT_EQ(0, feed(b, sent[0], 1));
    ASSERT_EQ(0, feed(b, sent[1], 1));
    flushAt(b, 1);
    deliver(outB, a, 2);
    EXPECT_EQ(2, ikcp_waitsnd(a));

    ASSERT_EQ(0, feed(b, sent[2], 3));
    ASSERT_EQ(0, feed(b, sent[3], 3));
    flushAt(b, 3);
    deliver(outB, a, 4);
    EXPECT_EQ(0, ikcp_waitsnd(a));
}

TEST_F(KcpBehaviour, MessageNeedingMoreFragmentsThanAReceiveWindowIsRefused) {
    constexpr int kMss = 1200 - 24;
    // 127 fragments of 1176 bytes make 149352 bytes. One byte more would need a 128th fragment,
    // and that send must fail without leaving part of the message queued.
    const std::string largest(127 * kMss, 'L');
    EXPECT_EQ(0, sendText(a, largest));
    const int waiting = ikcp_waitsnd(a);
    EXPECT_EQ(127, waiting);
    EXPECT_LT(sendText(a, largest + "!"), 0);
    EXPECT_EQ(waiting, ikcp_waitsnd(a)) << "a refused message queues nothing";
    EXPECT_LT(ikcp_send(a, "x", -1), 0);
    EXPECT_LT(ikcp_send(a, nullptr, 5), 0);

    // Both engines are flushed each millisecond so that acknowledgements flow back while the
    // message is in transit. The limit of 200 ends the loop if the message never becomes whole.
    for (uint32_t t = 0; t < 200 && ikcp_peeksize(b) < 0; ++t) {
        flushAt(a, t);
        deliver(outA, b, t);
        flushAt(b, t);
        deliver(outB, a, t);
    }
    EXPECT_EQ(largest, receiveText(b));
}

TEST_F(KcpBehaviour, StreamModeJoinsWritesAndKeepsTheBytesInOrder) {
    a->stream = 1;
    b->stream = 1;
    ASSERT_EQ(0, sendText(a, "abc"));
    ASSERT_EQ(0, sendText(a, "def"));
    EXPECT_EQ(1, ikcp_waitsnd(a)) << "the second write tops up the first segment";
    // The first segment already holds 6 bytes and takes 1170 more, leaving 1830 of the 3000 for
    // further segments.
    ASSERT_EQ(0, sendText(a, std::string(3000, 'z')));
    flushAt(a, 0);
    deliver(outA, b, 1);
    std::string all;
    // Stream mode does not keep the boundaries between writes, so the pieces read are joined and
    // only the whole byte sequence is compared.
    for (int size = ikcp_peeksize(b); size >= 0; size = ikcp_peeksize(b)) {
        all += receiveText(b);
    }
    EXPECT_EQ("abcdef" + std::string(3000, 'z'), all);
}

// sendTimes starts with the first transmission at 0 and must not be empty, because its last entry
// also decides how long the test runs.
struct RetransmitCase {
    const char* name;
    int nodelay;
    std::vector<uint32_t> sendTimes;  // of segment 0 when nothing gets through
};

class KcpRetransmitTiming : public ::testing::TestWithParam<RetransmitCase> {};

TEST_P(KcpRetransmitTiming, ResendsOnTimeoutWithGrowingRto) {
    DatagramCapture out;
    ikcpcb* kcp = createCapturing(kBehaviourConv, out);
    // Replaces the nodelay mode set by createCapturing before anything is queued, so the first
    // transmission already uses the mode under test.
    ikcp_nodelay(kcp, GetParam().nodelay, 10, 2, 1);
    ASSERT_EQ(0, sendText(kcp, "lost"));
    std::vector<uint32_t> times;
    const uint32_t until = GetParam().sendTimes.back();
    // Flushing at every millisecond makes the recorded times exact. Stopping at the last expected
    // time means a late resend shows up as a missing entry and an early one as a wrong entry.
    for (uint32_t t = 0; t <= until; ++t) {
        flushAt(kcp, t);
        for (const Bytes& datagram : out.take()) {
            ASSERT_EQ(81, commandOf(datagram));
            times.push_back(t);
        }
    }
    // In nodelay mode the gaps are 200, 300, 450 and 675, which add up to 200, 500, 950 and 1625.
    // In normal mode they are 200 + 25, 400 and 800, giving 225, 625 and 1425.
    EXPECT_EQ(GetParam().sendTimes, times);
    ikcp_release(kcp);
}

// Before any round-trip sample the RTO is 200 ms. Normal mode waits an eighth more the first
// time and doubles; nodelay mode grows the RTO by half.
INSTANTIATE_TEST_SUITE_P(Modes, KcpRetransmitTiming,
                         ::testing::Values(RetransmitCase{"NoDelay", 1, {0, 200, 500, 950, 1625}},
                                           RetransmitCase{"Normal", 0, {0, 225, 625, 1425}}),
                         [](const ::testing::TestParamInfo<RetransmitCase>& info) { return info.param.name; });

// expectedResendAfter is in milliseconds from the first transmission. Normal mode has a floor of
// 100 and adds an eighth for the first wait: 100 + 12 = 112. Nodelay mode has a floor of 30 and
// adds nothing.
struct MinimumRtoCase {
    const char* name;
    int nodelay;
    uint32_t expectedResendAfter;
};

class KcpMinimumRto : public ::testing::TestWithParam<MinimumRtoCase> {};

TEST_P(KcpMinimumRto, FastRoundTripsBringTheRtoDownToTheModesFloor) {
    DatagramCapture outA;
    DatagramCapture outB;
    ikcpcb* a = createCapturing(kBehaviourConv, outA);
    ikcpcb* b = createCapturing(kBehaviourConv, outB);
    // A resend value of 0 turns fast retransmission off, so only the time-out can cause the resend
    // measured below.
    ikcp_nodelay(a, GetParam().nodelay, 10, 0, 1);
    uint32_t now = 0;
    // Round trips of 1 ms teach A a tiny RTT.
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(0, sendText(a, "ping"));
        flushAt(a, now);
        for (const Bytes& d : outA.take()) {
            ASSERT_EQ(0, feed(b, d, now));
        }
        flushAt(b, now);
        // The clock moves between B's flush and A's input, which makes each sample 1 ms. It moves
        // again at the end of the round, so 20 rounds end at 40.
        ++now;
        for (const Bytes& d : outB.take()) {
            ASSERT_EQ(0, feed(a, d, now));
        }
        receiveText(b);
        ++now;
    }
    ASSERT_EQ(0, ikcp_waitsnd(a));
    ASSERT_EQ(0, sendText(a, "dropped"));
    const uint32_t sentAt = now;
    flushAt(a, now);
    ASSERT_EQ(1u, outA.take().size());
    // 0 stands for "not resent yet", which cannot clash with a real time because sentAt is already
    // 40. The search gives up after 1000 ms, and the subtraction below then fails the comparison.
    uint32_t resentAt = 0;
    for (uint32_t t = sentAt + 1; t < sentAt + 1000 && resentAt == 0; ++t) {
        flushAt(a, t);
        if (!outA.take().empty()) {
            resentAt = t;
        }
    }
    EXPECT_EQ(GetParam().expectedResendAfter, resentAt - sentAt);
    ikcp_release(a);
    ikcp_release(b);
}

INSTANTIATE_TEST_SUITE_P(Modes, KcpMinimumRto,
                         ::testing::Values(MinimumRtoCase{"NoDelay", 1, 30}, MinimumRtoCase{"Normal", 0, 112}),
                         [](const ::testing::TestParamInfo<MinimumRtoCase>& info) { return info.param.name; });

TEST_F(KcpBehaviour, FastRetransmitAfterTwoLaterSegmentsAreAcknowledged) {
    uint32_t now = 0;
    ASSERT_EQ(0, sendText(a, "m0"));
    flushAt(a, now);
    outA.take();  // segment 0 is lost

    // Sends one message and returns its acknowledgement within the same millisecond. Each call
    // gives A one separate input that acknowledges a segment later than the lost one, and fast
    // retransmission here needs two of those.
    auto sendAndAck = [&](const std::string& text) {
        ++now;
        ASSERT_EQ(0, sendText(a, text));
        flushAt(a, now);
        std::vector<Bytes> sent = outA.take();
        ASSERT_EQ(1u, sent.size());
        ASSERT_EQ(0, feed(b, sent[0], now));
        flushAt(b, now);
        deliver(outB, a, now);
    };
    sendAndAck("m1");
    ++now;
    flushAt(a, now);
    EXPECT_TRUE(outA.take().empty()) << "one later ack is not enough";

    sendAndAck("m2");
    // The second later acknowledgement reached A after its flush at 3, so the resend can only
    // leave with the next flush, at 4.
    ++now;
    flushAt(a, now);
    std::vector<Bytes> resent = outA.take();
    ASSERT_EQ(1u, resent.size()) << "resent long before the 200 ms time-out";
    EXPECT_EQ(0u, snOf(resent[0]));
    ASSERT_EQ(0, feed(b, resent[0], now));
    EXPECT_EQ("m0", receiveText(b));
    EXPECT_EQ("m1", receiveText(b));
    EXPECT_EQ("m2", receiveText(b));
}

TEST_F(KcpBehaviour, DuplicatePushIsAcknowledgedAgainButDeliveredOnce) {
    ASSERT_EQ(0, sendText(a, "once"));
    flushAt(a, 0);
    const std::vector<Bytes> sent = outA.take();
    ASSERT_EQ(0, feed(b, sent[0], 1));
    ASSERT_EQ(0, feed(b, sent[0], 1));
    EXPECT_EQ("once", receiveText(b));
    // The first two copies arrive before the message is read and this one after, so both a queued
    // and an already delivered segment are checked. No flush happens until all three are in, so
    // their 24-byte acknowledgements share one datagram.
    ASSERT_EQ(0, feed(b, sent[0], 2));
    EXPECT_EQ(-1, ikcp_peeksize(b));
    flushAt(b, 2);
    const std::vector<Bytes> acks = outB.take();
    ASSERT_EQ(1u, acks.size());
    EXPECT_EQ(3u * 24, acks[0].size()) << "each copy is acknowledged";
}

TEST_F(KcpBehaviour, UnaOnAnyLaterSegmentReleasesSegmentsWhoseAckWasLost) {
    ASSERT_EQ(0, sendText(a, "request"));
    flushAt(a, 0);
    deliver(outA, b, 1);
    flushAt(b, 1);
    outB.take();  // the ack is lost
    EXPECT_EQ(1, ikcp_waitsnd(a));
    EXPECT_EQ("request", receiveText(b));
    // B has received segment 0 and expects 1 next. Every segment it sends says so in una, so this
    // answer also confirms the request.
    ASSERT_EQ(0, sendText(b, "answer"));
    flushAt(b, 2);
    deliver(outB, a, 3);  // carries una 1
    EXPECT_EQ(0, ikcp_waitsnd(a));
}

class KcpWindowProbe : public KcpBehaviour {
protected:
    // A sends 200 one-segment messages; B reads nothing, so its 128-segment queue fills up.
    uint32_t fillReceiver() {
        ikcp_wndsize(b, 1000, 128);
        for (int i = 0; i < 200; ++i) {
            // EXPECT is used because ASSERT cannot appear in a function that returns a value.
            EXPECT_EQ(0, sendText(a, "msg" + std::to_string(i)));
        }
        uint32_t now = 0;
        for (; now < 100; ++now) {
            flushAt(a, now);
            deliver(outA, b, now);
            flushAt(b, now);
            deliver(outB, a, now);
        }
        EXPECT_EQ(200 - 128, ikcp_waitsnd(a)) << "what B took is acknowledged, the rest waits";
        return now;
    }

    // Reading from B's full queue also makes B announce its reopened window, but only at its next
    // flush. The tests that call this rely on that.
    int drain() {
        int count = 0;
        while (ikcp_peeksize(b) >= 0) {
            receiveText(b);
            ++count;
        }
        return count;
    }

    // received is both input and output: the caller passes what it has already read. The end time
    // is fixed on entry, 30000 ms ahead, and the returned clock shows when the loop stopped.
    uint32_t runUntilDelivered(uint32_t now, int expected, int& received) {
        for (uint32_t end = now + 30000; now < end && received < expected; ++now) {
            flushAt(a, now);
            deliver(outA, b, now);
            flushAt(b, now);
            deliver(outB, a, now);
            received += drain();
        }
        return now;
    }
};

TEST_F(KcpWindowProbe, ReopenedWindowIsToldAndSendingResumes) {
    uint32_t now = fillReceiver();
    int received = drain();
    EXPECT_EQ(128, received);
    flushAt(b, now);
    std::vector<Bytes> tell = outB.take();
    ASSERT_EQ(1u, tell.size());
    EXPECT_EQ(84, commandOf(tell[0]));
    ASSERT_EQ(0, feed(a, tell[0], now));
    now = runUntilDelivered(now, 200, received);
    EXPECT_EQ(200, received);
    // fillReceiver returns at 100, so the remaining 72 messages have less than 100 ms to arrive.
    EXPECT_LT(now, 200u) << "no probing delay was needed";
}

TEST_F(KcpWindowProbe, ClosedWindowIsAskedForWhenTheTellIsLost) {
    uint32_t now = fillReceiver();
    int received = drain();
    flushAt(b, now);
    outB.take();  // the window tell is lost
    const uint32_t lostAt = now;
    uint32_t askedAt = 0;
    // B is not flushed here, so A hears nothing and must act on its own timer. The clock starts at
    // 100, which leaves 0 free to mean "not asked yet".
    for (; now < 20000 && askedAt == 0; ++now) {
        flushAt(a, now);
        for (const Bytes& datagram : outA.take()) {
            // Steps over bare 24-byte headers. This works only while A sends no data, which holds
            // because its window is closed and everything it sent was acknowledged.
            for (size_t at = 0; at < datagram.size(); at += 24) {
                if (commandOf(datagram, at) == 83) {
                    askedAt = now;
                    ASSERT_EQ(0, feed(b, datagram, now));
                }
            }
        }
    }
    ASSERT_NE(0u, askedAt);
    EXPECT_LE(askedAt - lostAt, 1000u) << "a closed window is asked about within a second";
    flushAt(b, now);
    std::vector<Bytes> answer = outB.take();
    ASSERT_EQ(1u, answer.size());
    EXPECT_EQ(84, commandOf(answer[0]));
    ASSERT_EQ(0, feed(a, answer[0], now));
    now = runUntilDelivered(now, 200, received);
    EXPECT_EQ(200, received);
    EXPECT_LE(now - lostAt, 1500u) << "sending resumed soon after the lost tell";
}

TEST_F(KcpWindowProbe, AStillClosedWindowIsAskedAgainAtGrowingGaps) {
    fillReceiver();
    std::vector<uint32_t> asks;
    // Starts at the time fillReceiver stopped, 100. Nothing is drained, so B's window stays closed
    // for the whole loop.
    for (uint32_t now = 100; now < 12000; ++now) {
        flushAt(a, now);
        for (const Bytes& datagram : outA.take()) {
            for (size_t at = 0; at < datagram.size(); at += 24) {
                if (commandOf(datagram, at) == 83) {
                    asks.push_back(now);
                    ASSERT_EQ(0, feed(b, datagram, now));
                }
            }
        }
        flushAt(b, now);
        deliver(outB, a, now);  // B still reads nothing: it tells a closed window
    }
    ASSERT_GE(asks.size(), 4u);
    // Comparing two gaps takes three asks, so the loop starts at 2. The first gap is not held to
    // 3000 directly, but it may not exceed the second, which is.
    for (size_t i = 2; i < asks.size(); ++i) {
        EXPECT_GE(asks[i] - asks[i - 1], asks[i - 1] - asks[i - 2]) << "backing off";
        EXPECT_LE(asks[i] - asks[i - 1], 3000u) << "but never silent for long";
    }
}

TEST_F(KcpBehaviour, CheckTellsWhenTheNextUpdateIsDue) {
    // createCapturing has already updated the fixture's engine, so it is replaced by a fresh one.
    // Storing that in a lets TearDown release it.
    ikcp_release(a);
    a = ikcp_create(kBehaviourConv, &outA);  // never updated
    ikcp_setoutput(a, &DatagramCapture::output);
    ikcp_nodelay(a, 1, 1000, 2, 1);
    EXPECT_EQ(500u, ikcp_check(a, 500)) << "never updated: at once";
    ikcp_update(a, 500);
    EXPECT_EQ(1500u, ikcp_check(a, 500)) << "one interval on";
    EXPECT_EQ(1500u, ikcp_check(a, 900));
    ASSERT_EQ(0, sendText(a, "x"));
    ikcp_update(a, 1500);  // sends; the RTO is 200 ms
    // The flush at 1500 sets the next interval at 2500, but the segment is due again at 1500 + 200
    // = 1700, and the earlier time wins.
    EXPECT_EQ(1700u, ikcp_check(a, 1600)) << "the resend comes before the next interval";
    EXPECT_EQ(1750u, ikcp_check(a, 1750)) << "overdue: at once";
}

TEST(KcpRelease, ReleaseWithDataQueuedInFlightAndReceivedLeavesNothing) {
    // Run under AddressSanitizer, whose leak check fails the run if anything is kept.
    LinkConditions lossy{0.3, 0.1, 5, 20};
    for (uint32_t seed = 1; seed <= 5; ++seed) {
        auto pair = std::make_unique<KcpPair>(lossy, seed);
        for (int i = 0; i < 50; ++i) {
            // Sizes run from 0 to 49 * 997 = 48853 bytes, so empty, single-segment and fragmented
            // messages are all queued.
            const std::string message(static_cast<size_t>(i) * 997, static_cast<char>('a' + i % 26));
            ASSERT_EQ(static_cast<int>(message.size()),
                      ikcp_send(pair->a(), message.data(), static_cast<int>(message.size())));
            ASSERT_EQ(static_cast<int>(message.size()),
                      ikcp_send(pair->b(), message.data(), static_cast<int>(message.size())));
        }
        // Each seed runs for a different number of ticks, 30 to 150, so the engines are released
        // at different stages of the transfer.
        for (uint32_t t = 0; t < 30 * seed; ++t) {
            pair->tick();
        }
        EXPECT_GT(ikcp_waitsnd(pair->a()), 0);
        // Destroys the pair while data is still waiting, as the check above has just confirmed.
        pair.reset();
    }
    ikcp_release(nullptr);
}

}  // namespace
