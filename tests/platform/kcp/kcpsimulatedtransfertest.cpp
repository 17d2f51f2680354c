// Many messages of random sizes over a seeded lossy, duplicating, reordering link with delay
// in both directions, on a simulated clock: each must arrive whole, in order, exactly once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "kcppair.h"

using namespace kcptest;

namespace {

constexpr int kMessageCount = 10000;
constexpr int kMaxMessageSize = 100000;
// Keeps the sender's queue short, as a transport sending one frame at a time would.
constexpr int kTransferMaxWaitingSegments = 2000;
constexpr uint32_t kGiveUpAfterMs = 3600 * 1000;

// Message i: its index, then bytes that depend on both i and the position, so a lost,
// repeated, reordered or shifted fragment shows.
std::string makeMessage(uint32_t index, size_t size) {
    std::string message(size, '\0');
    uint32_t state = index * 2654435761u + 1;
    for (size_t j = 0; j < size; j += sizeof(state)) {
        state = state * 1103515245u + 12345u;
        std::memcpy(message.data() + j, &state, std::min(sizeof(state), size - j));
    }
    if (size >= sizeof(index)) {
        std::memcpy(message.data(), &index, sizeof(index));
    }
    return message;
}

std::string makeReceipt(uint32_t index) { return "ok:" + std::to_string(index); }

struct TransferCase {
    const char* name;
    LinkConditions link;
    Drive drive;
    uint32_t seed;
    KcpSettings settings = KcpSettings();
    int messages = kMessageCount;
};

void PrintTo(const TransferCase& param, std::ostream* os) { *os << param.name; }

class KcpSimulatedTransfer : public ::testing::TestWithParam<TransferCase> {};

TEST_P(KcpSimulatedTransfer, DeliversEveryMessageWholeInOrderOnce) {
    const TransferCase& param = GetParam();
    const int messageCount = param.messages;
    KcpPair pair(param.link, param.seed, param.settings, param.drive);
    std::mt19937 sizes(param.seed);
    std::uniform_int_distribution<int> sizeOf(0, kMaxMessageSize);
    std::vector<size_t> sentSizes;

    int sent = 0;
    int received = 0;
    int receipts = 0;
    while ((received < messageCount || receipts < messageCount) && pair.now() < kGiveUpAfterMs) {
        while (sent < messageCount && ikcp_waitsnd(pair.a()) < kTransferMaxWaitingSegments) {
            const size_t size = static_cast<size_t>(sizeOf(sizes));
            sentSizes.push_back(size);
            const std::string message = makeMessage(static_cast<uint32_t>(sent), size);
            ASSERT_EQ(static_cast<int>(message.size()),
                      ikcp_send(pair.a(), message.data(), static_cast<int>(message.size())));
            ++sent;
        }
        pair.tick();
        for (const std::string& message : KcpPair::receiveAll(pair.b())) {
            ASSERT_LT(received, sent) << "more messages than were sent";
            const std::string expected = makeMessage(static_cast<uint32_t>(received), sentSizes[received]);
            ASSERT_EQ(expected.size(), message.size()) << "message " << received;
            ASSERT_TRUE(expected == message) << "message " << received << " differs";
            const std::string receipt = makeReceipt(static_cast<uint32_t>(received));
            ASSERT_EQ(static_cast<int>(receipt.size()),
                      ikcp_send(pair.b(), receipt.data(), static_cast<int>(receipt.size())));
            ++received;
        }
        for (const std::string& receipt : KcpPair::receiveAll(pair.a())) {
            ASSERT_LT(receipts, received);
            ASSERT_EQ(makeReceipt(static_cast<uint32_t>(receipts)), receipt);
            ++receipts;
        }
    }
    ASSERT_EQ(messageCount, received) << "gave up at " << pair.now() << " ms";
    ASSERT_EQ(messageCount, receipts);

    // Late duplicates and retransmissions still in transit must not produce anything new.
    for (int i = 0; i < 5000; ++i) {
        pair.tick();
    }
    EXPECT_TRUE(KcpPair::receiveAll(pair.b()).empty());
    EXPECT_TRUE(KcpPair::receiveAll(pair.a()).empty());
    EXPECT_EQ(0, ikcp_waitsnd(pair.a()));
    EXPECT_EQ(0, ikcp_waitsnd(pair.b()));
    RecordProperty("simulated_ms", static_cast<int>(pair.now()));
}

// One-way delays of 20..60 ms, drawn per datagram, so datagrams overtake one another.
const LinkConditions kClean{0.0, 0.0, 20, 60};
const LinkConditions kLoss10{0.10, 0.05, 20, 60};
const LinkConditions kLoss30{0.30, 0.05, 20, 60};

// The engine's defaults: normal RTO, no fast resend, congestion window on, 100 ms interval.
const KcpSettings kDefaults{0, 100, 0, 0, 32, 128, 1400};

INSTANTIATE_TEST_SUITE_P(Links, KcpSimulatedTransfer,
                         ::testing::Values(TransferCase{"Reordering", kClean, Drive::Update, 1},
                                           TransferCase{"Loss10", kLoss10, Drive::Update, 2},
                                           TransferCase{"Loss30", kLoss30, Drive::Update, 3},
                                           TransferCase{"Loss10FlushEveryMs", kLoss10, Drive::FlushEveryTick, 4},
                                           TransferCase{"Loss30FlushEveryMs", kLoss30, Drive::FlushEveryTick, 5},
                                           TransferCase{"Loss10CongestionWindow", kLoss10, Drive::Update, 6, kDefaults,
                                                        300},
                                           TransferCase{"Loss10CongestionWindowFastResend", kLoss10, Drive::Update, 7,
                                                        KcpSettings{0, 20, 2, 0, 128, 128, 1400}, 1000}),
                         [](const ::testing::TestParamInfo<TransferCase>& info) { return info.param.name; });

}  // namespace
