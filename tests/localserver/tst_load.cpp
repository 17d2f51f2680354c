// A short version of the load benchmark: mixed TCP and UDP sessions in one room broadcasting
// remote calls; every member must get every other member's calls once, in order.
#include "serverfixture.h"

#include <atomic>
#include <map>

#include "Sdk/utils/jsonutil.h"

namespace orvane {
namespace localserver {
namespace {

// Ten peers join one room, half over TCP and half over UDP, and a thread for each makes fifteen
// calls at a steady pace. Once the threads are joined, the test reads what each link received and
// checks each sender's numbers from 0 up. A message carries its sender and number as text, such as
// "3:7", so the receiving side needs no record of what was sent.
class LocalServerLoad : public ServerFixture {};

TEST_F(LocalServerLoad, TenSessionsBroadcastingForThreeSecondsLoseAndRepeatNothing) {
    server->log().setQuiet(true);
    constexpr int kSessions = 10;
    constexpr int kCallsPerSecond = 5;
    constexpr int kSeconds = 3;
    constexpr int kCalls = kCallsPerSecond * kSeconds;

    // The threads use this vector by reference, so it is complete before the first one starts.
    std::vector<std::unique_ptr<SessionPeer>> peers;
    for (int i = 0; i < kSessions; ++i) {
        peers.push_back(member(i % 2 ? Transport::Udp : Transport::Tcp, "user" + std::to_string(i), "load"));
        ASSERT_TRUE(peers.back());
    }
    std::vector<std::thread> senders;
    std::atomic<int> failures{0};
    for (int i = 0; i < kSessions; ++i) {
        senders.emplace_back([&, i] {
            const auto start = std::chrono::steady_clock::now();
            for (int n = 0; n < kCalls; ++n) {
                // Due times count from the start, so a slow call does not shift later ones: call 3
                // is due at 600 ms.
                std::this_thread::sleep_until(start + std::chrono::milliseconds(1000 / kCallsPerSecond) * n);
                Json::Value rpc(Json::objectValue);
                rpc["message"] = std::to_string(i) + ":" + std::to_string(n);
                rpc["type"] = 1;
                rpc["delay"] = 0;
                // A reply without an errorcode reads as -1 and counts as a failure.
                if (zuva::json::getInt(peers[i]->call("room/rpc/broadcast.do", rpc), "errorcode", -1) != 0) ++failures;
            }
        });
    }
    for (std::thread& sender : senders) sender.join();
    EXPECT_EQ(0, failures.load());

    for (int i = 0; i < kSessions; ++i) {
        SignalPeer& link = peers[i]->link();
        // Nine other members times fifteen calls make 135 pushes.
        ASSERT_TRUE(waitCount(link, zuva::S2C_RPC, (kSessions - 1) * kCalls)) << "member " << i;
        // Gives a surplus push time to arrive, for the exact count below to catch.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::map<int, int> nextFrom;  // sender -> next call number expected
        for (const ReceivedPacket& packet : ofType(link, zuva::S2C_RPC)) {
            const std::string message = zuva::json::getString(packet.json, "message");
            const int from = std::stoi(message.substr(0, message.find(':')));
            const int number = std::stoi(message.substr(message.find(':') + 1));
            EXPECT_NE(i, from) << "no member hears its own broadcast";
            EXPECT_EQ(nextFrom[from], number) << "member " << i << " from " << from;
            // Going on from the number received keeps one gap from failing all later pushes.
            nextFrom[from] = number + 1;
        }
        EXPECT_EQ(static_cast<size_t>((kSessions - 1) * kCalls), ofType(link, zuva::S2C_RPC).size());
        EXPECT_TRUE(indexesChain(link));
    }
}

}  // namespace
}  // namespace localserver
}  // namespace orvane
