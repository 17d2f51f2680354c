#pragma once

// The local signalling server for SDK tests that run against it: started quiet on free ports of
// 127.0.0.1, with raw peers as the other members of a room, and a fixture that makes this SDK one
// member of it through the process-wide server selection.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "Sdk/signal/signalmanager.h"
#include "Sdk/signaltimings.h"
#include "Sdk/v3/manager/connectmanager.h"
#include "Sdk/v3/manager/usermanager.h"
#include "journal.h"
#include "localserverstart.h"
#include "recorders.h"

namespace orvane {
namespace localserver {
// Names the transport in test listings.
inline void PrintTo(SignalPeer::Transport transport, std::ostream* out) {
    *out << (transport == SignalPeer::Transport::Tcp ? "TCP" : "UDP");
}
}  // namespace localserver
}  // namespace orvane

namespace zvtest {

using orvane::localserver::LocalServer;
using orvane::localserver::LocalServerOptions;
using orvane::localserver::portsOf;
using orvane::localserver::ReceivedPacket;
using orvane::localserver::SessionPeer;
using orvane::localserver::SignalPeer;
using orvane::localserver::startServer;
using Transport = SignalPeer::Transport;

// The address of the server-select request on the server.
std::string selectUrl(const LocalServer& server);
// The signalling timings of these tests: product values but for a quick select retry and link watch.
zuva::SignalSdkTimings shortSignalTimings();

// The parameter values and test-name suffixes ("Tcp", "Udp") of a suite run over both transports.
inline auto bothTransports() { return ::testing::Values(Transport::Tcp, Transport::Udp); }
std::string transportName(const ::testing::TestParamInfo<Transport>& info);

// This SDK as one member of a room on the local server, over the transport of the test's
// parameter: the server selection points at the server, and a connect manager and the real user
// manager (with a recording user listener) are in the holder. peer() brings in other members.
class LocalServerMemberTest : public ::testing::TestWithParam<Transport> {
protected:
    enum class SignalChoice {
        ProcessWide,
        // A signal manager of the test's own: its dispatch worker ends before the managers it calls.
        OwnForTheTest,
    };
    explicit LocalServerMemberTest(SignalChoice signalChoice = SignalChoice::ProcessWide)
        : signalChoice(signalChoice) {}

    void SetUp() override;
    void TearDown() override;
    // The test's managers beside the user manager go here: after the session has stopped, before
    // the user manager goes.
    virtual void dropRoomManagers() {}

    // Connects this SDK as "alice" and joins the room: both receipts hear success and the user
    // listener hears the join end. Callers check with ASSERT_NO_FATAL_FAILURE.
    void connectAndJoin(const std::string& roomId, CountingReceipt& connected, CountingReceipt& joined);
    // Another member, connected over the test's transport.
    std::unique_ptr<SessionPeer> peer(const std::string& userId);
    // Another member, connected and in the room with its profile (null when it could not connect).
    std::unique_ptr<SessionPeer> memberInRoom(const std::string& userId, const std::string& roomId);
    // A member's user_extend text, with the nickname "Nick <userId>".
    static std::string profile(const std::string& userId);

    const SignalChoice signalChoice;
    Journal journal;
    RecordingUserListener listener{journal};
    SessionPeer::Ports ports;
    std::unique_ptr<LocalServer> server;
    std::unique_ptr<zuva::SignalManager> signal;
    std::unique_ptr<zuva::ConnectManager> connect;
    std::unique_ptr<zuva::UserManager> users;
};

}  // namespace zvtest
