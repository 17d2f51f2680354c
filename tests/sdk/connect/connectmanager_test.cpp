/*
 * Runs a real ConnectManager, with real net and signal managers, against a LocalServer on the
 * loopback address. A login goes from the select request over a UDP or TCP link to the session
 * push, which answers the receipt, and ends with a "connected" event. Tests disturb that path with
 * server faults or with a scripted select reply that names dead ports, then read listener counts,
 * the call journal, events, log lines and the server's own session list. The managers are
 * published as plain pointers in ZuvaSDKManager, so creating, replacing and destroying them
 * follows a strict order.
 */
#include "Sdk/v3/manager/connectmanager.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <memory>
#include <string>

#include "Sdk/signal/signalmanager.h"
#include "Sdk/utils/jsonutil.h"
#include "Sdk/utils/url.h"
#include "Sdk/v3/manager/secret/netmanager.h"
#include "Sdk/v3/manager/zuvasdkmanager.h"
#include "connect_fakes.h"
#include "connect_test_support.h"
#include "peer/signalpeer.h"
#include "src/localserver.h"

using zuva::ConnectManager;
using zuva::NetManager;
using zuva::SignalManager;
using zuva::ZuvaSDKManager;
using zvtest::Clock;
using zvtest::kConnectWaitLimit;
using zvtest::milliseconds;
using zvtest::ScriptedHttp;
using zvtest::waitFor;

namespace {

// A recognisable value: tests search the failure events and log lines for it, where it must not
// turn up.
const char* const kCipher = "cipher-SECRET-4711";

// A TCP server that accepts every connection and closes it at once, before any session push.
class ClosingTcpPeer {
public:
    // listenOn fills in `port` before the thread starts, so the number can be read as soon as the
    // constructor returns.
    ClosingTcpPeer() {
        fd = zvtest::listenOn("127.0.0.1", port);
        thread = std::thread([this] {
            while (!stop) {
                pollfd waiting{fd, POLLIN, 0};
                // Polling for 20 ms at a time lets the loop notice `stop`; a plain blocking accept
                // would keep the destructor waiting in join.
                if (poll(&waiting, 1, 20) <= 0) continue;
                const int client = accept(fd, nullptr, nullptr);
                if (client < 0) continue;
                ++accepted;
                close(client);
            }
        });
    }
    ~ClosingTcpPeer() {
        // Stop, join, then close: closing earlier would leave the thread polling a descriptor that
        // the process may already have given to something else.
        stop = true;
        thread.join();
        close(fd);
    }
    int port = 0;
    std::atomic<int> accepted{0};

private:
    int fd = -1;
    std::atomic<bool> stop{false};
    std::thread thread;
};

// A bound UDP socket that never reads: datagrams sent to it vanish without an error.
class SilentUdpSocket {
public:
    SilentUdpSocket() {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        // The port stays 0, so the system picks a free one at bind, and getsockname then tells
        // which.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        socklen_t len = sizeof(addr);
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
    }
    ~SilentUdpSocket() { close(fd); }
    int port = 0;

private:
    int fd = -1;
};

// A UDP port on 127.0.0.1 that nobody has bound: datagrams sent to it are refused (ICMP).
int refusedUdpPort() {
    // Binding a socket first finds a number the system had free. The return value is copied before
    // the destructor closes the socket.
    SilentUdpSocket taken;
    return taken.port;  // closed again when `taken` goes
}

class ConnectManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        orvane::localserver::LocalServerOptions options;
        options.quiet = false;
        server.reset(new orvane::localserver::LocalServer(options));
        // An empty sink swallows the server's log lines, which would otherwise mix with the test
        // output.
        server->log().setSink([](const std::string&) {});
        std::string error;
        // A failed assert leaves SetUp at this point with no managers made, which is why TearDown
        // checks its pointers.
        ASSERT_TRUE(server->start(error)) << error;
        useSelectUrl("http://127.0.0.1:" + std::to_string(server->httpPort()) + "/zuva/signaling/server/select.do");

        // Attached before the managers are made, so that their first lines are captured too.
        logManager.addListener(&lines);
        ZuvaSDKManager::logManager = &logManager;
        ZuvaSDKManager::organizationCipher = kCipher;
        ZuvaSDKManager::userManager = &user;
        ZuvaSDKManager::secretUserManagerListener = &user;
        ZuvaSDKManager::secretStreamManagerListener = &stream;
        ZuvaSDKManager::secretRpcManagerListener = &rpc;

        // Short retries, so that tests with failing requests do not have to sit through the normal
        // delay.
        netTimings.retryDelayMs = 50;
        net.reset(new NetManager(netTimings));
        signal.reset(new SignalManager(signalTimings, &events));
        // The connect manager works on the other two by reference, so both must exist first. The
        // same event sink goes to the signal manager and to this one.
        manager.reset(new ConnectManager(*net, *signal, connectTimings, &events));
        ZuvaSDKManager::connectManager = manager.get();
        ZuvaSDKManager::secretConnectManager = manager.get();
        manager->addListener(&listener);
    }

    void TearDown() override {
        // Everything that may call the connect manager stops before it goes.
        if (manager) manager->shutdown();
        // The connect manager refers to these two, so its shutdown has to come before them; its
        // own memory is released last, as their threads may still be delivering to it.
        signal.reset();
        net.reset();
        ZuvaSDKManager::connectManager = nullptr;
        ZuvaSDKManager::secretConnectManager = nullptr;
        manager.reset();
        ZuvaSDKManager::userManager = nullptr;
        ZuvaSDKManager::secretUserManagerListener = nullptr;
        ZuvaSDKManager::secretStreamManagerListener = nullptr;
        ZuvaSDKManager::secretRpcManagerListener = nullptr;
        ZuvaSDKManager::logManager = nullptr;
        // The cipher and the custom select address are global state and would carry over into the
        // next test.
        ZuvaSDKManager::organizationCipher.clear();
        zuva::Url::getInstance()->setCustomServer("");
        if (server) server->stop();
    }

    // Replaces the signal manager (and the connect manager on it) by one with other timings.
    void useSignalTimings(const SignalManager::Timings& timings) {
        // The timings are kept in a member and remakeManagers builds from both sets, so a test can
        // change signal and connect timings one after the other without losing the first. The new
        // managers start without a session, so call this before connecting.
        signalTimings = timings;
        remakeManagers();
    }
    // Replaces the connect manager (and its signal manager) by one with other timings.
    void useConnectTimings(const ConnectManager::Timings& timings) {
        connectTimings = timings;
        remakeManagers();
    }
    // In TearDown's order: the net manager's threads, which may still be delivering to the old connect
    // manager, end before it goes.
    void remakeManagers() {
        manager->shutdown();
        signal.reset();
        net.reset();
        ZuvaSDKManager::connectManager = nullptr;
        ZuvaSDKManager::secretConnectManager = nullptr;
        manager.reset();
        net.reset(new NetManager(netTimings));
        signal.reset(new SignalManager(signalTimings, &events));
        manager.reset(new ConnectManager(*net, *signal, connectTimings, &events));
        ZuvaSDKManager::connectManager = manager.get();
        ZuvaSDKManager::secretConnectManager = manager.get();
        // The listener list went with the old manager, so the listener is added again. Its counts
        // stay, as the recorder itself is not replaced.
        manager->addListener(&listener);
    }

    static void useSelectUrl(const std::string& url) { zuva::Url::getInstance()->setCustomServer(url); }

    // Sends a command to the server's admin interface over its HTTP port and hands back the parsed
    // reply.
    Json::Value admin(const std::string& path, const Json::Value& body) {
        return orvane::localserver::httpPostJson("127.0.0.1", server->httpPort(), path, body);
    }
    // Takes UDP out of the server's select answer, so that logins made after this use TCP. It has
    // to come before connect. The setting lives in the server and survives a rebuild of the
    // managers.
    void tcpOnly() {
        Json::Value body(Json::objectValue);
        body["udp"] = false;
        admin("/admin/select", body);
    }
    // Applies a fault to all sessions at the server. `extra` can narrow it to a path, give an
    // error code or limit how often it strikes.
    void fault(const std::string& mode, Json::Value extra = Json::Value(Json::objectValue)) {
        extra["all"] = true;
        extra["mode"] = mode;
        const Json::Value reply = admin("/admin/fault", extra);
        // The default of -1 makes a reply without an error code fail here instead of passing for a
        // 0.
        ASSERT_EQ(0, zuva::json::getInt(reply, "errorcode", -1)) << zuva::json::write(reply);
    }
    Json::Value sessions() {
        return zuva::json::getArray(
            orvane::localserver::httpGetJson("127.0.0.1", server->httpPort(), "/admin/sessions"), "sessions");
    }
    // The one live session at the server, once it has subscribed.
    Json::Value subscribedSession() {
        // Stays a null value when the time runs out. Exactly one session is required, so the wait
        // goes on while an old and a new session are both listed during a reconnect.
        Json::Value found;
        waitFor(
            [&] {
                const Json::Value all = sessions();
                if (all.size() != 1 || !zuva::json::getBool(all[0], "subscribed")) return false;
                found = all[0];
                return true;
            },
            kConnectWaitLimit);
        return found;
    }
    // Select replies that reached the server selection.
    int selectLines() { return static_cast<int>(lines.containing("msg:server:{").size()); }

    // `sessionsBefore` is the number of "connected" events already seen, as the count is not
    // reset: a second login in the same test passes 1 and waits for 2. The result speaks of the
    // event alone; the receipt is left for the caller to check.
    bool connectAndWait(zvtest::CountingReceipt& receipt, int sessionsBefore = 0) {
        manager->connect("user-1", "", &receipt);
        return waitFor([&] { return listener.count("connected") == sessionsBefore + 1; }, kConnectWaitLimit);
    }

    // A UDP link counts as up without any answer, and a refused one only reconnects silently: the
    // first connect falls back to TCP when no session push came within the wait.
    void expectFallBackToTcpAfterTheWait(int udpPort, int waitMs) {
        // The HTTP and TCP ports belong to the local server and the UDP port is the caller's, so
        // the fallback has somewhere to go.
        const std::string reply = "{\"errorcode\":0,\"http_port\":" + std::to_string(server->httpPort()) +
                                  ",\"socket_port\":" + std::to_string(server->tcpPort()) +
                                  ",\"udp_socket_port\":" + std::to_string(udpPort) + ",\"server\":[\"127.0.0.1\"]}";
        ScriptedHttp select(ScriptedHttp::always(reply));
        useSelectUrl("http://127.0.0.1:" + std::to_string(select.port()) + "/select");
        ConnectManager::Timings timings;
        timings.udpSessionWaitMs = waitMs;
        // Rebuilds the managers, so it has to happen before the connect below.
        useConnectTimings(timings);

        zvtest::CountingReceipt receipt;
        manager->connect("user-1", "", &receipt);
        ASSERT_TRUE(
            waitFor([&] { return !events.of(ConnectManager::kEventTransportKind).empty(); }, kConnectWaitLimit));
        // Time is measured from the first transport event, which reports the UDP link as up, since
        // the wait for a push runs from about that moment.
        const Clock::time_point linkUp = Clock::now();
        ASSERT_TRUE(waitFor([&] { return listener.count("connected") == 1; }, milliseconds(waitMs + 5000)));
        const long long waited = zvtest::msBetween(linkUp, Clock::now());
        // The 100 ms below the wait allow for the event being noticed late. With a wait of 400 ms
        // the accepted range is 300 up to, but not including, 3400 ms.
        EXPECT_GE(waited, waitMs - 100);
        EXPECT_LT(waited, waitMs + 3000);
        EXPECT_FALSE(signal->isUdp());
        EXPECT_EQ(0, listener.count("failed"));
        EXPECT_EQ(1, receipt.successes.load());
        EXPECT_EQ("tcp", zuva::json::getString(subscribedSession(), "transport"));
        EXPECT_TRUE(lines.waitContains("ConnectManager: no udp session push in time", kConnectWaitLimit));
        EXPECT_EQ(1u, lines.containing("change to tcp connect").size());
        const auto kinds = events.of(ConnectManager::kEventTransportKind);
        // At least one event for the UDP link and one for the fallback. The last one must be the
        // fallback, marked as an error with result 0.
        ASSERT_GE(kinds.size(), 2u);
        EXPECT_TRUE(kinds.back().error);
        EXPECT_EQ("{\"result\":0}", kinds.back().msg);
    }

    // A subscribe the server never answers fails at its time-out, and the session is made again.
    void expectUnansweredSubscribeTimesOutAndReconnects(int subscribeTimeoutMs);

    std::unique_ptr<orvane::localserver::LocalServer> server;
    // The fakes below keep a reference to this journal, so it is declared before them: members are
    // built in this order and destroyed in reverse.
    zvtest::Journal calls;
    zvtest::FakeUserManager user{calls};
    zvtest::FakeStreamManager stream{calls};
    zvtest::FakeRpcManager rpc{calls};
    zvtest::RecordingConnectListener listener;
    zvtest::RecordingEvents events;
    zvtest::LogCapture lines;
    zvtest::TestLogManager logManager;
    std::unique_ptr<NetManager> net;
    SignalManager::Timings signalTimings;
    ConnectManager::Timings connectTimings;
    NetManager::Timings netTimings;
    std::unique_ptr<SignalManager> signal;
    std::unique_ptr<ConnectManager> manager;
};

}  // namespace

TEST_F(ConnectManagerTest, TcpPathSubscribesThenCompletesAndLogsInAgain) {
    tcpOnly();
    // With the user in a room, a finished session must lead to a room login again, seen below as
    // "user.reLogin".
    user.joined = true;
    zvtest::CountingReceipt receipt;
    ASSERT_TRUE(connectAndWait(receipt));
    EXPECT_EQ(1, receipt.successes.load());
    EXPECT_EQ(0, receipt.errors.load());
    EXPECT_TRUE(manager->isConnect());
    EXPECT_FALSE(manager->isConnecting());
    EXPECT_FALSE(signal->isUdp());

    const Json::Value session = subscribedSession();
    EXPECT_EQ("tcp", zuva::json::getString(session, "transport"));
    EXPECT_EQ("user-1", zuva::json::getString(session, "user_id"));
    EXPECT_EQ(zuva::json::getString(session, "session_id"), manager->getSession().getSession_id());
    EXPECT_FALSE(manager->getSession().getSession_token().empty());

    // Needs its own wait, because the room login may come after the "connected" event that
    // connectAndWait saw.
    ASSERT_TRUE(waitFor([&] { return calls.count("user.reLogin") == 1; }, kConnectWaitLimit));
    const auto order = calls.all();
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ("user.onLoginConnect", order[0]);
    EXPECT_EQ("user.onSecretSelfConnect", order[1]);
    // A plain TCP login reports no transport event; those belong to a UDP link and to the fallback
    // from it.
    EXPECT_TRUE(events.of(ConnectManager::kEventTransportKind).empty());
    // The select reply listed one address, hence the 1 in the name.
    EXPECT_EQ(1, listener.count("finished:1"));
    EXPECT_TRUE(lines.waitContains("ConnectManager:connect tcp ip:127.0.0.1", kConnectWaitLimit));
}

TEST_F(ConnectManagerTest, SessionCountsAsConnectingFromTheLoginReceiptUntilSubscribed) {
    // A caller joins a room as soon as the log-in succeeds; the TCP subscribe still runs then, and
    // the join must wait for it rather than be refused as "not connected".
    struct ProbingReceipt : zuva::ReceiptListener {
        explicit ProbingReceipt(ConnectManager& manager) : manager(manager) {}
        void onSuccess() override {
            // Has to be probed inside the callback: by the time the test thread sees "connected",
            // the subscribe is over and the state in between can no longer be observed.
            connectingOrConnected = manager.isConnecting() || manager.isConnect();
            ++successes;
        }
        void onError() override {}
        ConnectManager& manager;
        std::atomic<bool> connectingOrConnected{false};
        std::atomic<int> successes{0};
    };
    tcpOnly();
    ProbingReceipt receipt(*manager);
    manager->connect("user-1", "", &receipt);
    ASSERT_TRUE(waitFor([&] { return listener.count("connected") == 1; }, kConnectWaitLimit));
    EXPECT_EQ(1, receipt.successes.load());
    EXPECT_TRUE(receipt.connectingOrConnected.load());
}

TEST_F(ConnectManagerTest, UdpPathSendsItsClientIdAndTakesOnlyTheMatchingPush) {
    zvtest::CountingReceipt receipt;
    ASSERT_TRUE(connectAndWait(receipt));
    EXPECT_TRUE(signal->isUdp());
    EXPECT_EQ(1, receipt.successes.load());
    const Json::Value session = subscribedSession();
    EXPECT_EQ("udp", zuva::json::getString(session, "transport"));

    const auto udpEvents = events.of(ConnectManager::kEventTransportKind);
    // One event for the whole login: a UDP link that came up, reported with result 1.
    ASSERT_EQ(1u, udpEvents.size());
    EXPECT_FALSE(udpEvents[0].error);
    EXPECT_EQ("{\"result\":1}", udpEvents[0].msg);

    // The client id is a nanosecond count taken from a microsecond clock.
    const auto idLines = lines.containing("onConnected client_id:");
    ASSERT_EQ(1u, idLines.size());
    // The text "client_id:" is 10 characters long, so adding 10 leads to the first digit; the id
    // then ends before the first character that is not a digit.
    const std::string tail = idLines[0].substr(idLines[0].find("client_id:") + 10);
    const std::string id = tail.substr(0, tail.find_first_not_of("0123456789"));
    // Nanoseconds since 1970 take 19 digits at present. A clock reading of 1700000000123456
    // microseconds becomes 1700000000123456000, so the last three digits are zeros.
    EXPECT_GE(id.size(), 19u);
    EXPECT_EQ("000", id.substr(id.size() - 3));

    // A push that names another client is ignored.
    zuva::SessionBean other;
    other.session_id = "someone-else";
    other.session_token = "token-else";
    // Two digits cannot equal the 19 or more digits checked above, so this push is certain to be
    // for another client.
    other.client_id = "42";
    manager->onConnectSuccess(1, other);
    EXPECT_TRUE(lines.waitContains("udp session is not equal:" + id + " serverId:42", kConnectWaitLimit));
    EXPECT_EQ(zuva::json::getString(session, "session_id"), manager->getSession().getSession_id());
    EXPECT_EQ(1u, calls.count("user.onSecretSelfConnect"));
    EXPECT_EQ(1, receipt.successes.load());
}

TEST_F(ConnectManagerTest, SecondConnectIsRefusedWhileConnectingAndWhileConnected) {
    tcpOnly();
    zvtest::CountingReceipt first, second, third;
    manager->connect("user-1", "", &first);
    manager->connect("user-2", "", &second);
    // Checked right after the call: the refusal is given on the caller's thread, while the first
    // connect carries on undisturbed.
    EXPECT_EQ(1, second.errors.load());
    EXPECT_TRUE(lines.waitContains("ConnectManager: Unrepeatable connection", kConnectWaitLimit));
    ASSERT_TRUE(waitFor([&] { return listener.count("connected") == 1; }, kConnectWaitLimit));
    EXPECT_EQ(1, first.successes.load());

    const std::string sessionId = manager->getSession().getSession_id();
    manager->connect("user-3", "", &third);
    EXPECT_EQ(1, third.errors.load());
    EXPECT_EQ(0, third.successes.load());
    // The refused call must leave the running session as it was, both in the manager and at the
    // server.
    EXPECT_EQ(sessionId, manager->getSession().getSession_id());
    EXPECT_EQ(1u, sessions().size());
    // Refusing without a receipt is fine too.
    manager->connect("user-4", "", nullptr);
}

TEST_F(ConnectManagerTest, UdpLossBeforeTheFirstSessionFallsBackToTcp) {
    // The select reply names a UDP port where nothing answers; TCP goes to the local server.
    SilentUdpSocket deadUdp;
    const std::string reply = "{\"errorcode\":0,\"http_port\":" + std::to_string(server->httpPort()) +
                              ",\"socket_port\":" + std::to_string(server->tcpPort()) +
                              ",\"udp_socket_port\":" + std::to_string(deadUdp.port) + ",\"server\":[\"127.0.0.1\"]}";
    ScriptedHttp select(ScriptedHttp::always(reply));
    useSelectUrl("http://127.0.0.1:" + std::to_string(select.port()) + "/select");

    zvtest::CountingReceipt receipt;
    manager->connect("user-1", "", &receipt);
    // The event comes although the socket has not answered anything: a UDP link counts as up once
    // it is opened.
    ASSERT_TRUE(waitFor([&] { return events.of(ConnectManager::kEventTransportKind).size() == 1; }, kConnectWaitLimit));
    EXPECT_TRUE(signal->isUdp());
    // What the UDP transport reports when its round of servers failed.
    manager->onConnectStatusChanged(1, -2, "127.0.0.1", deadUdp.port);

    ASSERT_TRUE(waitFor([&] { return listener.count("connected") == 1; }, kConnectWaitLimit));
    EXPECT_FALSE(signal->isUdp());
    EXPECT_EQ(0, listener.count("failed"));
    EXPECT_EQ(1, receipt.successes.load());
    EXPECT_EQ("tcp", zuva::json::getString(subscribedSession(), "transport"));
    const auto kinds = events.of(ConnectManager::kEventTransportKind);
    // Exactly two events: the UDP link first, then the switch to TCP as an error.
    ASSERT_EQ(2u, kinds.size());
    EXPECT_TRUE(kinds[1].error);
    EXPECT_EQ("{\"result\":0}", kinds[1].msg);
    EXPECT_TRUE(lines.waitContains("change to tcp connect", kConnectWaitLimit));
}

TEST_F(ConnectManagerTest, TcpLossBeforeTheFirstSessionFailsAndAllowsANewConnect) {
    ClosingTcpPeer peer;
    // A UDP port of 0 in the select reply means TCP is used. The TCP port is that of the peer that
    // closes each connection before a session can be pushed.
    const std::string reply = "{\"errorcode\":0,\"http_port\":" + std::to_string(server->httpPort()) +
                              ",\"socket_port\":" + std::to_string(peer.port) +
                              ",\"udp_socket_port\":0,\"server\":[\"127.0.0.1\"]}";
    ScriptedHttp select(ScriptedHttp::always(reply));
    useSelectUrl("http://127.0.0.1:" + std::to_string(select.port()) + "/select");

    zvtest::CountingReceipt receipt;
    manager->connect("user-1", "", &receipt);
    ASSERT_TRUE(waitFor([&] { return listener.count("failed") == 1; }, kConnectWaitLimit));
    // The abandoned connect is answered.
    EXPECT_EQ(1, receipt.errors.load());
    EXPECT_EQ(0, receipt.successes.load());
    EXPECT_FALSE(manager->isConnecting());
    EXPECT_FALSE(manager->isConnect());
    EXPECT_GE(calls.count("user.disConnect"), 1u);

    zvtest::CountingReceipt again;
    manager->connect("user-1", "", &again);
    // The count can reach 2 only if the second call really tried. Had the first failure left the
    // manager in its connecting state, this call would have been refused as a repeated one.
    ASSERT_TRUE(waitFor([&] { return listener.count("failed") == 2; }, kConnectWaitLimit));
    EXPECT_EQ(1, again.errors.load());
    EXPECT_FALSE(lines.contains("ConnectManager: Unrepeatable connection"));
}

TEST_F(ConnectManagerTest, FirstSubscribeRefusedFailsTheAttemptWithARedactedEvent) {
    tcpOnly();
    Json::Value extra(Json::objectValue);
    extra["path"] = "session/subscribe.do";
    // Code 7 fails this first attempt for good, in contrast to code 5 in
    // SubscribeExpiredReconnectsAfterTheDelay, after which the manager reconnects.
    extra["errorcode"] = 7;
    fault("errorcode", extra);

    zvtest::CountingReceipt receipt;
    manager->connect("user-1", "", &receipt);
    ASSERT_TRUE(waitFor([&] { return listener.count("failed") == 1; }, kConnectWaitLimit));
    // The session push was accepted before the subscribe failed.
    EXPECT_EQ(1, receipt.successes.load());
    EXPECT_EQ(0, receipt.errors.load());
    EXPECT_FALSE(manager->isConnect());

    const auto failures = events.of(ConnectManager::kEventSubscribeFailed);
    ASSERT_EQ(1u, failures.size());
    EXPECT_TRUE(failures[0].error);
    // The event describes the request that failed, including its arguments, so secrets have to be
    // masked in it: "***" must be there and the cipher must not.
    EXPECT_NE(std::string::npos, failures[0].msg.find("/session/subscribe.do"));
    EXPECT_NE(std::string::npos, failures[0].msg.find("\"request_type\":\"POST\""));
    EXPECT_NE(std::string::npos, failures[0].msg.find("***"));
    EXPECT_EQ(std::string::npos, failures[0].msg.find(kCipher));
    EXPECT_EQ(0u, lines.containing(kCipher).size());
}

TEST_F(ConnectManagerTest, SubscribeExpiredReconnectsAfterTheDelay) {
    tcpOnly();
    zvtest::CountingReceipt receipt;
    ASSERT_TRUE(connectAndWait(receipt));

    Json::Value extra(Json::objectValue);
    extra["path"] = "session/subscribe.do";
    extra["errorcode"] = 5;
    // Just one subscribe is refused, so that the one after the reconnect can succeed.
    extra["count"] = 1;
    fault("errorcode", extra);
    // The session is already subscribed; restarting the link is what brings a new subscribe, and
    // with it the refusal.
    manager->reconnectTcp();

    ASSERT_TRUE(
        waitFor([&] { return events.of(ConnectManager::kEventSubscribeFailed).size() == 1; }, kConnectWaitLimit));
    const Clock::time_point refused = Clock::now();
    ASSERT_TRUE(waitFor([&] { return lines.contains("reconnect reconnectSignalTcp"); }, kConnectWaitLimit));
    // `refused` is taken when the test notices the event, which can be slightly after it happened,
    // so the measured delay may come out short. The bound leaves room for that.
    EXPECT_GE(zvtest::msBetween(refused, Clock::now()), 400);
    // Two in total, the login and the recovery: the link whose subscribe was refused does not
    // count as connected.
    ASSERT_TRUE(waitFor([&] { return listener.count("connected") == 2; }, kConnectWaitLimit));
    EXPECT_TRUE(lines.waitContains("reconnect http signal", kConnectWaitLimit));
    EXPECT_EQ(0, listener.count("failed"));
    EXPECT_TRUE(manager->isConnect());
    EXPECT_TRUE(zuva::json::getBool(subscribedSession(), "subscribed"));
    EXPECT_EQ(std::string::npos, events.of(ConnectManager::kEventSubscribeFailed)[0].msg.find(kCipher));
}

TEST_F(ConnectManagerTest, ReconnectTcpTellsUserStreamAndRpcInOrder) {
    tcpOnly();
    zvtest::CountingReceipt receipt;
    ASSERT_TRUE(connectAndWait(receipt));
    const std::string before = manager->getSession().getSession_id();

    manager->reconnectTcp();
    ASSERT_TRUE(waitFor([&] { return listener.count("connected") == 2; }, kConnectWaitLimit));
    std::vector<std::string> restarts;
    // Keeps the restart calls from the journal and drops the others, so the comparison below is
    // about the order of the three managers alone.
    for (const std::string& call : calls.all()) {
        if (call.find("onReconnect") != std::string::npos) restarts.push_back(call);
    }
    EXPECT_EQ((std::vector<std::string>{"user.onReconnect", "stream.onReconnect", "rpc.onReconnect"}), restarts);
    // A restarted link gets a new session from the server; the old one is not taken up again.
    EXPECT_NE(before, manager->getSession().getSession_id());
    // A restart the manager ordered is no self-disconnect.
    std::this_thread::sleep_for(milliseconds(200));
    EXPECT_EQ(0u, calls.count("user.onSecretSelfDisconnect"));
}

TEST_F(ConnectManagerTest, ReconnectTcpBeforeAnyServerListOnlyLogs) {
    // No select has been made yet, so there is no address to dial. The call must end in a log line
    // without telling the other managers of a restart.
    manager->reconnectTcp();
    EXPECT_TRUE(lines.waitContains("not get server", kConnectWaitLimit));
    EXPECT_TRUE(calls.all().empty());
    EXPECT_FALSE(manager->isConnecting());
}

TEST_F(ConnectManagerTest, AfterSessionOffNothingRestarts) {
    tcpOnly();
    zvtest::CountingReceipt receipt;
    ASSERT_TRUE(connectAndWait(receipt));
    // The server ends the session itself with this fault, which is reported as "off" and not as a
    // loss to recover from.
    fault("off");
    ASSERT_TRUE(waitFor([&] { return listener.count("off") == 1; }, kConnectWaitLimit));
    EXPECT_FALSE(manager->isConnect());

    manager->reconnectTcp();
    // Leaves time for a delayed restart to show itself before the counts are checked.
    std::this_thread::sleep_for(milliseconds(700));
    EXPECT_EQ(0u, calls.count("user.onReconnect"));
    EXPECT_EQ(0u, calls.count("user.onSecretSelfDisconnect"));
    EXPECT_EQ(1, listener.count("connected"));
    EXPECT_EQ(0u, sessions().size());
}

TEST_F(ConnectManagerTest, LosingTheLastAddressReloadsTheListOnce) {
    tcpOnly();
    zvtest::CountingReceipt receipt;
    ASSERT_TRUE(connectAndWait(receipt));
    ASSERT_EQ(1, selectLines());

    // The list holds a single address, so losing this link uses it up and the list has to be
    // requested again.
    fault("drop");
    ASSERT_TRUE(waitFor([&] { return listener.count("connected") == 2; }, kConnectWaitLimit));
    EXPECT_TRUE(lines.waitContains("regetserver", kConnectWaitLimit));
    EXPECT_TRUE(waitFor([&] { return calls.count("user.onSecretSelfDisconnect") >= 1u; }, kConnectWaitLimit));
    EXPECT_TRUE(waitFor([&] { return selectLines() >= 2; }, kConnectWaitLimit));
    std::this_thread::sleep_for(milliseconds(600));  // quiet: nothing more follows
    // Exact counts after the quiet time: one loss must give one notice and one reload, even though
    // several parts may notice the same loss.
    EXPECT_EQ(1u, calls.count("user.onSecretSelfDisconnect"));
    EXPECT_EQ(2, selectLines());
    EXPECT_EQ(1u, lines.containing("msg:reGetServer").size());
    EXPECT_EQ(std::list<std::string>{"127.0.0.1"}, manager->getServerArr());
}

TEST_F(ConnectManagerTest, ReGetServerWaitsForTheNetwork) {
    tcpOnly();
    zvtest::CountingReceipt receipt;
    ASSERT_TRUE(connectAndWait(receipt));
    ASSERT_EQ(1, selectLines());

    manager->setNetworkIsConnect(false);
    EXPECT_FALSE(manager->networkIsConnected());
    manager->reGetServer();
    // Long enough for several tries; the count of select replies must not move while the network
    // is reported as down.
    std::this_thread::sleep_for(milliseconds(1200));
    EXPECT_EQ(1, selectLines());
    const Clock::time_point up = Clock::now();
    manager->setNetworkIsConnect(true);
    ASSERT_TRUE(waitFor([&] { return selectLines() == 2; }, kConnectWaitLimit));
    // The reload has to start soon after the network is back, within a second here.
    EXPECT_LE(zvtest::msBetween(up, Clock::now()), 1000);
    ASSERT_TRUE(waitFor([&] { return listener.count("connected") == 2; }, kConnectWaitLimit));
}

TEST_F(ConnectManagerTest, PushWhileReconnectingIsIgnored) {
    tcpOnly();
    zvtest::CountingReceipt receipt;
    ASSERT_TRUE(connectAndWait(receipt));
    const size_t selfConnects = calls.count("user.onSecretSelfConnect");

    // Starts the reconnect and returns, so the push below is handed over while the restart is
    // still under way.
    manager->reconnectSignalTcp();
    zuva::SessionBean early;
    early.session_id = "early";
    manager->onConnectSuccess(1, early);
    EXPECT_TRUE(lines.waitContains("msg:reconnecting", kConnectWaitLimit));
    EXPECT_EQ(selfConnects, calls.count("user.onSecretSelfConnect"));

    ASSERT_TRUE(waitFor([&] { return listener.count("connected") == 2; }, kConnectWaitLimit));
    // The session finally taken is the one the server pushed on the new link.
    EXPECT_NE("early", manager->getSession().getSession_id());
}

TEST_F(ConnectManagerTest, SetServerRestartsOnTheSameList) {
    tcpOnly();
    zvtest::CountingReceipt receipt;
    ASSERT_TRUE(connectAndWait(receipt));
    const std::string before = manager->getSession().getSession_id();

    // An empty address is ignored: the session id must be the same after the pause.
    manager->setServer("");
    std::this_thread::sleep_for(milliseconds(200));
    EXPECT_EQ(before, manager->getSession().getSession_id());

    // This address is not in the list. The link is restarted all the same, but on the listed
    // address, as the checks below show.
    manager->setServer("10.9.9.9");
    ASSERT_TRUE(waitFor([&] { return listener.count("connected") == 2; }, kConnectWaitLimit));
    EXPECT_NE(before, manager->getSession().getSession_id());
    EXPECT_EQ(std::list<std::string>{"127.0.0.1"}, manager->getServerArr());
    EXPECT_EQ("127.0.0.1", net->getSignalIp());
}

TEST_F(ConnectManagerTest, CheckHttpReconnectsOnlyForTheCurrentSession) {
    // Returns true for error code 5 alone among the replies tried here; text that is not JSON,
    // code 0 and code 3 give false.
    EXPECT_FALSE(manager->checkHttp("not json", ""));
    EXPECT_FALSE(manager->checkHttp("{\"errorcode\":0}", ""));
    EXPECT_FALSE(manager->checkHttp("{\"errorcode\":3}", ""));

    tcpOnly();
    zvtest::CountingReceipt receipt;
    ASSERT_TRUE(connectAndWait(receipt));
    const std::string token = manager->getSession().getSession_token();

    // Still true, since the reply does say the session is unknown. No reconnect follows, because
    // the token belongs to an earlier session and the present one is not affected.
    EXPECT_TRUE(manager->checkHttp("{\"errorcode\":5}", "an-old-token"));
    EXPECT_TRUE(lines.waitContains("session_token is not equel", kConnectWaitLimit));
    EXPECT_FALSE(lines.contains("reconnect http signal"));

    EXPECT_TRUE(manager->checkHttp("{\"errorcode\":5}", token));
    EXPECT_TRUE(lines.waitContains("reconnect http signal", kConnectWaitLimit));
    ASSERT_TRUE(waitFor([&] { return listener.count("connected") == 2; }, kConnectWaitLimit));
}

// The server drops the link while room calls are on their way: they are refused with the
// unknown-session code and handed to checkHttp, as the room managers do (reconnect triggers), while
// the transport reports the loss (its own recovery). However they meet, the session comes back
// once, as one session at the server.
TEST_F(ConnectManagerTest, ReconnectTriggersFiredTogetherLeadToOneReconnect) {
    constexpr int kRounds = 100;
    tcpOnly();
    user.joined = true;
    zvtest::CountingReceipt receipt;
    ASSERT_TRUE(connectAndWait(receipt));

    // A chat with the session's token, refused once the server has forgotten the session.
    auto roomCall = [&](const std::string& token) {
        Json::Value body(Json::objectValue);
        body["message"] = "hello";
        body["session_token"] = token;
        const Json::Value reply =
            orvane::localserver::httpPostJson("127.0.0.1", server->httpPort(), "/room/chat/broadcast.do", body);
        manager->checkHttp(zuva::json::write(reply), token);
        return zuva::json::getInt(reply, "errorcode", -1);
    };
    int refused = 0;
    for (int round = 1; round <= kRounds; ++round) {
        // Read before the drop, so the calls of this round carry the token of the session that is
        // about to go.
        const std::string token = manager->getSession().getSession_token();
        Json::Value drop(Json::objectValue);
        drop["user_id"] = "user-1";
        drop["mode"] = "drop";
        std::thread dropper([&] { admin("/admin/fault", drop); });
        std::thread caller([&] {
            // `refused` can be a plain int: the test thread touches it again only after joining
            // the caller.
            for (int i = 0; i < 3; ++i) refused += roomCall(token) == 5 ? 1 : 0;
        });
        dropper.join();
        caller.join();
        // The drop request has returned by now, so the server has forgotten the session and this
        // call is refused even if the three racing ones got through. That is why `refused` must
        // reach at least one per round.
        refused += roomCall(token) == 5 ? 1 : 0;

        // Waits with >= so that an extra reconnect does not make it time out; the exact check at
        // the end of the round then catches one. After round 1 the count must be 2.
        ASSERT_TRUE(waitFor([&] { return listener.count("connected") >= round + 1; }, kConnectWaitLimit))
            << "round " << round;
        ASSERT_TRUE(waitFor(
            [&] {
                // One session at the server is not enough: it must be subscribed and be the one
                // the manager holds, otherwise client and server have drifted apart.
                const Json::Value all = sessions();
                return all.size() == 1 && zuva::json::getBool(all[0], "subscribed") &&
                       zuva::json::getString(all[0], "session_id") == manager->getSession().getSession_id();
            },
            kConnectWaitLimit))
            << "round " << round << ": " << zuva::json::write(sessions());
        ASSERT_EQ(listener.count("connected"), round + 1) << "round " << round;
    }
    EXPECT_GE(refused, kRounds);
    // A late restart would show up as one session more than there were rounds.
    std::this_thread::sleep_for(milliseconds(ConnectManager::kReconnectDelayMs * 2));
    EXPECT_EQ(listener.count("connected"), kRounds + 1);
    EXPECT_EQ(sessions().size(), 1u);
    // The receipt belongs to the first login and is answered once, although 101 sessions were
    // made.
    EXPECT_EQ(receipt.outcomes(), 1);
}

TEST_F(ConnectManagerTest, SessionIsEmptyWithoutAConnection) {
    // Asking without a connection is allowed: it gives an empty session and a log line.
    const zuva::Session session = manager->getSession();
    EXPECT_TRUE(session.getSession_id().empty());
    EXPECT_TRUE(session.getSession_token().empty());
    EXPECT_TRUE(lines.waitContains("ConnectManager:Please establish the connection first", kConnectWaitLimit));
    EXPECT_FALSE(manager->isConnect());
}

TEST_F(ConnectManagerTest, DisconnectEndsTheSessionWithoutAnEvent) {
    tcpOnly();
    zvtest::CountingReceipt receipt;
    ASSERT_TRUE(connectAndWait(receipt));
    manager->disconnect();
    EXPECT_FALSE(manager->isConnect());
    EXPECT_TRUE(waitFor([&] { return sessions().size() == 0; }, kConnectWaitLimit));
    // A disconnect the user asked for is neither a failure nor a session ended by the server, so
    // both counts stay at 0.
    EXPECT_EQ(0, listener.count("failed"));
    EXPECT_EQ(0, listener.count("off"));
    // A new connect works after it, on the list already selected.
    zvtest::CountingReceipt again;
    ASSERT_TRUE(connectAndWait(again, 1));
    EXPECT_EQ(1, again.successes.load());
    // The select count stays at 1: logging out keeps the server list, and the second login dials
    // from it.
    EXPECT_EQ(1, selectLines());
}

TEST_F(ConnectManagerTest, DisconnectWhileLoadingAnswersTheReceiptAndStartsNothing) {
    // The select request takes a while; the user gives up meanwhile.
    const std::string reply = "{\"errorcode\":0,\"http_port\":" + std::to_string(server->httpPort()) +
                              ",\"socket_port\":" + std::to_string(server->tcpPort()) +
                              ",\"udp_socket_port\":0,\"server\":[\"127.0.0.1\"]}";
    ScriptedHttp select([reply](const ScriptedHttp::Request&, size_t) {
        // Keeps the select request open for 300 ms, so the disconnect falls into the loading
        // phase.
        std::this_thread::sleep_for(milliseconds(300));
        return std::optional<std::string>(reply);
    });
    useSelectUrl("http://127.0.0.1:" + std::to_string(select.port()) + "/select");
    zvtest::CountingReceipt receipt;
    manager->connect("user-1", "", &receipt);
    manager->disconnect();
    // Checked without a wait: disconnect itself answers the receipt of the connect it gives up.
    EXPECT_EQ(1, receipt.errors.load());
    // The select reply still arrives later. The test waits for the load to end and a bit longer,
    // as this is the moment at which a link could be opened by mistake.
    ASSERT_TRUE(waitFor([&] { return !net->isLoading(); }, kConnectWaitLimit));
    std::this_thread::sleep_for(milliseconds(300));
    EXPECT_EQ(0u, sessions().size());
    EXPECT_EQ(0, listener.count("connected"));
    EXPECT_EQ(0, receipt.successes.load());
}

// Shared by the short and the real-time test. It logs in normally, lets the server swallow one
// subscribe after a restart, and checks how long the manager held on to it before it recovered.
void ConnectManagerTest::expectUnansweredSubscribeTimesOutAndReconnects(int subscribeTimeoutMs) {
    ConnectManager::Timings timings;
    timings.subscribeTimeoutMs = subscribeTimeoutMs;
    useConnectTimings(timings);
    tcpOnly();
    zvtest::CountingReceipt receipt;
    ASSERT_TRUE(connectAndWait(receipt));

    Json::Value extra(Json::objectValue);
    extra["path"] = "session/subscribe.do";
    // One unanswered subscribe, so that the next one succeeds and the recovery can finish.
    extra["count"] = 1;
    fault("noreply", extra);
    const Clock::time_point start = Clock::now();
    manager->reconnectTcp();

    ASSERT_TRUE(waitFor([&] { return events.of(ConnectManager::kEventSubscribeFailed).size() == 1; },
                        milliseconds(subscribeTimeoutMs + 4000)));
    // Measured from before the restart, so it includes making the new link. For a time-out of 400
    // ms the result must be at least 300 and below 400 plus a margin of 1600; from 500 ms upwards
    // the margin stays at 2000. The margin is scaled for slow machines.
    const long long waited = zvtest::msBetween(start, Clock::now());
    EXPECT_GE(waited, subscribeTimeoutMs - 100);
    // Late by less than the product's time-out would be: a subscribe held for that fails.
    EXPECT_LT(waited, subscribeTimeoutMs + zvtest::scaledMs(std::min(subscribeTimeoutMs * 4, 2000)));
    const std::string record = events.of(ConnectManager::kEventSubscribeFailed)[0].msg;
    // The record carries a transport error, as there was no reply from which to take an error
    // code.
    EXPECT_NE(std::string::npos, record.find("\"http_error\""));
    EXPECT_EQ(std::string::npos, record.find(kCipher));
    EXPECT_TRUE(lines.waitContains("ConnectManager: http error:", kConnectWaitLimit));

    ASSERT_TRUE(waitFor([&] { return listener.count("connected") == 2; }, kConnectWaitLimit));
    // The first login was complete, so a time-out now leads to a reconnect and not to a failed
    // session.
    EXPECT_EQ(0, listener.count("failed"));
}

TEST_F(ConnectManagerTest, UnansweredSubscribeTimesOutAndReconnects) {
    // A short time-out checks the same path as the real one without the long wait.
    expectUnansweredSubscribeTimesOutAndReconnects(400);
}

TEST_F(ConnectManagerTest, UnansweredSubscribeTimesOutAfterFiveSecondsAndReconnectsRealtime) {
    // Uses the manager's own constant, so the time-out in real use is checked as well.
    expectUnansweredSubscribeTimesOutAndReconnects(ConnectManager::kSubscribeTimeoutMs);
}

TEST_F(ConnectManagerTest, ServerAskedForWhileConnectingIsUsedOnce) {
    tcpOnly();
    const std::string reply = "{\"errorcode\":0,\"http_port\":" + std::to_string(server->httpPort()) +
                              ",\"socket_port\":" + std::to_string(server->tcpPort()) +
                              ",\"udp_socket_port\":0,\"server\":[\"127.0.0.1\"]}";
    ScriptedHttp select([reply](const ScriptedHttp::Request&, size_t) {
        // Delays the select reply, so that setServer below is sure to come while the connect is
        // still running.
        std::this_thread::sleep_for(milliseconds(200));
        return std::optional<std::string>(reply);
    });
    useSelectUrl("http://127.0.0.1:" + std::to_string(select.port()) + "/select");
    zvtest::CountingReceipt receipt;
    manager->connect("user-1", "", &receipt);
    manager->setServer("127.0.0.1");  // while connecting: kept for the session push
    ASSERT_TRUE(waitFor([&] { return listener.count("connected") == 1; }, kConnectWaitLimit));
    const std::string sessionId = zuva::json::getString(subscribedSession(), "session_id");

    // A later push for the live session does not restart the transport for that old request.
    zuva::SessionBean again;
    // The push names the live session with its own id and token, so it is accepted and raises
    // "connected" again, but it must not lead to a new session.
    again.session_id = manager->getSession().getSession_id();
    again.session_token = manager->getSession().getSession_token();
    manager->onConnectSuccess(1, again);
    ASSERT_TRUE(waitFor([&] { return listener.count("connected") == 2; }, kConnectWaitLimit));
    // A restart would need a moment to show up as a different session at the server.
    std::this_thread::sleep_for(milliseconds(300));
    const Json::Value all = sessions();
    ASSERT_EQ(1u, all.size());
    EXPECT_EQ(sessionId, zuva::json::getString(all[0], "session_id"));
    EXPECT_EQ(sessionId, manager->getSession().getSession_id());
}

TEST_F(ConnectManagerTest, LoginAfterTheSelectAddressChangedReachesTheNewServers) {
    // Logged in on one service (TCP), logged out, then that service is gone and the application
    // points the selection at another one (UDP): the new login must not dial the old ports.
    tcpOnly();
    zvtest::CountingReceipt first;
    ASSERT_TRUE(connectAndWait(first));
    EXPECT_FALSE(signal->isUdp());
    // Logging out keeps the server list, so the ports of the old service are still known when the
    // address changes. The second login has to drop them and select again.
    manager->disconnect();
    server->stop();

    orvane::localserver::LocalServerOptions options;
    options.quiet = true;
    orvane::localserver::LocalServer other(options);
    std::string error;
    ASSERT_TRUE(other.start(error)) << error;
    useSelectUrl("http://127.0.0.1:" + std::to_string(other.httpPort()) + "/zuva/signaling/server/select.do");

    zvtest::CountingReceipt second;
    ASSERT_TRUE(connectAndWait(second, 1));
    EXPECT_EQ(1, second.successes.load());
    EXPECT_TRUE(signal->isUdp());
    // One select for each service: the changed address must force a new request.
    EXPECT_EQ(2, selectLines());
    EXPECT_TRUE(lines.waitContains("server list dropped", kConnectWaitLimit));
    const Json::Value atOther = zuva::json::getArray(
        orvane::localserver::httpGetJson("127.0.0.1", other.httpPort(), "/admin/sessions"), "sessions");
    ASSERT_EQ(1u, atOther.size());
    EXPECT_EQ("udp", zuva::json::getString(atOther[0], "transport"));
    EXPECT_EQ(zuva::json::getString(atOther[0], "session_id"), manager->getSession().getSession_id());
    // `other` is a local and stops before TearDown runs. Shutting the manager down first keeps it
    // from taking that stop for a lost server and starting a recovery.
    manager->shutdown();
    other.stop();
}

// A refused UDP link is a failed attempt: the first connect falls back to TCP at once.
TEST_F(ConnectManagerTest, RefusingUdpServerFallsBackToTcpAtOnce) {
    // The UDP port is one nobody listens on, while the TCP port is that of the local server, so
    // the fallback can succeed.
    const std::string reply = "{\"errorcode\":0,\"http_port\":" + std::to_string(server->httpPort()) +
                              ",\"socket_port\":" + std::to_string(server->tcpPort()) +
                              ",\"udp_socket_port\":" + std::to_string(refusedUdpPort()) +
                              ",\"server\":[\"127.0.0.1\"]}";
    ScriptedHttp select(ScriptedHttp::always(reply));
    useSelectUrl("http://127.0.0.1:" + std::to_string(select.port()) + "/select");

    zvtest::CountingReceipt receipt;
    manager->connect("user-1", "", &receipt);
    ASSERT_TRUE(waitFor([&] { return !events.of(ConnectManager::kEventTransportKind).empty(); }, kConnectWaitLimit));
    const Clock::time_point linkUp = Clock::now();
    ASSERT_TRUE(waitFor([&] { return listener.count("connected") == 1; }, kConnectWaitLimit));
    // The fallback has to be at least a second faster than the wait for a push, which shows that
    // the refusal caused it and not the timer. The missing "in time" log line is checked for the
    // same reason.
    EXPECT_LT(zvtest::msBetween(linkUp, Clock::now()), ConnectManager::kUdpSessionWaitMs - 1000);
    EXPECT_FALSE(signal->isUdp());
    EXPECT_EQ(0, listener.count("failed"));
    EXPECT_EQ(1, receipt.successes.load());
    EXPECT_EQ("tcp", zuva::json::getString(subscribedSession(), "transport"));
    EXPECT_FALSE(lines.contains("ConnectManager: no udp session push in time"));
    EXPECT_EQ(1u, lines.containing("change to tcp connect").size());
    const auto kinds = events.of(ConnectManager::kEventTransportKind);
    ASSERT_EQ(kinds.size(), 2u);
    EXPECT_TRUE(kinds.back().error);
    EXPECT_EQ("{\"result\":0}", kinds.back().msg);
}

TEST_F(ConnectManagerTest, SilentUdpServerFallsBackToTcpAfterTheWait) {
    SilentUdpSocket silent;
    // A socket that takes datagrams without answering gives no error to react to, so the timer
    // alone can start the fallback. It is set to 400 ms to keep the test short.
    expectFallBackToTcpAfterTheWait(silent.port, 400);
}

TEST_F(ConnectManagerTest, SilentUdpServerFallsBackToTcpAfterFiveSecondsRealtime) {
    SilentUdpSocket silent;
    // The same path with the manager's own waiting time.
    expectFallBackToTcpAfterTheWait(silent.port, ConnectManager::kUdpSessionWaitMs);
}

// After a UDP session, the server's UDP port starts refusing (HTTP still answers): the links that
// are refused count as lost servers, so the address is dropped and the list reloaded, instead of
// the transport cycling silently with a "connected" event every 100 ms.
TEST_F(ConnectManagerTest, UdpServerThatStartsRefusingIsDroppedAndTheListReloaded) {
    // The HTTP port in the select reply leads here and not to the local server, so probes are
    // still answered after that server has stopped.
    ScriptedHttp http(ScriptedHttp::always("{}"));  // answers the probes
    const std::string reply = "{\"errorcode\":0,\"http_port\":" + std::to_string(http.port()) +
                              ",\"socket_port\":" + std::to_string(server->tcpPort()) +
                              ",\"udp_socket_port\":" + std::to_string(server->udpPort()) +
                              ",\"server\":[\"127.0.0.1\"]}";
    ScriptedHttp select(ScriptedHttp::always(reply));
    useSelectUrl("http://127.0.0.1:" + std::to_string(select.port()) + "/select");
    zvtest::CountingReceipt receipt;
    ASSERT_TRUE(connectAndWait(receipt));
    ASSERT_TRUE(signal->isUdp());
    ASSERT_EQ(1u, select.count());

    // Closes the server's ports, UDP among them. The scripted select and probe servers go on
    // running, so the address still looks alive over HTTP.
    server->stop();
    const Clock::time_point stopped = Clock::now();
    ASSERT_TRUE(waitFor([&] { return lines.contains("regetserver"); }, kConnectWaitLimit));
    ASSERT_TRUE(waitFor([&] { return select.count() >= 2; }, kConnectWaitLimit));
    // Told from a background task of its own, which may come after the reload.
    EXPECT_TRUE(waitFor([&] { return calls.count("user.onSecretSelfDisconnect") >= 1u; }, kConnectWaitLimit));
    EXPECT_EQ(0, listener.count("failed"));
    // Give it a while: links are tried at the pace of server-list reloads, not in a tight loop.
    std::this_thread::sleep_for(milliseconds(3000));
    const double seconds = zvtest::msBetween(stopped, Clock::now()) / 1000.0;
    const size_t links = events.of(ConnectManager::kEventTransportKind).size();
    std::printf("after %.1f s: %zu link events, %zu select requests\n", seconds, links, select.count());
    // A link event every 100 ms would give about 30 within the 3 seconds; 8 leaves room for
    // retries that follow the reloads.
    EXPECT_LE(links, 8u);
}

TEST_F(ConnectManagerTest, UdpSessionWaitLeavesAWorkingUdpSessionAlone) {
    ConnectManager::Timings timings;
    timings.udpSessionWaitMs = 100;
    useConnectTimings(timings);
    zvtest::CountingReceipt receipt;
    ASSERT_TRUE(connectAndWait(receipt));
    // Four times the shortened wait, so a timer left running after the session push would have
    // fired by now.
    std::this_thread::sleep_for(milliseconds(400));
    EXPECT_TRUE(signal->isUdp());
    EXPECT_TRUE(manager->isConnect());
    EXPECT_EQ("udp", zuva::json::getString(subscribedSession(), "transport"));
    EXPECT_FALSE(lines.contains("no udp session push in time"));
    EXPECT_FALSE(lines.contains("change to tcp connect"));
    // A fallback would have left an event marked as an error.
    for (const auto& kind : events.of(ConnectManager::kEventTransportKind)) EXPECT_FALSE(kind.error);
}

TEST_F(ConnectManagerTest, DisconnectStopsTheLinkWatchOfTheEndedSession) {
    SignalManager::Timings quick;
    // The check runs 300 ms after a ping, and a silence of more than 50 ms already counts as a
    // lost link, so a watch left running would report one soon.
    quick.pingCheckDelayMs = 300;
    quick.pingSilenceLimitMs = 50;
    // Replaces the managers, so it must come before the login.
    useSignalTimings(quick);
    tcpOnly();
    zvtest::CountingReceipt receipt;
    ASSERT_TRUE(connectAndWait(receipt));
    ASSERT_TRUE(waitFor([&] { return signal->isLinkUp(); }, kConnectWaitLimit));

    // A ping left just before the user logged out, and no pong came.
    signal->startSignalKeepTimer();
    manager->disconnect();
    // 300 + 400 = 700 ms, well past the moment at which the pending check would have run.
    std::this_thread::sleep_for(milliseconds(quick.pingCheckDelayMs + 400));
    EXPECT_FALSE(lines.contains("signal keep timeout"));
    EXPECT_EQ(0u, calls.count("user.onSecretSelfDisconnect"));
    EXPECT_TRUE(events.of(SignalManager::kEventKeepAliveTimeout).empty());

    zvtest::CountingReceipt again;
    ASSERT_TRUE(connectAndWait(again, 1));
    EXPECT_EQ(1, again.successes.load());
}

// Every listed TCP server refuses: the transport retries without reports, so only the deadline
// ends the first connect, as a failure that answers the receipt. A new connect gets its own.
TEST_F(ConnectManagerTest, TcpConnectToRefusingServersFailsAtTheDeadline) {
    // The list names a TCP port that refuses and no UDP port, so there is no link that could
    // succeed and nothing to fall back to.
    const std::string reply = "{\"errorcode\":0,\"http_port\":" + std::to_string(server->httpPort()) +
                              ",\"socket_port\":" + std::to_string(zvtest::refusedPort()) +
                              ",\"udp_socket_port\":0,\"server\":[\"127.0.0.1\"]}";
    ScriptedHttp select(ScriptedHttp::always(reply));
    useSelectUrl("http://127.0.0.1:" + std::to_string(select.port()) + "/select");
    const int deadlineMs = 800;
    ConnectManager::Timings timings;
    timings.firstConnectDeadlineMs = deadlineMs;
    useConnectTimings(timings);

    // The second round shows that a failed connect leaves nothing behind: it is accepted, gets a
    // deadline of its own and answers its own receipt.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        zvtest::CountingReceipt receipt;
        const Clock::time_point start = Clock::now();
        manager->connect("user-1", "", &receipt);
        // The listener's count runs on over both rounds, so it is compared with the round number.
        ASSERT_TRUE(waitFor([&] { return listener.count("failed") == round; }, kConnectWaitLimit));
        const long long waited = zvtest::msBetween(start, Clock::now());
        // With a deadline of 800 ms, the failure must come after at least 750 and before 2300 ms.
        EXPECT_GE(waited, deadlineMs - 50);
        EXPECT_LT(waited, deadlineMs + 1500);
        EXPECT_EQ(1, receipt.errors.load());
        EXPECT_EQ(0, receipt.successes.load());
        EXPECT_FALSE(manager->isConnecting());
        EXPECT_FALSE(manager->isConnect());
    }
    EXPECT_EQ(2u, lines.containing("ConnectManager: no session within the connect deadline").size());
    EXPECT_EQ(0, listener.count("connected"));
}

// With the real deadline a refusing server is still being retried a while later; the user may
// give up first, which answers the receipt once and leaves no deadline behind.
TEST_F(ConnectManagerTest, ConnectDeadlineIsLongAndEndsWithTheConnect) {
    // Checked when compiling; waiting out 30 seconds in a test would take too long.
    static_assert(ConnectManager::kFirstConnectDeadlineMs == 30000, "the first connect waits 30 s");
    const std::string reply = "{\"errorcode\":0,\"http_port\":" + std::to_string(server->httpPort()) +
                              ",\"socket_port\":" + std::to_string(zvtest::refusedPort()) +
                              ",\"udp_socket_port\":0,\"server\":[\"127.0.0.1\"]}";
    ScriptedHttp select(ScriptedHttp::always(reply));
    useSelectUrl("http://127.0.0.1:" + std::to_string(select.port()) + "/select");
    zvtest::CountingReceipt receipt;
    manager->connect("user-1", "", &receipt);
    // Far below the 30 seconds, so the connect must still be open, without a failure or an answer
    // to the receipt.
    std::this_thread::sleep_for(milliseconds(1500));
    EXPECT_TRUE(manager->isConnecting());
    EXPECT_EQ(0, listener.count("failed"));
    EXPECT_EQ(0, receipt.errors.load());
    manager->disconnect();
    // Answered on the spot by disconnect. The check at the end of the test shows that no second
    // answer follows.
    EXPECT_EQ(1, receipt.errors.load());

    // A completed session is not failed by the deadline of its connect.
    ConnectManager::Timings shortDeadline;
    // Short, but long enough for the connect itself on a loaded machine under a sanitizer.
    shortDeadline.firstConnectDeadlineMs = static_cast<int>(zvtest::scaledMs(300));
    // Makes new managers, so nothing of the connect given up above runs on. The listener keeps its
    // counts, and no "connected" has been seen yet.
    useConnectTimings(shortDeadline);
    tcpOnly();
    useSelectUrl("http://127.0.0.1:" + std::to_string(server->httpPort()) + "/zuva/signaling/server/select.do");
    // With the list emptied, the login below begins with a select at the address just set and gets
    // the local server's ports, not the refusing one.
    net->setCurrentIpArr({});
    zvtest::CountingReceipt second;
    ASSERT_TRUE(connectAndWait(second));
    // Twice the deadline: had the finished login left its timer running, the session would have
    // been failed by now.
    std::this_thread::sleep_for(milliseconds(2 * shortDeadline.firstConnectDeadlineMs));
    EXPECT_TRUE(manager->isConnect());
    EXPECT_EQ(0, listener.count("failed"));
    EXPECT_EQ(1, receipt.errors.load());
}
