// Two SDK members in two processes (the driver program on the shared library) against the local
// signalling server in a third, once over TCP and once over KCP/UDP: log-in, one room, chat,
// remote calls, snapshots, packages and streams; a dropped and a frozen link that both recover
// (re-connect, re-join, re-publish) with nothing sent afterwards lost or doubled; then leaving.

#include <gtest/gtest.h>
#include <json/json.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "e2efixture.h"
#include "e2eharness.h"
#include "e2emember.h"
#include "peer/signalpeer.h"

using namespace e2e;

namespace {

enum class Transport { Tcp, Udp };

// Names the transport in test listings.
void PrintTo(Transport transport, std::ostream* out) { *out << (transport == Transport::Tcp ? "TCP" : "UDP"); }

constexpr auto kRecovery = 45s;
constexpr int kMessagesAfterRecovery = 20;

class SdkEndToEndTest : public TwoMembersTest<::testing::TestWithParam<Transport>> {
protected:
    void SetUp() override { startServerAndMembers("zv-sdk-e2e", GetParam() == Transport::Tcp, false, 0, timings()); }
    // The members' signalling timings.
    virtual std::string timings() const { return kShortTimings; }

    void talkRecoverFromADroppedAndAFrozenLinkAndLeave();

    void fault(const std::string& userId, const std::string& mode) {
        Json::Value body(Json::objectValue);
        if (userId.empty()) {
            body["all"] = true;
        } else {
            body["user_id"] = userId;
        }
        body["mode"] = mode;
        int status = 0;
        const Json::Value reply =
            orvane::localserver::httpPostJson("127.0.0.1", server->httpPort, "/admin/fault", body, &status);
        EXPECT_EQ(status, 200) << mode;
        EXPECT_EQ(reply.get("errorcode", -1).asInt(), 0) << mode << " " << userId;
    }

    void startMember(Member& member) {
        member.send("init " + server->selectUrl());
        ASSERT_FALSE(member.driver.waitLine("ok init", kStep).empty());
        const int login = member.request("login", member.userId);
        ASSERT_EQ(member.outcome(login), "success");
        ASSERT_TRUE(member.driver.waitCount("E sessionConnected", 1, kStep));
        const auto state = member.query();
        EXPECT_EQ(state.at("login"), "1");
        EXPECT_EQ(state.at("udp"), GetParam() == Transport::Udp ? "1" : "0");
    }

    void join(Member& member) {
        const int joined = member.request("join", "e2e-room Nick-" + member.userId + " 2");
        ASSERT_EQ(member.outcome(joined), "success");
        ASSERT_TRUE(member.driver.waitCount("E loginResult 1", 1, kStep));
    }

    // The server's sessions of a user that are in a room.
    std::vector<std::string> sessionsInRoom(const std::string& userId, const std::string& roomId) {
        const Json::Value reply = orvane::localserver::httpGetJson("127.0.0.1", server->httpPort, "/admin/sessions");
        std::vector<std::string> ids;
        for (const Json::Value& session : reply["sessions"]) {
            if (session["user_id"].asString() == userId && session["room_sdk_id"].asString() == roomId) {
                ids.push_back(session["session_id"].asString());
            }
        }
        return ids;
    }

    // Waits for an event line of the member.
    static bool sees(Member& member, const std::string& event, size_t from = 0) {
        return !member.driver.waitLine(event, kStep, from).empty();
    }
};

}  // namespace

// The same at the product's signalling timings.
class SdkEndToEndRealtime : public SdkEndToEndTest {
protected:
    std::string timings() const override { return ""; }
};

TEST_P(SdkEndToEndTest, TwoMembersTalkRecoverFromADroppedAndAFrozenLinkAndLeave) {
    talkRecoverFromADroppedAndAFrozenLinkAndLeave();
}

TEST_P(SdkEndToEndRealtime, TwoMembersRecoverFromADroppedAndAFrozenLinkAtTheProductTimings) {
    talkRecoverFromADroppedAndAFrozenLinkAndLeave();
}

void SdkEndToEndTest::talkRecoverFromADroppedAndAFrozenLinkAndLeave() {
    ASSERT_NO_FATAL_FAILURE(startMember(*alice));
    ASSERT_NO_FATAL_FAILURE(startMember(*bob));
    ASSERT_NO_FATAL_FAILURE(join(*alice));
    ASSERT_NO_FATAL_FAILURE(join(*bob));
    std::string aliceSid = alice->sessionId();
    std::string bobSid = bob->sessionId();
    ASSERT_FALSE(aliceSid.empty());
    ASSERT_TRUE(alice->waitSees(bobSid));
    ASSERT_TRUE(bob->waitSees(aliceSid));

    // Chat, remote calls, a snapshot, a package and streams, each way.
    EXPECT_EQ(alice->outcome(alice->request("chat", "hello bob")), "success");
    EXPECT_TRUE(sees(*bob, "E chat " + aliceSid + " alice hello bob"));
    EXPECT_EQ(bob->outcome(bob->request("uchat", aliceSid + " just for alice")), "success");
    EXPECT_TRUE(sees(*alice, "E chat " + bobSid + " bob just for alice"));
    EXPECT_EQ(alice->outcome(alice->request("rpc", "200 call one")), "success");
    EXPECT_TRUE(sees(*bob, "E rpc " + aliceSid + " alice 200 call one"));
    EXPECT_EQ(bob->outcome(bob->request("urpc", aliceSid + " 201 call two")), "success");
    EXPECT_TRUE(sees(*alice, "E rpc " + bobSid + " bob 201 call two"));
    EXPECT_EQ(alice->outcome(alice->request("snap", "page 103 page-3")), "success");
    EXPECT_TRUE(sees(*bob, "E rpc " + aliceSid + " alice 103 page-3"));
    EXPECT_EQ(alice->outcome(alice->request("pkg", "7 package one")), "success");
    EXPECT_TRUE(sees(*bob, "E pkg 7 package one"));
    EXPECT_EQ(alice->outcome(alice->request("publish", "11 12")), "success");
    EXPECT_TRUE(sees(*bob, "E streamCreated " + aliceSid + " 11_12"));
    EXPECT_EQ(bob->outcome(bob->request("publish", "21 22")), "success");
    EXPECT_TRUE(sees(*alice, "E streamCreated " + bobSid + " 21_22"));
    ASSERT_FALSE(HasFailure());

    // The server drops alice's link: she connects and joins again and publishes her stream anew.
    fault("alice", "drop");
    ASSERT_TRUE(alice->driver.waitCount("E loginResult 1", 2, kRecovery));
    const std::string aliceSid2 = alice->sessionId();
    ASSERT_NE(aliceSid2, aliceSid);
    EXPECT_TRUE(bob->driver.waitCount("E streamCreated " + aliceSid2 + " 11_12", 1, kStep));
    EXPECT_TRUE(bob->waitSees(aliceSid2));

    // The server freezes bob's link: the keep-alive finds it dead and he comes back the same way,
    // receiving the room's snapshot with the join.
    const size_t bobBefore = bob->driver.lines().size();
    fault("bob", "freeze");
    ASSERT_TRUE(bob->driver.waitCount("E loginResult 1", 2, kRecovery));
    fault("", "clear");
    const std::string bobSid2 = bob->sessionId();
    ASSERT_NE(bobSid2, bobSid);
    EXPECT_TRUE(sees(*bob, "E snapshots page=page-3", bobBefore));
    EXPECT_TRUE(alice->driver.waitCount("E streamCreated " + bobSid2 + " 21_22", 1, kStep));
    ASSERT_TRUE(alice->waitSees(bobSid2));
    ASSERT_TRUE(bob->waitSees(aliceSid2));
    aliceSid = aliceSid2;
    bobSid = bobSid2;
    // Still on the transport the server offers.
    EXPECT_EQ(alice->query().at("udp"), GetParam() == Transport::Udp ? "1" : "0");
    EXPECT_EQ(bob->query().at("udp"), GetParam() == Transport::Udp ? "1" : "0");

    // After recovery every chat and remote call arrives exactly once, the calls in order.
    const size_t aliceFrom = alice->driver.lines().size();
    const size_t bobFrom = bob->driver.lines().size();
    std::vector<std::pair<Member*, int>> requests;
    for (int i = 0; i < kMessagesAfterRecovery; ++i) {
        for (Member* member : {alice.get(), bob.get()}) {
            requests.emplace_back(member, member->request("chat", member->userId + "-chat-" + std::to_string(i)));
            requests.emplace_back(member,
                                  member->request("rpc", "300 " + member->userId + "-rpc-" + std::to_string(i)));
        }
    }
    for (const auto& request : requests) EXPECT_EQ(request.first->outcome(request.second), "success");
    auto expectAllOnce = [&](Member& receiver, size_t from, const std::string& senderSid, const std::string& sender) {
        const std::string chatHead = "E chat " + senderSid + " " + sender + " " + sender + "-chat-";
        const std::string rpcHead = "E rpc " + senderSid + " " + sender + " 300 " + sender + "-rpc-";
        ASSERT_TRUE(receiver.driver.waitUntil(
            [&](const std::vector<std::string>& lines) {
                size_t n = 0;
                for (size_t i = from; i < lines.size(); ++i) {
                    n += lines[i].rfind(chatHead, 0) == 0 || lines[i].rfind(rpcHead, 0) == 0 ? 1 : 0;
                }
                return n >= 2 * kMessagesAfterRecovery;
            },
            kStep));
        std::this_thread::sleep_for(500ms);  // room for a late duplicate
        std::map<std::string, int> chats;
        std::vector<std::string> calls;
        const std::vector<std::string> lines = receiver.driver.lines();
        for (size_t i = from; i < lines.size(); ++i) {
            if (lines[i].rfind(chatHead, 0) == 0) ++chats[lines[i].substr(chatHead.size())];
            if (lines[i].rfind(rpcHead, 0) == 0) calls.push_back(lines[i].substr(rpcHead.size()));
        }
        EXPECT_EQ(chats.size(), static_cast<size_t>(kMessagesAfterRecovery));
        for (const auto& chat : chats) EXPECT_EQ(chat.second, 1) << "chat " << chat.first;
        std::vector<std::string> inOrder;
        for (int i = 0; i < kMessagesAfterRecovery; ++i) inOrder.push_back(std::to_string(i));
        EXPECT_EQ(calls, inOrder);
    };
    expectAllOnce(*bob, bobFrom, aliceSid, "alice");
    expectAllOnce(*alice, aliceFrom, bobSid, "bob");

    // Leaving: bob first, alice sees him go; then alice.
    EXPECT_EQ(bob->outcome(bob->request("leave", "")), "success");
    EXPECT_TRUE(sees(*alice, "E userOut " + bobSid));
    EXPECT_EQ(alice->outcome(alice->request("leave", "")), "success");
    for (Member* member : {alice.get(), bob.get()}) {
        member->send("logout");
        member->send("quit");
        EXPECT_FALSE(member->driver.waitLine("bye", kStep).empty());
        EXPECT_TRUE(member->driver.waitExit(kStep));
        EXPECT_EQ(member->driver.exitStatus(), 0) << member->userId;
    }
    EXPECT_EQ(server->stop(), 0);
}

// The server drops bob's link and bob sends chats before he notices: the refused calls and the
// link's own loss detection both ask for a new session. He must come back once, as one session in
// the room, and hear everything the room says afterwards.
TEST_P(SdkEndToEndTest, AMemberWhoseLinkWasDroppedWhileSendingComesBackOnceAndHearsTheRoom) {
    ASSERT_NO_FATAL_FAILURE(startMember(*alice));
    ASSERT_NO_FATAL_FAILURE(startMember(*bob));
    ASSERT_NO_FATAL_FAILURE(join(*alice));
    ASSERT_NO_FATAL_FAILURE(join(*bob));
    const std::string aliceSid = alice->sessionId();
    const std::string bobSid = bob->sessionId();
    ASSERT_TRUE(alice->waitSees(bobSid));
    ASSERT_TRUE(bob->waitSees(aliceSid));

    fault("bob", "drop");
    // Spread out as a user types: each refusal comes while the recovery of the last one is on its way.
    for (int i = 0; i < 3; ++i) {
        const int chat = bob->request("chat", "while-dropped-" + std::to_string(i));
        EXPECT_FALSE(bob->outcome(chat).empty()) << "chat " << chat << " got no outcome";
        std::this_thread::sleep_for(300ms);
    }
    ASSERT_TRUE(bob->driver.waitCount("E loginResult 1", 2, kRecovery));

    // Back as exactly one session in the room, the one bob holds.
    std::string bobSid2;
    std::vector<std::string> inRoom;
    const auto deadline = Clock::now() + kStep;
    while (Clock::now() < deadline) {
        bobSid2 = bob->sessionId();
        inRoom = sessionsInRoom("bob", "e2e-room");
        if (!bobSid2.empty() && inRoom == std::vector<std::string>{bobSid2}) break;
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_EQ(inRoom, std::vector<std::string>{bobSid2});
    ASSERT_NE(bobSid2, bobSid);
    ASSERT_TRUE(alice->waitSees(bobSid2));

    // Every chat alice sends now reaches bob once and in order.
    const size_t bobFrom = bob->driver.lines().size();
    std::vector<int> chats;
    for (int i = 0; i < kMessagesAfterRecovery; ++i) {
        chats.push_back(alice->request("chat", "after-" + std::to_string(i)));
    }
    for (int number : chats) EXPECT_EQ(alice->outcome(number), "success");
    const std::string head = "E chat " + aliceSid + " alice after-";
    auto received = [&](const std::vector<std::string>& lines) {
        std::vector<std::string> got;
        for (size_t i = bobFrom; i < lines.size(); ++i) {
            if (lines[i].rfind(head, 0) == 0) got.push_back(lines[i].substr(head.size()));
        }
        return got;
    };
    EXPECT_TRUE(bob->driver.waitUntil(
        [&](const std::vector<std::string>& lines) {
            return received(lines).size() >= static_cast<size_t>(kMessagesAfterRecovery);
        },
        kStep));
    std::vector<std::string> inOrder;
    for (int i = 0; i < kMessagesAfterRecovery; ++i) inOrder.push_back(std::to_string(i));
    EXPECT_EQ(received(bob->driver.lines()), inOrder);

    // One recovery: the session came back once, and nothing started another one since.
    EXPECT_EQ(bob->driver.count("E sessionConnected"), 2u);
    EXPECT_EQ(bob->driver.count("E selfConnect"), 1u);
    EXPECT_EQ(sessionsInRoom("bob", "e2e-room"), std::vector<std::string>{bobSid2});
}

INSTANTIATE_TEST_SUITE_P(Transports, SdkEndToEndTest, ::testing::Values(Transport::Tcp, Transport::Udp),
                         [](const ::testing::TestParamInfo<Transport>& info) {
                             return info.param == Transport::Tcp ? "Tcp" : "Udp";
                         });

INSTANTIATE_TEST_SUITE_P(Transports, SdkEndToEndRealtime, ::testing::Values(Transport::Udp),
                         [](const ::testing::TestParamInfo<Transport>& info) {
                             return info.param == Transport::Tcp ? "Tcp" : "Udp";
                         });
