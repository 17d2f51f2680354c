// Remote calls as packets on the signalling connection: 'S' and 'T' frames as the server receives
// them, a send without transport, and packet calls held while the user is out of the room.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "rpctestsupport.h"

using namespace rpctest;
using zuva::RpcManager;

namespace {

class RpcPacketTest : public RpcFixture {
protected:
    std::string onlyDataFrame() {
        EXPECT_TRUE(peer.waitForDataFrames(1));
        const auto frames = peer.dataFrames();
        EXPECT_EQ(frames.size(), 1u);
        return frames.empty() ? std::string() : frames[0].bytes;
    }
    // The five header bytes: the type and the body length, little-endian.
    static std::string header(char type, uint32_t length) {
        const char bytes[5] = {type, static_cast<char>(length & 0xFF), static_cast<char>((length >> 8) & 0xFF),
                               static_cast<char>((length >> 16) & 0xFF), static_cast<char>((length >> 24) & 0xFF)};
        return std::string(bytes, 5);
    }
};

}  // namespace

TEST_F(RpcPacketTest, BroadcastAndUnicastFramesByteByByte) {
    connectSignal();
    join();
    rpc->sendTcpBroadcastRpc("go", 5, 2, &receipt);
    EXPECT_EQ(receipt.successes, 1);  // told before the call returned
    const std::string broadcastBody =
        std::string(R"({"delay":2,"message":"go","session_token":")") + kToken + R"(","type":5})";
    EXPECT_EQ(onlyDataFrame(), header('S', static_cast<uint32_t>(broadcastBody.size())) + broadcastBody);

    CountingReceipt unicast;
    rpc->sendTcpUnicastRpc("you", -3, 0, "s2", &unicast);
    EXPECT_EQ(unicast.successes, 1);
    ASSERT_TRUE(peer.waitForDataFrames(2));
    const std::string unicastBody = std::string(R"({"delay":0,"message":"you","session_token":")") + kToken +
                                    R"(","to_session_id":"s2","type":-3})";
    const std::string frame = peer.dataFrames()[1].bytes;
    ASSERT_EQ(frame.size(), unicastBody.size() + 5);
    EXPECT_EQ(static_cast<unsigned char>(frame[0]), 0x54);
    uint32_t length = 0;
    std::memcpy(&length, frame.data() + 1, 4);
    EXPECT_EQ(length, unicastBody.size());
    EXPECT_EQ(frame.substr(5), unicastBody);

    // No receipt: the frame goes all the same.
    rpc->sendTcpBroadcastRpc("quiet", 1, 0);
    EXPECT_TRUE(peer.waitForDataFrames(3));
}

TEST_F(RpcPacketTest, WithoutATransportThePacketIsRefused) {
    join();
    CountingReceipt broadcast, unicast;
    rpc->sendTcpBroadcastRpc("go", 1, 0, &broadcast);
    rpc->sendTcpUnicastRpc("you", 1, 0, "s2", &unicast);
    EXPECT_EQ(broadcast.errors, 1);
    EXPECT_EQ(unicast.errors, 1);
    EXPECT_EQ(broadcast.outcomes() + unicast.outcomes(), 2);
}

TEST_F(RpcPacketTest, AHeldPacketUnicastGoesAtOnceAfterTheJoin) {
    connectSignal();
    rpc->sendTcpUnicastRpc("later", 1, 0, "s2", &receipt);
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(peer.dataFrameCount(), 0u);
    const auto join = joinAndNoteWhenIn();
    ASSERT_TRUE(receipt.waitOutcome());
    EXPECT_EQ(receipt.successes, 1);
    ASSERT_TRUE(peer.waitForDataFrames(1));
    EXPECT_LT(msBetween(join.in, Clock::now()), scaledMs(150));
    EXPECT_EQ(peer.dataFrames()[0].bytes[0], 'T');
    EXPECT_FALSE(logs.contains("RpcManager:failed retry"));
}

TEST_F(RpcPacketTest, AHeldPacketBroadcastLetsTheJoinSettle) {
    connectSignal();
    rpc->sendTcpBroadcastRpc("later", 1, 0, &receipt);
    // The held call waits for the room on its own worker; a worker that only starts once the room is
    // joined sends at once.
    ASSERT_TRUE(waitFor([&] { return logs.contains("RpcManager:failed waite connect"); }));
    const auto join = joinAndNoteWhenIn();
    ASSERT_TRUE(receipt.waitOutcome());
    const auto told = Clock::now();
    EXPECT_EQ(receipt.successes, 1);
    EXPECT_GE(msBetween(join.lastOut, told), RpcManager::kAfterJoinDelay.count());
    EXPECT_LE(msBetween(join.in, told), scaledMs(700));
    ASSERT_TRUE(peer.waitForDataFrames(1));
    EXPECT_EQ(peer.dataFrames()[0].bytes[0], 'S');
}
