#include <set>

#include "signal_test_support.h"

namespace zvtest {

using zuva::SignalManager;

class Dispatch : public SignalManagerTest {};

// Each pushed type reaches the one manager operation of the table, with the record built from the body.
TEST_F(Dispatch, EveryTypeReachesItsManager) {
    make();
    struct Case {
        char type;
        std::string body;
        std::vector<std::string> calls;
        std::string detail;  // of the last call
    };
    const std::vector<Case> cases = {
        {zuva::S2C_SESSION, "{\"session_id\":\"s-1\",\"session_token\":\"t\"}", {"onConnectSuccess"}, "1 s-1"},
        {zuva::S2C_USER_IN, "{\"session_id\":\"in-1\"}", {"onSecretUserIn"}, "in-1"},
        {zuva::V2_S2C_OFF, "{}", {"onSessionOff"}, ""},
        {zuva::S2C_USER_NUM, "{\"value\":42}", {"onSecretUserNumChanged"}, "42"},
        {zuva::S2C_USER_UPDATE, "{\"session_id\":\"up-1\"}", {"onSecretUserChanged"}, "up-1"},
        {zuva::S2C_USER_OUT, "{\"session_id\":\"out-1\"}", {"onSecretUserOut"}, "out-1"},
        {zuva::S2C_CHAT, "{\"message\":\"hi\"}", {"onSecretChatReceive"}, "hi"},
        {zuva::S2C_USER_DISCONNECT, "{\"session_id\":\"gone\"}", {"onSecretUserDisconnect"}, "gone"},
        {zuva::S2C_RPC, "{\"message\":\"call\"}", {"onSecretRpcReceive"}, "call"},
        {zuva::S2C_STATUS_ADD, "{\"status_id\":\"st-1\",\"tag\":\"hand\"}", {"onSecretStatusAdd"}, "st-1"},
        {zuva::S2C_STATUS_DELETE, "{\"status_id\":\"st-2\"}", {"onSecretStatusDelete"}, "st-2"},
        {zuva::V3_S2C_STATUS_UPDATE, "{\"status_id\":\"st-3\"}", {"onSecretStatusChanged"}, "st-3"},
        {zuva::S2C_PKG, "{\"body\":\"{\\\"message\\\":\\\"pkg\\\"}\"}", {"onSecretPkgReceive"}, "pkg"},
        {zuva::S2C_PONG, "", {}, ""},
        {zuva::S2C_INDEX, "{\"last_index\":\"1\",\"current_index\":\"2\"}", {}, ""},
        {'z', "{\"message\":\"unknown\"}", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, c.type));
        calls.clear();
        receive(c.type, c.body);
        drain();
        const auto got = realCalls();
        ASSERT_EQ(got.size(), c.calls.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].name, c.calls[i]);
        }
        if (!got.empty()) {
            EXPECT_EQ(got.back().detail, c.detail);
        }
    }
}

// Everything runs on one worker thread, never on the transport's, in arrival order: packets and
// status changes alike.
TEST_F(Dispatch, OneWorkerInArrivalOrder) {
    make();
    const int count = 300;
    std::vector<std::string> expected;
    auto transportThread = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            if (i % 50 == 0) {
                reportStatus(0, "10.0.0." + std::to_string(i / 50), 1000 + i);
            } else {
                receive(zuva::S2C_CHAT, "{\"message\":\"m" + std::to_string(i) + "\"}");
            }
        }
    };
    for (int i = 0; i < count; ++i) {
        expected.push_back(i % 50 == 0 ? "onConnectStatusChanged" : "onSecretChatReceive");
    }
    std::thread transport(transportThread, 0, count);
    const auto transportId = transport.get_id();
    transport.join();
    ASSERT_TRUE(calls.waitForTotal(count));

    const auto got = calls.calls();
    ASSERT_EQ(got.size(), static_cast<size_t>(count));
    std::set<std::thread::id> threads;
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(got[i].name, expected[i]) << i;
        if (got[i].name == "onSecretChatReceive") {
            EXPECT_EQ(got[i].detail, "m" + std::to_string(i));
        } else {
            EXPECT_EQ(got[i].detail, "1 0 10.0.0." + std::to_string(i / 50) + ":" + std::to_string(1000 + i));
        }
        threads.insert(got[i].thread);
    }
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_NE(*threads.begin(), transportId);
    EXPECT_NE(*threads.begin(), std::this_thread::get_id());
}

// Frames under 5 bytes never become packets, and packets of type 0 (a zero type byte, or a frame
// the reader cannot take) are discarded; nothing reaches a manager and nothing crashes.
TEST_F(Dispatch, ShortFramesAndTypeZeroAreDropped) {
    make();
    receiveRaw("");
    receiveRaw("a");
    receiveRaw(std::string("a\x01\0\0", 4));
    receiveRaw(frameOf(0, "{\"session_id\":\"x\"}"));
    receiveRaw(std::string("a\x09\0\0\0{}", 7));        // announces more body than it has
    receiveRaw(std::string("a\xff\xff\xff\xff{}", 7));  // negative length
    observer->SignalMsgCallBack(nullptr, 10, 0);
    drain();
    EXPECT_TRUE(realCalls().empty());
}

// The time stamp of the last packet: every typed packet renews it, unknown types included; type 0
// does not. Seen through the keep check.
TEST_F(Dispatch, UnknownTypesOnlyRenewTheLastReceiveTime) {
    // A silence limit scaled in the sanitizer passes: a late tick of the sending loop is no silence.
    zuva::SignalManager::Timings timings = fastTimings();
    timings.keepSilenceLimitMs = static_cast<int>(scaledMs(timings.keepSilenceLimitMs));
    const int limit = timings.keepSilenceLimitMs;
    auto& m = make(timings);
    receive('z', "{}");
    m.startKeepTimer();
    const auto begin = Clock::now();
    while (msSince(begin) < 2 * limit) {  // twice the silence limit, kept alive by unknown packets
        receive('z', "{\"whatever\":1}");
        std::this_thread::sleep_for(milliseconds(100));
    }
    drain();
    EXPECT_TRUE(realCalls().empty());
    EXPECT_TRUE(events.events(SignalManager::kEventKeepAliveTimeout).empty());

    // Type 0 is no sign of life: the link times out while it keeps coming.
    const auto silentFrom = Clock::now();
    while (events.events(SignalManager::kEventKeepAliveTimeout).empty() && msSince(silentFrom) < 4 * limit) {
        receiveRaw(frameOf(0, "{}"));
        std::this_thread::sleep_for(milliseconds(20));
    }
    EXPECT_FALSE(events.events(SignalManager::kEventKeepAliveTimeout).empty());
    EXPECT_GE(msSince(silentFrom), limit / 2);
}

// A room state tagged "stream" is also a stream: the state handler first, then the stream.
TEST_F(Dispatch, StreamStatesCreateAndRemoveStreams) {
    make();
    const std::string extend = "{\\\"stream_info\\\":\\\"cam\\\",\\\"session_id\\\":\\\"inner\\\"}";
    receive(zuva::S2C_STATUS_ADD,
            "{\"tag\":\"stream\",\"status_id\":\"st-9\",\"session_id\":\"owner\","
            "\"status_extend\":\"" +
                extend + "\"}");
    receive(zuva::S2C_STATUS_ADD, "{\"tag\":\"stream\",\"session_id\":\"owner\",\"status_extend\":\"\"}");
    receive(zuva::S2C_STATUS_DELETE, "{\"tag\":\"stream\",\"status_id\":\"st-9\",\"session_id\":\"owner\"}");
    receive(zuva::S2C_STATUS_ADD, "{\"tag\":\"board\",\"status_id\":\"b-1\"}");
    receive(zuva::S2C_STATUS_DELETE, "{\"tag\":\"stream\",\"status_id\":7}");
    receive(zuva::S2C_STATUS_ADD, "not json");
    drain();
    const auto got = realCalls();
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"onSecretStatusAdd", "st-9"},    {"onSecretStreamCreate", "st-9|owner|cam"},
        {"onSecretStatusAdd", ""},        {"onSecretStreamCreate", "||"},  // no status id: empty
        {"onSecretStatusDelete", "st-9"}, {"onSecretStreamDestory", "st-9||"},
        {"onSecretStatusAdd", "b-1"},     {"onSecretStatusDelete", ""},
        {"onSecretStreamDestory", "||"},  // a status id that is not text is empty
        {"onSecretStatusAdd", ""},
    };
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].name, expected[i].first) << i;
        EXPECT_EQ(got[i].detail, expected[i].second) << i;
    }
    EXPECT_EQ(logs.matching("remove stream:st-9").size(), 1u);
    EXPECT_EQ(logs.matching("S2C_STATUS_ADD:").size(), 4u);
    EXPECT_EQ(logs.matching("S2C_STATUS_DELETE:").size(), 2u);
}

// A stream state whose status_extend or session_id is no text: the state handler runs, the stream
// event is skipped with a line, and the worker goes on with the next packet.
TEST_F(Dispatch, StreamStateWithUnreadableFieldsStopsAfterTheStateHandler) {
    make();
    receive(zuva::S2C_STATUS_ADD, "{\"tag\":\"stream\",\"status_id\":\"a\",\"status_extend\":{\"x\":1}}");
    receive(zuva::S2C_STATUS_ADD, "{\"tag\":\"stream\",\"status_id\":\"b\",\"session_id\":[1]}");
    receive(zuva::S2C_STATUS_ADD, "{\"tag\":\"stream\",\"status_id\":\"c\",\"session_id\":12}");
    receive(zuva::S2C_CHAT, "{\"message\":\"next\"}");
    drain();
    EXPECT_EQ(realCallNames(), (std::vector<std::string>{"onSecretStatusAdd", "onSecretStatusAdd", "onSecretStatusAdd",
                                                         "onSecretStreamCreate", "onSecretChatReceive"}));
    EXPECT_EQ(realCalls()[3].detail, "c||");
    EXPECT_EQ(logs.matching("stream state without text").size(), 2u);
}

// Before start-up no manager is installed: packets go nowhere, with a line, and nothing breaks.
TEST_F(Dispatch, MissingManagersDropPacketsWithALine) {
    make();
    zuva::ZuvaSDKManager::secretUserManagerListener = nullptr;
    zuva::ZuvaSDKManager::secretStreamManagerListener = nullptr;
    zuva::ZuvaSDKManager::secretConnectManager = nullptr;
    receive(zuva::S2C_USER_IN, "{\"session_id\":\"a\",\"last_index\":\"1\",\"current_index\":\"2\"}");
    receive(zuva::S2C_USER_IN, "{\"session_id\":\"a\",\"last_index\":\"5\",\"current_index\":\"6\"}");
    receive(zuva::S2C_STATUS_ADD, "{\"tag\":\"stream\",\"status_id\":\"s\",\"session_id\":\"x\"}");
    reportStatus(-1);
    drain();
    EXPECT_EQ(realCallNames(), std::vector<std::string>{"onSecretStatusAdd"});
    EXPECT_FALSE(logs.matching("no user manager").empty());
    EXPECT_FALSE(logs.matching("no stream manager").empty());
    EXPECT_FALSE(logs.matching("no connect manager").empty());
    EXPECT_EQ(SignalManager::getLastIndex(), "6");
}

}  // namespace zvtest
