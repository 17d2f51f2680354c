#pragma once

// The remote-call manager between the real user manager and the room stand-in, with a recording
// RpcListener; a signal manager on a loopback TCP peer for the packet sends; and a gate that holds
// a stand-in reply until the test lets it go.

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Sdk/signal/signalmanager.h"
#include "Sdk/v3/entity/api/rpcreceivebean.h"
#include "Sdk/v3/manager/rpcmanager.h"
#include "tcp_loopback_peer.h"
#include "usermanagerfixture.h"

namespace rpctest {

using namespace zvtest;

constexpr const char* kBroadcastPath = "room/rpc/broadcast.do";
constexpr const char* kUnicastPath = "room/rpc/unicast.do";
constexpr const char* kSessionUnicastPath = "session/rpc/unicast.do";
constexpr const char* kRemovalPath = "room/snapshot/delete.do";

// Holds the threads that pass it until open() is called.
class Gate {
public:
    void pass() {
        std::unique_lock<std::mutex> lock(mutex);
        ++waiting;
        changed.notify_all();
        changed.wait(lock, [this] { return opened; });
    }
    void open() {
        std::lock_guard<std::mutex> lock(mutex);
        opened = true;
        changed.notify_all();
    }
    bool waitForWaiting(int n) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return waiting >= n; });
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    int waiting = 0;
    bool opened = false;
};

// The body of an 'h' push.
inline zuva::RpcReceiveBean rpcPush(const std::string& sender, const std::string& message, long long type = 1) {
    Json::Value body(Json::objectValue);
    body["send_session_id"] = sender;
    body["receive_session_id"] = "";
    body["add_time"] = 1;
    body["message"] = message;
    body["type"] = static_cast<Json::Int64>(type);
    body["delay"] = 0;
    body["send_type"] = 1;
    return zuva::RpcReceiveBean(zuva::json::write(body));
}

// The real user and remote-call managers in the holder, against the room stand-in; packets go to
// a signal manager connected to a loopback TCP peer.
class RpcFixture : public UserManagerFixture {
protected:
    void SetUp() override {
        UserManagerFixture::SetUp();
        signal = std::make_unique<zuva::SignalManager>(zuva::SignalManager::Timings());
        useRpcTimings(zuva::RpcManager::Timings());
    }

    // Replaces the remote-call manager by one with these timings.
    void useRpcTimings(const zuva::RpcManager::Timings& timings) {
        zuva::ZuvaSDKManager::rpcManager = nullptr;
        zuva::ZuvaSDKManager::secretRpcManagerListener = nullptr;
        rpc.reset();
        rpcTimings = timings;
        rpc = std::make_unique<zuva::RpcManager>(signal.get(), rpcTimings);
        zuva::ZuvaSDKManager::rpcManager = rpc.get();
        zuva::ZuvaSDKManager::secretRpcManagerListener = rpc.get();
        rpc->addListener(&received);
    }
    // Re-sends this far apart: failures that spend a budget end quickly.
    static zuva::RpcManager::Timings quickResends() {
        zuva::RpcManager::Timings timings;
        timings.resendDelay = std::chrono::milliseconds(150);
        return timings;
    }

    void TearDown() override {
        zuva::ZuvaSDKManager::rpcManager = nullptr;
        zuva::ZuvaSDKManager::secretRpcManagerListener = nullptr;
        rpc.reset();
        signal.reset();
        UserManagerFixture::TearDown();
    }

    // Connects the signal manager to the loopback peer.
    void connectSignal() {
        signal->SetServerList({zvtest::loopbackServer(peer.port())});
        ASSERT_EQ(signal->startService(), 0);
        ASSERT_TRUE(peer.waitForSessions(1));
        ASSERT_TRUE(waitFor([&] { return signal->isLinkUp(); }));
    }

    // The join of the room, without members.
    void join() { joinWith(joinReply({})); }

    // When the join took effect, as closely as the test can tell: isLogin() was last seen false at
    // `lastOut` and first seen true at `in` (polled every millisecond). On a loaded machine the two
    // can lie far apart, so a lower bound is measured from `lastOut` and an upper one from `in`.
    struct JoinMoment {
        Clock::time_point lastOut;
        Clock::time_point in;
    };

    // Joins the room and returns when isLogin() turned true.
    JoinMoment joinAndNoteWhenIn() {
        service.reply(kJoinPath, joinReply({}));
        const size_t ends = journal.count("loginEnd");
        JoinMoment moment;
        moment.lastOut = Clock::now();
        users->login(kRoom, kProfile, &joinReceipt);
        const auto deadline = moment.lastOut + 5s;
        for (;;) {
            // Read before the check, so that it is never later than a "still out" answer.
            const auto now = Clock::now();
            if (users->isLogin() || now >= deadline) break;
            moment.lastOut = now;
            std::this_thread::sleep_for(1ms);
        }
        moment.in = Clock::now();
        EXPECT_TRUE(users->isLogin());
        // The join reply is still being handed out (to this manager too); let it end.
        EXPECT_TRUE(journal.waitCount("loginEnd", ends + 1));
        return moment;
    }

    std::string token() const { return kToken; }

    zvtest::TcpLoopbackPeer peer;
    RecordingRpcListener received;
    std::unique_ptr<zuva::SignalManager> signal;
    zuva::RpcManager::Timings rpcTimings;
    std::unique_ptr<zuva::RpcManager> rpc;
};

}  // namespace rpctest
