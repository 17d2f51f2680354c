// Two SDK members in two processes (the driver program on the shared library) publish their
// synthetic camera and tone microphone through ZvMediaSdk to the relays of the local server in a
// third, each plays the other's stream and counts its decoded frames; the relay host then drops
// every datagram for longer than the engine's silence limit, and both sides reconnect and see
// frames again; then they stop, leave and log out.

#include <gtest/gtest.h>
#include <json/json.h>
#include <stdlib.h>

#include <memory>
#include <sstream>
#include <string>

#include "e2efixture.h"
#include "e2eharness.h"
#include "e2emember.h"
#include "peer/signalpeer.h"

using namespace e2e;

namespace {

// Longer than the engine's 5 s of silence after which a stream counts as gone.
constexpr auto kRelayOutage = 7s;
constexpr auto kMediaStep = 30s;
constexpr long kFramesAfterRecovery = 15;

struct Frames {
    long count = 0;
    int width = 0;
    int height = 0;
    int length = 0;
    long changes = 0;
};

class SdkMediaEndToEndTest : public TwoMembersTest<::testing::Test> {
protected:
    void SetUp() override { startServerAndMembers("zv-sdk-media-e2e", true, true, 1); }

    std::string serviceUrl() const { return "http://127.0.0.1:" + std::to_string(server->httpPort); }

    void startMember(Member& member) {
        member.send("init " + server->selectUrl());
        ASSERT_FALSE(member.driver.waitLine("ok init", kStep).empty());
        // The media side first: it takes its media user from the log-in.
        member.send("media " + serviceUrl());
        ASSERT_FALSE(member.driver.waitLine("M ready", kMediaStep).empty());
        ASSERT_EQ(member.outcome(member.request("login", member.userId)), "success");
        ASSERT_EQ(member.outcome(member.request("join", "media-room Nick-" + member.userId + " 2")), "success");
    }

    // Publishes and returns the media id.
    static std::string publish(Member& member) {
        const size_t from = member.driver.lines().size();
        member.send("mpublish");
        const std::string line = member.driver.waitLine("M publishing ", kMediaStep, from);
        return line.empty() ? std::string() : line.substr(std::string("M publishing ").size());
    }

    static Frames frames(Member& member, const std::string& id) {
        const size_t from = member.driver.lines().size();
        member.send("frames " + id);
        std::istringstream in(member.driver.waitLine("F " + id + " ", 5s, from).substr(2));
        Frames result;
        std::string ignored;
        in >> ignored >> result.count >> result.width >> result.height >> result.length >> result.changes;
        return result;
    }

    // Waits until the member has decoded at least `atLeast` frames of the id.
    static bool framesReach(Member& member, const std::string& id, long atLeast) {
        const auto deadline = Clock::now() + kMediaStep;
        while (Clock::now() < deadline) {
            if (frames(member, id).count >= atLeast) return true;
            std::this_thread::sleep_for(200ms);
        }
        return false;
    }

    void relay(const std::string& mode) {
        Json::Value body(Json::objectValue);
        body["all"] = true;
        body["relay"] = mode;
        int status = 0;
        orvane::localserver::httpPostJson("127.0.0.1", server->httpPort, "/admin/media/host", body, &status);
        EXPECT_EQ(status, 200) << mode;
    }
};

}  // namespace

TEST_F(SdkMediaEndToEndTest, TwoMembersSeeEachOtherRecoverFromALostRelayAndStop) {
    ASSERT_NO_FATAL_FAILURE(startMember(*alice));
    ASSERT_NO_FATAL_FAILURE(startMember(*bob));
    const std::string aliceId = publish(*alice);
    const std::string bobId = publish(*bob);
    ASSERT_FALSE(aliceId.empty());
    ASSERT_FALSE(bobId.empty());
    ASSERT_FALSE(alice->driver.waitLine("E mstreamResult " + aliceId + " 1 0", kMediaStep).empty());
    ASSERT_FALSE(bob->driver.waitLine("E mstreamResult " + bobId + " 1 0", kMediaStep).empty());

    // Each hears of the other's stream and plays it.
    ASSERT_FALSE(alice->driver.waitLine("E mstreamCreate " + bobId, kMediaStep).empty());
    ASSERT_FALSE(bob->driver.waitLine("E mstreamCreate " + aliceId, kMediaStep).empty());
    alice->send("mplay " + bobId);
    bob->send("mplay " + aliceId);
    ASSERT_FALSE(alice->driver.waitLine("E mstreamResult " + bobId + " 1 0", kMediaStep).empty());
    ASSERT_FALSE(bob->driver.waitLine("E mstreamResult " + aliceId + " 1 0", kMediaStep).empty());
    const std::vector<std::pair<Member*, std::string>> players = {{alice.get(), bobId}, {bob.get(), aliceId}};
    for (const auto& player : players) {
        ASSERT_TRUE(framesReach(*player.first, player.second, 10)) << player.first->userId;
        const Frames seen = frames(*player.first, player.second);
        EXPECT_EQ(seen.width, 640);
        EXPECT_EQ(seen.height, 360);
        EXPECT_EQ(seen.length, 640 * 360 * 3 / 2);
        EXPECT_GT(seen.changes, 0) << "the moving pattern changes the pictures";
    }

    // The relay host goes silent for longer than the silence limit, then comes back.
    const size_t aliceFrom = alice->driver.lines().size();
    const size_t bobFrom = bob->driver.lines().size();
    relay("drop");
    std::this_thread::sleep_for(kRelayOutage);
    relay("forward");
    EXPECT_FALSE(alice->driver.waitLine("E mediaDisconnect ", kMediaStep, aliceFrom).empty());
    EXPECT_FALSE(bob->driver.waitLine("E mediaDisconnect ", kMediaStep, bobFrom).empty());
    for (const auto& player : players) {
        const long before = frames(*player.first, player.second).count;
        EXPECT_TRUE(framesReach(*player.first, player.second, before + kFramesAfterRecovery)) << player.first->userId;
    }

    // Stop, leave and log out; each hears the end of its own publish and play.
    for (Member* member : {alice.get(), bob.get()}) member->send("mstop");
    EXPECT_FALSE(alice->driver.waitLine("E mstreamDestory " + aliceId, kMediaStep).empty());
    EXPECT_FALSE(alice->driver.waitLine("E mstreamDestory " + bobId, kMediaStep).empty());
    EXPECT_FALSE(bob->driver.waitLine("E mstreamDestory " + bobId, kMediaStep).empty());
    EXPECT_FALSE(bob->driver.waitLine("E mstreamDestory " + aliceId, kMediaStep).empty());
    for (Member* member : {alice.get(), bob.get()}) {
        EXPECT_EQ(member->outcome(member->request("leave", "")), "success");
        member->send("logout");
        member->send("quit");
        EXPECT_FALSE(member->driver.waitLine("bye", kStep).empty());
    }
}
