#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Sdk/signal/packagebean.h"
#include "localserverstart.h"

namespace orvane {
namespace localserver {

using Transport = SignalPeer::Transport;
constexpr std::chrono::milliseconds kWait(5000);
constexpr std::chrono::milliseconds kQuietWait(300);

inline uint8_t typeByte(char type) { return static_cast<uint8_t>(type); }

// A started server on free ports with its log lines collected.
class ServerFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // The server's options; the product's by default.
    virtual LocalServerOptions serverOptions() const { return LocalServerOptions(); }

    SessionPeer::Ports ports() const;
    std::unique_ptr<SessionPeer> connect(Transport transport, const std::string& userId);
    // A session already in `roomId`.
    std::unique_ptr<SessionPeer> member(Transport transport, const std::string& userId, const std::string& roomId,
                                        const std::string& userExtend = "{}");
    Json::Value admin(const std::string& path, const Json::Value& body, int* status = nullptr);
    Json::Value fault(const std::string& sessionId, const std::string& mode, Json::Value extra = Json::Value());

    CollectedLog serverLog;
    std::unique_ptr<LocalServer> server;
};

// The frames of one type received so far.
std::vector<ReceivedPacket> ofType(const SignalPeer& peer, char type);
// Indexed frames (every type but pong and package) in arrival order.
std::vector<ReceivedPacket> indexed(const SignalPeer& peer);
// Waits until the peer holds at least `count` frames of `type`.
bool waitCount(const SignalPeer& peer, char type, size_t count, std::chrono::milliseconds timeout = kWait);
// The barrier behind "nothing more arrives": each link in turn pings and waits for its pong. The server
// answers a ping after every push it queued on that link before (a call's pushes are queued before its
// reply), and handles one link's frames in order: name a link whose frames caused pushes before the
// links they went to. Pongs are frames too: count with ofType or withoutPongs afterwards.
bool pingedThrough(std::initializer_list<SignalPeer*> links, std::chrono::milliseconds timeout = kWait);
// The frames received so far but the pongs.
std::vector<ReceivedPacket> withoutPongs(const SignalPeer& peer);
// Checks that every indexed frame continues the previous one: last_index == previous current_index.
::testing::AssertionResult indexesChain(const SignalPeer& peer);

}  // namespace localserver
}  // namespace orvane
