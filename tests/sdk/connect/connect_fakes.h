#pragma once

#include <list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Sdk/signal/signalmanager.h"
#include "Sdk/v3/manager/connectlistener.h"
#include "Sdk/v3/manager/logmanagerbase.h"
#include "Sdk/v3/manager/receiptlistener.h"
#include "Sdk/v3/manager/secret/secretrpcmanagerlistener.h"
#include "Sdk/v3/manager/secret/secretstreammanagerlistener.h"
#include "Sdk/v3/manager/secret/secretusermanagerlistener.h"
#include "Sdk/v3/manager/usermanagerlistener.h"
#include "connect_test_support.h"
#include "journal.h"
#include "recorders.h"
#include "roomfakes.h"

namespace zvtest {

// The user manager as the connect manager sees it, out of the room until the test sets `joined`.
// Its calls from the connect manager go to a journal as "user.<call>", in the order they came.
class FakeUserManager : public FakeUsers, public zuva::SecretUserManagerListener {
public:
    // The journal is held by reference and must outlive this object. `joined` is inherited, so it
    // can be set in the body but not in the initializer list.
    explicit FakeUserManager(Journal& log) : log(log) { joined = false; }

    void reLogin() override { log.add("user.reLogin"); }
    void onLoginConnect() override { log.add("user.onLoginConnect"); }
    void disConnect() override { log.add("user.disConnect"); }

    // The room callbacks must be overridden but leave no journal entry, so a test that compares
    // the order of calls sees only session steps.
    void onSecretUserIn(const zuva::UserInBean&) override {}
    void onSecretUserOut(const zuva::UserOutBean&) override {}
    void onSecretUserChanged(const zuva::UserUpdateBean&) override {}
    void onSecretUserNumChanged(const zuva::NumBean&) override {}
    void onSecretUserDisconnect(const zuva::UserDisconnectBean&) override {}
    void onSecretSelfDisconnect() override { log.add("user.onSecretSelfDisconnect"); }
    void onSecretSelfConnect() override { log.add("user.onSecretSelfConnect"); }
    // The three managers use the same call name after their prefix, so a test can pick out
    // "onReconnect" entries and compare their order across managers.
    void onReconnect() override { log.add("user.onReconnect"); }

private:
    Journal& log;
};

// Journals the restart alone; the stream callbacks do nothing, as the connect tests publish no
// streams.
class FakeStreamManager : public zuva::SecretStreamManagerListener {
public:
    explicit FakeStreamManager(Journal& log) : log(log) {}
    void onSecretStreamCreate(const zuva::StreamBean&) override {}
    void onSecretStreamDestory(const zuva::StreamBean&) override {}
    void onSecretStreamChanged(const zuva::Stream&) override {}
    void onSecretStreamList(const std::list<zuva::StreamBean>&) override {}
    void onClearStream() override {}
    void onReconnect() override { log.add("stream.onReconnect"); }

private:
    Journal& log;
};

// Counterpart of FakeStreamManager for rpc: the restart is journalled and received calls are
// dropped.
class FakeRpcManager : public zuva::SecretRpcManagerListener {
public:
    explicit FakeRpcManager(Journal& log) : log(log) {}
    void onSecretRpcReceive(const zuva::RpcReceiveBean&) override {}
    void onReconnect() override { log.add("rpc.onReconnect"); }

private:
    Journal& log;
};

// Turns each callback into a short name and counts it. The counts are not reset, so a test that
// logs in twice waits for "connected" to reach 2.
class RecordingConnectListener : public zuva::ConnectListener {
public:
    void onSessionConnected() override { add("connected"); }
    void onSessionFailed() override { add("failed"); }
    void onSessionOff() override { add("off"); }
    void onSessionPackageLost() override { add("lost"); }
    void onServerArrChanged() override { add("changed"); }
    // The number becomes part of the name: a call with 1 is counted under "finished:1", apart from
    // other sizes.
    void onServerArrFinshed(int count) override { add("finished:" + std::to_string(count)); }
    int count(const std::string& event) const {
        std::lock_guard<std::mutex> lock(mutex);
        // A lookup with find instead of operator[], which would insert an entry and does not
        // compile in a const method. A name not seen yet counts as 0.
        auto it = counts.find(event);
        return it == counts.end() ? 0 : it->second;
    }

private:
    void add(const std::string& event) {
        std::lock_guard<std::mutex> lock(mutex);
        ++counts[event];
    }
    mutable std::mutex mutex;
    std::map<std::string, int> counts;
};

// Numbered events, as the event log would get them.
class RecordingEvents : public zuva::SignalEventSink {
public:
    struct Event {
        uint32_t code;
        bool error;
        std::string msg;
    };
    // The last argument is dropped; the error flag comes from which of the two methods was called.
    void logInfo(uint32_t code, const std::string& msg, bool) override { add({code, false, msg}); }
    void logError(uint32_t code, const std::string& msg) override { add({code, true, msg}); }
    // Returns a copy in order of arrival, so the caller can go through it without the lock while
    // new events come in.
    std::vector<Event> of(uint32_t code) const {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<Event> found;
        for (const Event& e : events) {
            if (e.code == code) found.push_back(e);
        }
        return found;
    }

private:
    void add(const Event& e) {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(e);
    }
    mutable std::mutex mutex;
    std::vector<Event> events;
};

// Adds nothing to the base; it gives the tests an instance to which they can attach a log capture.
class TestLogManager : public zuva::LogManagerBase {};

}  // namespace zvtest
