#pragma once

// Stand-ins for the room managers the dispatcher calls, a recorder of log lines and events, and a
// fixture that installs them in the manager holder around a SignalManager with chosen timings.

#include <gtest/gtest.h>

#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Sdk/signal/packagebean.h"
#include "Sdk/signal/rtcsignalobserveimpl.h"
#include "Sdk/signal/signalmanager.h"
#include "Sdk/v3/entity/api/chatreceivebean.h"
#include "Sdk/v3/entity/api/numbean.h"
#include "Sdk/v3/entity/api/pkgreceivebean.h"
#include "Sdk/v3/entity/api/rpcreceivebean.h"
#include "Sdk/v3/entity/api/sessionbean.h"
#include "Sdk/v3/entity/api/statusaddbean.h"
#include "Sdk/v3/entity/api/statusdeletebean.h"
#include "Sdk/v3/entity/api/statusupdatebean.h"
#include "Sdk/v3/entity/api/streambean.h"
#include "Sdk/v3/entity/api/userdisconnectbean.h"
#include "Sdk/v3/entity/api/userinbean.h"
#include "Sdk/v3/entity/api/useroutbean.h"
#include "Sdk/v3/entity/api/userupdatebean.h"
#include "Sdk/v3/manager/connectmanagerlistener.h"
#include "Sdk/v3/manager/logmanagerbase.h"
#include "Sdk/v3/manager/secret/secretchatmanagerlistener.h"
#include "Sdk/v3/manager/secret/secretconnectmanagerlistener.h"
#include "Sdk/v3/manager/secret/secretpkgmanagerlistener.h"
#include "Sdk/v3/manager/secret/secretrpcmanagerlistener.h"
#include "Sdk/v3/manager/secret/secretstatusmanagerlistener.h"
#include "Sdk/v3/manager/secret/secretstreammanagerlistener.h"
#include "Sdk/v3/manager/secret/secretusermanagerlistener.h"
#include "Sdk/v3/manager/zuvasdkmanager.h"
#include "recorders.h"
#include "transport_test_support.h"
#include "waitfor.h"

namespace zvtest {

// One call a stand-in manager received: its name, a detail of its argument, and the thread.
struct Call {
    std::string name;
    std::string detail;
    std::thread::id thread;
};

class CallLog {
public:
    void add(const std::string& name, const std::string& detail = std::string()) {
        std::lock_guard<std::mutex> lock(mutex);
        list.push_back({name, detail, std::this_thread::get_id()});
    }
    // Returns a copy on purpose: a reference would let the caller walk the list outside the lock
    // while add() changes it.
    std::vector<Call> calls() {
        std::lock_guard<std::mutex> lock(mutex);
        return list;
    }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        // Goes through calls() without taking the mutex here; std::mutex is not recursive, so
        // locking it first would deadlock.
        for (const auto& c : calls()) {
            out.push_back(c.name);
        }
        return out;
    }
    int count(const std::string& name) {
        int n = 0;
        for (const auto& c : calls()) {
            n += c.name == name ? 1 : 0;
        }
        return n;
    }
    // Satisfied by at least n entries, including those left from an earlier step, so call clear()
    // first when only new calls should count. The free function is qualified because this member
    // hides its name.
    bool waitFor(const std::string& name, int n = 1, milliseconds timeout = milliseconds(5000)) {
        return zvtest::waitFor([&] { return count(name) >= n; }, timeout);
    }
    // Counts every entry, so the markers that drain() leaves behind are included.
    bool waitForTotal(size_t n, milliseconds timeout = milliseconds(5000)) {
        return zvtest::waitFor([&] { return calls().size() >= n; }, timeout);
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex);
        list.clear();
    }

private:
    std::mutex mutex;
    std::vector<Call> list;
};

// One object serves both connect interfaces, so the holder's two pointers lead to the same flags.
// Methods here without an add() leave no trace: a test cannot tell from the log whether
// disconnect() or reconnectTcp() was called.
class FakeConnectManager : public zuva::ConnectManagerListener, public zuva::SecretConnectManagerListener {
public:
    explicit FakeConnectManager(CallLog& log) : log(log) {}

    bool isConnect() override { return connected; }
    bool isConnecting() override { return false; }
    void connect(const std::string&, const std::string&, zuva::ReceiptListener*) override {}
    void disconnect() override {}
    void reconnectTcp() override {}
    bool checkHttp(const std::string&, const std::string&) override { return false; }
    void reconnectSignalTcp() override { log.add("reconnectSignalTcp"); }
    void reGetServer() override {}
    void setNetworkIsConnect(bool) override {}
    bool networkIsConnected() override { return networkUp; }
    zuva::Session getSession() override { return zuva::Session(); }
    std::list<std::string> getServerArr() const override { return {}; }
    void setServer(std::string) override {}

    void onConnectStatusChanged(int serverType, int status, const std::string& ip, int port) override {
        log.add("onConnectStatusChanged",
                std::to_string(serverType) + " " + std::to_string(status) + " " + ip + ":" + std::to_string(port));
    }
    void onConnectSuccess(int serverType, const zuva::SessionBean& session) override {
        log.add("onConnectSuccess", std::to_string(serverType) + " " + session.session_id);
    }
    void onConnectPackageLost() override { log.add("onConnectPackageLost"); }
    void onSessionOff() override { log.add("onSessionOff"); }

    // The answer of isConnect(), on which the keep check depends: while it is false the check does
    // nothing. Atomic because a test flips it while the manager's threads read it.
    std::atomic<bool> connected{true};
    // The answer of networkIsConnected(). When it is false, a due ping check does not reconnect
    // but starts the keep check.
    std::atomic<bool> networkUp{true};

private:
    CallLog& log;
};

class FakeUserManager : public zuva::SecretUserManagerListener {
public:
    explicit FakeUserManager(CallLog& log) : log(log) {}
    void onSecretUserIn(const zuva::UserInBean& b) override { log.add("onSecretUserIn", b.session_id); }
    void onSecretUserOut(const zuva::UserOutBean& b) override { log.add("onSecretUserOut", b.session_id); }
    void onSecretUserChanged(const zuva::UserUpdateBean& b) override { log.add("onSecretUserChanged", b.session_id); }
    void onSecretUserNumChanged(const zuva::NumBean& b) override {
        log.add("onSecretUserNumChanged", std::to_string(b.value));
    }
    void onSecretUserDisconnect(const zuva::UserDisconnectBean& b) override {
        log.add("onSecretUserDisconnect", b.session_id);
    }
    void onSecretSelfDisconnect() override { log.add("onSecretSelfDisconnect"); }
    void onSecretSelfConnect() override { log.add("onSecretSelfConnect"); }
    // Prefixed because the user, rpc and stream managers each have an onReconnect(); in the shared
    // log the bare name would not tell them apart.
    void onReconnect() override { log.add("userOnReconnect"); }

private:
    CallLog& log;
};

class FakeChatManager : public zuva::SecretChatManagerListener {
public:
    explicit FakeChatManager(CallLog& log) : log(log) {}
    void onSecretChatReceive(const zuva::ChatReceiveBean& b) override { log.add("onSecretChatReceive", b.message); }

private:
    CallLog& log;
};

class FakeRpcManager : public zuva::SecretRpcManagerListener {
public:
    explicit FakeRpcManager(CallLog& log) : log(log) {}
    void onSecretRpcReceive(const zuva::RpcReceiveBean& b) override { log.add("onSecretRpcReceive", b.message); }
    void onReconnect() override { log.add("rpcOnReconnect"); }

private:
    CallLog& log;
};

class FakeStatusManager : public zuva::SecretStatusManagerListener {
public:
    explicit FakeStatusManager(CallLog& log) : log(log) {}
    void onSecretStatusAdd(const zuva::StatusAddBean& b) override { log.add("onSecretStatusAdd", b.status_id); }
    void onSecretStatusDelete(const zuva::StatusDeleteBean& b) override {
        log.add("onSecretStatusDelete", b.status_id);
    }
    void onSecretStatusChanged(const zuva::StatusUpdateBean& b) override {
        log.add("onSecretStatusChanged", b.status_id);
    }

private:
    CallLog& log;
};

class FakeStreamManager : public zuva::SecretStreamManagerListener {
public:
    explicit FakeStreamManager(CallLog& log) : log(log) {}
    void onSecretStreamCreate(const zuva::StreamBean& b) override {
        // The three fields are joined with bars, and an empty field keeps its bar: status "s" with
        // info "i" and no session gives "s||i".
        log.add("onSecretStreamCreate", b.status_id + "|" + b.session_id + "|" + b.stream_info);
    }
    // The spelling follows the interface; with any other name the override would not compile.
    void onSecretStreamDestory(const zuva::StreamBean& b) override {
        log.add("onSecretStreamDestory", b.status_id + "|" + b.session_id + "|" + b.stream_info);
    }
    void onSecretStreamChanged(const zuva::Stream&) override { log.add("onSecretStreamChanged"); }
    void onSecretStreamList(const std::list<zuva::StreamBean>&) override { log.add("onSecretStreamList"); }
    void onClearStream() override { log.add("onClearStream"); }
    void onReconnect() override { log.add("streamOnReconnect"); }

private:
    CallLog& log;
};

class FakePkgManager : public zuva::SecretPkgManagerListener {
public:
    explicit FakePkgManager(CallLog& log) : log(log) {}
    // drain() relies on this entry: the message recorded here is the marker it looks for.
    void onSecretPkgReceive(const zuva::PkgReceiveBean& b) override { log.add("onSecretPkgReceive", b.message); }

private:
    CallLog& log;
};

// Every diagnostic line of the SDK.
class LogLines : public LogCapture {
public:
    // Lines whose message part contains text.
    std::vector<std::string> matching(const std::string& text) const {
        std::vector<std::string> out;
        for (const auto& line : all()) {
            // The search for text begins at this label, so a match in the part of the line before
            // it does not count, and a line without the label is skipped.
            const auto msg = line.find(" msg:");
            if (msg != std::string::npos && line.find(text, msg) != std::string::npos) {
                out.push_back(line);
            }
        }
        return out;
    }
    bool waitFor(const std::string& text, milliseconds timeout = milliseconds(5000)) const {
        return zvtest::waitFor([&] { return !matching(text).empty(); }, timeout);
    }
};

// Numbered events instead of the event log.
class EventRecorder : public zuva::SignalEventSink {
public:
    struct Event {
        uint32_t code;
        bool error;
        std::string msg;
        bool now;
        Clock::time_point at;
    };
    void logInfo(uint32_t code, const std::string& msg, bool now) override {
        std::lock_guard<std::mutex> lock(mutex);
        // The time is taken under the lock, so the order of the list agrees with the order of
        // arrival, and tests can measure the gap between two events.
        list.push_back({code, false, msg, now, Clock::now()});
    }
    void logError(uint32_t code, const std::string& msg) override {
        std::lock_guard<std::mutex> lock(mutex);
        // logError() has no now argument; the false stored here is only a filler.
        list.push_back({code, true, msg, false, Clock::now()});
    }
    // Gives the events of one code in order of arrival, so index 0 is the earliest since the
    // fixture was built.
    std::vector<Event> events(uint32_t code) {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<Event> out;
        for (const auto& e : list) {
            if (e.code == code) out.push_back(e);
        }
        return out;
    }
    // The recorder has no clear(), so n counts from the start of the test. A test that loops has
    // to add the number it saw before, as in eventsBefore + 1.
    bool waitFor(uint32_t code, size_t n = 1, milliseconds timeout = milliseconds(5000)) {
        return zvtest::waitFor([&] { return events(code).size() >= n; }, timeout);
    }

private:
    std::mutex mutex;
    std::vector<Event> list;
};

// A SignalManager with chosen timings, the stand-in managers installed in the holder, and the
// transports' observer, through which a test plays a transport thread.
class SignalManagerTest : public ::testing::Test {
protected:
    // Fast timings for tests of the logic; one test per mechanism uses the real ones.
    static zuva::SignalManager::Timings fastTimings() {
        // The values depend on each other. The ping check runs 300 ms after a ping, past the
        // silence limit of 250 ms, so a link silent since the ping is over the limit by then. The
        // keep check looks every 50 ms for 350 ms of silence and so acts roughly 350 to 400 ms
        // after the last packet. Fields not set here keep their defaults.
        zuva::SignalManager::Timings t;
        t.reportIntervalMs = 200;
        t.keepCheckIntervalMs = 50;
        t.pingCheckDelayMs = 300;
        t.pingSilenceLimitMs = 250;
        t.keepSilenceLimitMs = 350;
        return t;
    }

    void SetUp() override {
        using zuva::ZuvaSDKManager;
        // The holder gets plain pointers to members of this fixture, so TearDown has to clear them
        // before the fixture is destroyed.
        ZuvaSDKManager::connectManager = &connect;
        ZuvaSDKManager::secretConnectManager = &connect;
        ZuvaSDKManager::secretUserManagerListener = &user;
        ZuvaSDKManager::secretChatManagerListener = &chat;
        ZuvaSDKManager::secretRpcManagerListener = &rpc;
        ZuvaSDKManager::secretStatusManagerListener = &status;
        ZuvaSDKManager::secretStreamManagerListener = &stream;
        ZuvaSDKManager::secretPkgManagerListener = &pkg;
        // Registered before the log manager is installed, so the recorder listens from the first
        // line that comes through the holder.
        logManager.addListener(&logs);
        ZuvaSDKManager::logManager = &logManager;
        // The index is static and would carry over from the test before, making this test's first
        // packet look like a gap.
        zuva::SignalManager::cancelLastIndex();
    }

    void TearDown() override {
        manager.reset();
        using zuva::ZuvaSDKManager;
        ZuvaSDKManager::connectManager = nullptr;
        ZuvaSDKManager::secretConnectManager = nullptr;
        ZuvaSDKManager::secretUserManagerListener = nullptr;
        ZuvaSDKManager::secretChatManagerListener = nullptr;
        ZuvaSDKManager::secretRpcManagerListener = nullptr;
        ZuvaSDKManager::secretStatusManagerListener = nullptr;
        ZuvaSDKManager::secretStreamManagerListener = nullptr;
        ZuvaSDKManager::secretPkgManagerListener = nullptr;
        ZuvaSDKManager::logManager = nullptr;
    }

    // Call this before receive(), reportStatus(), pingSent() or drain(), all of which need the
    // observer. On a second call the new manager is built before the old one is destroyed, so a
    // test that must not have both alive resets manager first.
    zuva::SignalManager& make(const zuva::SignalManager::Timings& timings = fastTimings()) {
        manager = std::make_unique<zuva::SignalManager>(timings, &events);
        // Built on a raw pointer to this manager, so the two are made as a pair. After
        // manager.reset(), nothing may be received until the next make().
        observer = std::make_unique<zuva::RtcSignalObserveImpl>(manager.get());
        return *manager;
    }

    // Plays the transport thread: one received frame.
    void receive(char type, const std::string& body) {
        // A local, writable buffer whose bytes are gone when receive() returns, so the callback
        // cannot leave the worker a pointer into it.
        std::string frame = frameOf(type, body);
        observer->SignalMsgCallBack(&frame[0], static_cast<int>(frame.size()), 0);
    }
    // Takes finished bytes instead of a type and body, for frames that frameOf() would not build.
    void receiveRaw(std::string frame) { observer->SignalMsgCallBack(&frame[0], static_cast<int>(frame.size()), 0); }
    void reportStatus(int statusCode, const std::string& ip = "127.0.0.1", int port = 9000) {
        observer->SignalStatusCallBack(statusCode, ip, port);
    }
    void pingSent(int result = 0) {
        std::string ping = frameOf(zuva::C2S_PING, "");
        // The id marks the frame as a ping. A result of 0 means it was sent; a failed one, such as
        // -1, arms no ping check.
        observer->SentMsgCallBack(kPingMsgId, result, &ping[0], static_cast<int>(ping.size()));
    }
    // Queues a copy of a frame as the room managers do.
    static int sendFrame(zuva::SignalManager& m, std::string frame) {
        return m.SendMsg(&frame[0], static_cast<int>(frame.size()), 1, m.getMsgId());
    }
    // Waits until everything handed to the dispatch worker so far has been handled.
    void drain() {
        const std::string marker = "drain-" + std::to_string(++drains);
        // The body field is itself JSON text, hence the double escaping. A package push also
        // leaves the last index alone, so draining does not disturb the index tests.
        receive(zuva::S2C_PKG, "{\"body\":\"{\\\"message\\\":\\\"" + marker + "\\\"}\"}");
        // On a time-out this fails the test but leaves only drain(); the caller runs on.
        ASSERT_TRUE(zvtest::waitFor([&] {
            for (const auto& c : calls.calls()) {
                if (c.name == "onSecretPkgReceive" && c.detail == marker) return true;
            }
            return false;
        }));
    }
    // Calls other than the drain markers.
    std::vector<Call> realCalls() {
        std::vector<Call> out;
        for (const auto& c : calls.calls()) {
            // rfind() from position 0 matches only at the start, which makes it a prefix test. A
            // test's own package message must therefore not begin with "drain-", or it would be
            // left out here.
            if (!(c.name == "onSecretPkgReceive" && c.detail.rfind("drain-", 0) == 0)) out.push_back(c);
        }
        return out;
    }
    std::vector<std::string> realCallNames() {
        std::vector<std::string> out;
        for (const auto& c : realCalls()) out.push_back(c.name);
        return out;
    }

    CallLog calls;
    FakeConnectManager connect{calls};
    FakeUserManager user{calls};
    FakeChatManager chat{calls};
    FakeRpcManager rpc{calls};
    FakeStatusManager status{calls};
    FakeStreamManager stream{calls};
    FakePkgManager pkg{calls};
    LogLines logs;
    zuva::LogManagerBase logManager;
    EventRecorder events;
    std::unique_ptr<zuva::SignalManager> manager;
    std::unique_ptr<zuva::RtcSignalObserveImpl> observer;
    int drains = 0;
};

}  // namespace zvtest
