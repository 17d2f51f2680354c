/*
 * Puts the SDK into a room on a signalling server that runs on the local machine. SetUp starts the
 * server, points the server selection at it, builds the connect and user managers and publishes
 * raw pointers to them in ZuvaSDKManager. connectAndJoin then logs in as "alice", while peer and
 * memberInRoom bring in other members over the same transport. TearDown withdraws the published
 * pointers before it destroys the managers behind them.
 */
#include "localserverfixture.h"

#include "Sdk/signalsdkparts.h"
#include "Sdk/utils/url.h"
#include "Sdk/v3/manager/secret/netmanager.h"
#include "Sdk/v3/manager/zuvasdkmanager.h"
#include "roomfixture.h"

namespace zvtest {

zuva::SignalSdkTimings shortSignalTimings() {
    // Whatever is not set below keeps its default-constructed value.
    zuva::SignalSdkTimings timings;
    timings.net.retryDelayMs = 50;
    // A lost UDP link is noticed within about 2 s instead of 6 to 11 s.
    timings.signal.transport.keepAliveIntervalMs = 400;
    timings.signal.keepCheckIntervalMs = 200;
    timings.signal.pingCheckDelayMs = 1200;
    timings.signal.pingSilenceLimitMs = 1000;
    timings.signal.keepSilenceLimitMs = 1400;
    return timings;
}

std::string selectUrl(const LocalServer& server) {
    return "http://127.0.0.1:" + std::to_string(server.httpPort()) + "/zuva/signaling/server/select.do";
}

std::string transportName(const ::testing::TestParamInfo<Transport>& info) {
    return info.param == Transport::Tcp ? "Tcp" : "Udp";
}

void LocalServerMemberTest::SetUp() {
    LocalServerOptions options;
    options.advertiseUdp = GetParam() == Transport::Udp;
    std::string error;
    server = startServer(options, error);
    // A failed assertion returns from SetUp at once, yet TearDown still runs, which is why it
    // checks connect and server for null.
    ASSERT_TRUE(server) << error;
    zuva::Url::getInstance()->setCustomServer(selectUrl(*server));
    ports = portsOf(*server);

    // The process's parts at short periods: the first case's set-up comes before any is made (later
    // cases find them made with these timings).
    const zuva::SignalSdkTimings timings = shortSignalTimings();
    zuva::SignalSdkParts::configure(timings);
    if (signalChoice == SignalChoice::OwnForTheTest) {
        signal = std::make_unique<zuva::SignalManager>(timings.signal, nullptr);
        connect = std::make_unique<zuva::ConnectManager>(*zuva::NetManager::getInstance(), *signal,
                                                         zuva::ConnectManager::Timings());
    } else {
        zuva::SignalSdkParts& parts = zuva::SignalSdkParts::process();
        connect = std::make_unique<zuva::ConnectManager>(parts.net(), parts.signal(), parts.timings().connect);
    }
    // ZuvaSDKManager gets plain pointers while the fixture's unique_ptrs keep the ownership, so
    // TearDown has to clear them.
    zuva::ZuvaSDKManager::connectManager = connect.get();
    zuva::ZuvaSDKManager::secretConnectManager = connect.get();
    users = std::make_unique<zuva::UserManager>();
    zuva::ZuvaSDKManager::userManager = users.get();
    zuva::ZuvaSDKManager::secretUserManagerListener = users.get();
    users->addListener(&listener);
}

void LocalServerMemberTest::TearDown() {
    // Shut down while the signal manager it was given and the user manager are still alive.
    if (connect) connect->shutdown();
    // Does nothing for ProcessWide, where this pointer stays empty.
    signal.reset();
    dropRoomManagers();
    zuva::ZuvaSDKManager::userManager = nullptr;
    zuva::ZuvaSDKManager::secretUserManagerListener = nullptr;
    users.reset();
    zuva::ZuvaSDKManager::connectManager = nullptr;
    zuva::ZuvaSDKManager::secretConnectManager = nullptr;
    connect.reset();
    zuva::Url::getInstance()->setCustomServer("");
    if (server) server->stop();
}

void LocalServerMemberTest::connectAndJoin(const std::string& roomId, CountingReceipt& connected,
                                           CountingReceipt& joined) {
    connect->connect("alice", "", &connected);
    // Both receipts must be fresh: waitOutcome returns as soon as one outcome has been counted,
    // and the check after it demands exactly one success.
    ASSERT_TRUE(connected.waitOutcome(milliseconds(10000)));
    ASSERT_EQ(connected.successes, 1);
    ASSERT_TRUE(waitFor([&] { return connect->isConnect(); }));
    zuva::User self;
    self.setUserId("alice");
    users->setMySelfUser(self);
    users->login(roomId, profile("alice"), &joined);
    ASSERT_TRUE(joined.waitOutcome());
    ASSERT_EQ(joined.successes, 1);
    // The receipt and the user listener are told separately, so the journal is awaited as well.
    ASSERT_TRUE(journal.waitCount("loginEnd", 1));
}

std::unique_ptr<SessionPeer> LocalServerMemberTest::peer(const std::string& userId) {
    std::string error;
    std::unique_ptr<SessionPeer> member = SessionPeer::connect(GetParam(), ports, userId, error);
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value; the failure is recorded and the caller gets null.
    EXPECT_TRUE(member) << error;
    return member;
}

std::unique_ptr<SessionPeer> LocalServerMemberTest::memberInRoom(const std::string& userId, const std::string& roomId) {
    std::unique_ptr<SessionPeer> member = peer(userId);
    if (member) member->join(roomId, profile(userId));
    return member;
}

std::string LocalServerMemberTest::profile(const std::string& userId) {
    return memberProfile(userId, "Nick " + userId);
}

}  // namespace zvtest
