// The relays of one server as a group: players and publishers pick their relay each by their own
// ranking, so a player gets a stream published at another relay, once, and its feedback reaches
// the publisher.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mediafixture.h"
#include "udppeer.h"
#include "waitfor.h"

namespace orvane {
namespace localserver {
namespace {

using std::chrono::milliseconds;

class RelayGroupTest : public MediaServerFixture {
protected:
    void accepted(UdpPeer& peer, const std::string& host, uint8_t type, const relay::SsrcList& list) {
        RelayAnswer answer;
        ASSERT_TRUE(request(peer, host, mediaPort(), type, ++requestId, list, answer)) << host;
        EXPECT_EQ(relay::kAccept, answer.type) << host << " reason " << int(answer.reason) << " " << answer.text;
    }
    // The players relay `index` lists for `ssrc`.
    std::vector<std::string> playersOf(int index, uint32_t ssrc) const {
        for (const MediaRelay::StreamView& stream : relay(index).streams()) {
            if (stream.ssrc == ssrc) return stream.players;
        }
        return {};
    }
    // Relay `player` plays `ssrc` at relay `at`.
    bool playsAt(int player, int at, uint32_t ssrc) const {
        const std::vector<std::string> players = playersOf(at, ssrc);
        const std::string address = MediaService::hostAddress(player) + ":" + std::to_string(mediaPort());
        return std::find(players.begin(), players.end(), address) != players.end();
    }

    uint32_t requestId = 500;
};

TEST_F(RelayGroupTest, APlayerGetsAStreamPublishedAtAnotherRelayOnceWithFeedbackAndRetransmissions) {
    UdpPeer publisher, nearPlayer, farPlayer, otherFarPlayer;
    accepted(publisher, "127.0.0.1", relay::kPublish, ssrcs({51, 52}));
    accepted(nearPlayer, "127.0.0.1", relay::kPlay, ssrcs({52}));
    accepted(farPlayer, "127.0.0.2", relay::kPlay, ssrcs({52}));
    accepted(otherFarPlayer, "127.0.0.3", relay::kPlay, ssrcs({51, 52}));
    ASSERT_TRUE(zvtest::waitFor([&] { return playsAt(1, 0, 52) && playsAt(2, 0, 52) && playsAt(2, 0, 51); }));
    EXPECT_FALSE(playsAt(0, 1, 52)) << "the publisher's relay plays nothing elsewhere";

    std::vector<std::string> sent;
    for (uint16_t sequence = 1; sequence <= 10; ++sequence) {
        sent.push_back(rtpPacket(52, sequence));
        ASSERT_TRUE(publisher.send("127.0.0.1", mediaPort(), sent.back()));
    }
    // Each copy once and in order: nothing loops between the relays.
    EXPECT_EQ(sent, farPlayer.receiveUntilQuiet(kQuiet));
    EXPECT_EQ(sent, otherFarPlayer.receiveUntilQuiet(milliseconds(0)));
    EXPECT_EQ(sent, nearPlayer.receiveUntilQuiet(milliseconds(0)));

    // The publisher's report reaches the far player; the far player's picture request the publisher.
    const std::string report = rtcpSenderReport(52);
    ASSERT_TRUE(publisher.send("127.0.0.1", mediaPort(), report));
    std::string got;
    ASSERT_TRUE(farPlayer.receive(got, kReceiveLimit));
    EXPECT_EQ(report, got);
    EXPECT_EQ(std::vector<std::string>{report}, otherFarPlayer.receiveUntilQuiet(kQuiet));
    EXPECT_EQ(std::vector<std::string>{report}, nearPlayer.receiveUntilQuiet(milliseconds(0)));
    const std::string pictureLoss = rtcpPictureLossIndication(77, 52);
    ASSERT_TRUE(farPlayer.send("127.0.0.2", mediaPort(), pictureLoss));
    ASSERT_TRUE(publisher.receive(got, kReceiveLimit));
    EXPECT_EQ(pictureLoss, got);

    // A lost packet asked for at the far relay comes back to that player only.
    const std::string nack = rtcpNack(77, 52, {4});
    ASSERT_TRUE(farPlayer.send("127.0.0.2", mediaPort(), nack));
    ASSERT_TRUE(publisher.receive(got, kReceiveLimit));
    EXPECT_EQ(nack, got);
    ASSERT_TRUE(publisher.send("127.0.0.1", mediaPort(), sent[3]));
    EXPECT_EQ(std::vector<std::string>{sent[3]}, farPlayer.receiveUntilQuiet(kQuiet));
    EXPECT_TRUE(otherFarPlayer.receiveUntilQuiet(milliseconds(0)).empty());
    EXPECT_TRUE(nearPlayer.receiveUntilQuiet(milliseconds(0)).empty());
    EXPECT_TRUE(publisher.receiveUntilQuiet(milliseconds(0)).empty()) << "the other relays pass on nothing more";

    // The far player stops: its relay stops playing there too; the other far relay goes on.
    accepted(farPlayer, "127.0.0.2", relay::kStop, ssrcs({52}));
    EXPECT_TRUE(zvtest::waitFor([&] { return !playsAt(1, 0, 52); }));
    EXPECT_TRUE(playsAt(2, 0, 52));
}

}  // namespace
}  // namespace localserver
}  // namespace orvane
