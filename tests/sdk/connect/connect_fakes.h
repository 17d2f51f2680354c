#pragma once

#include <list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Sdk/signal/signalmanager.h"
#include "connect_test_support.h"
#include "Sdk/v3/manager/connectlistener.h"
#include "Sdk/v3/manager/logmanagerbase.h"
#include "Sdk/v3/manager/receiptlistener.h"
#include "Sdk/v3/manager/secret/secretrpcmanagerlistener.h"
#include "Sdk/v3/manager/secret/secretstreammanagerlistener.h"
#include "Sdk/v3/manager/secret/secretusermanagerlistener.h"
#include "Sdk/v3/manager/usermanagerlistener.h"

namespace zvtest {

// The order in which the managers around the connect manager were called, as "who.what" names.
class CallLog {
public:
    void add(const std::string& call) {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(call);
    }
    std::vector<std::string> all() const {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }
    int count(const std::string& call) const {
        int n = 0;
        for (const std::string& c : all()) n += c == call ? 1 : 0;
        return n;
    }

private:
    mutable std::mutex mutex;
    std::vector<std::string> calls;
};

// The user manager as the connect manager sees it.
class FakeUserManager : public zuva::UserManagerListener, public zuva::SecretUserManagerListener {
public:
    explicit FakeUserManager(CallLog& log) : log(log) {}
    bool logined = false;

    std::list<zuva::User> getUserArr() const override { return {}; }
    zuva::User getSelfUser() const override { return zuva::User(); }
    zuva::User getUser(const std::string&) const override { return zuva::User(); }
    bool isExistUser(const std::string&) const override { return false; }
    void getNetUser(const std::string&) override {}
    void getUsers(zuva::ReceiptListener*) override {}
    bool isLogin() override { return logined; }
    bool isLogined() override { return logined; }
    bool isLogining() override { return false; }
    void reLogin() override { log.add("user.reLogin"); }
    void login(const std::string&, const std::string&) override {}
    void login(const std::string&, const std::string&, zuva::ReceiptListener*) override {}
    void logout() override {}
    void logout(zuva::ReceiptListener*) override {}
    void update(const std::string&, zuva::ReceiptListener*) override {}
    void update(const std::string&, const std::string&, zuva::ReceiptListener*) override {}
    void onLoginConnect() override { log.add("user.onLoginConnect"); }
    void disConnect() override { log.add("user.disConnect"); }

    void onSecretUserIn(const zuva::UserInBean&) override {}
    void onSecretUserOut(const zuva::UserOutBean&) override {}
    void onSecretUserChanged(const zuva::UserUpdateBean&) override {}
    void onSecretUserNumChanged(const zuva::NumBean&) override {}
    void onSecretUserDisconnect(const zuva::UserDisconnectBean&) override {}
    void onSecretSelfDisconnect() override { log.add("user.onSecretSelfDisconnect"); }
    void onSecretSelfConnect() override { log.add("user.onSecretSelfConnect"); }
    void onReconnect() override { log.add("user.onReconnect"); }

private:
    CallLog& log;
};

class FakeStreamManager : public zuva::SecretStreamManagerListener {
public:
    explicit FakeStreamManager(CallLog& log) : log(log) {}
    void onSecretStreamCreate(const zuva::StreamBean&) override {}
    void onSecretStreamDestory(const zuva::StreamBean&) override {}
    void onSecretStreamChanged(const zuva::Stream&) override {}
    void onSecretStreamList(const std::list<zuva::StreamBean>&) override {}
    void onClearStream() override {}
    void onReconnect() override { log.add("stream.onReconnect"); }

private:
    CallLog& log;
};

class FakeRpcManager : public zuva::SecretRpcManagerListener {
public:
    explicit FakeRpcManager(CallLog& log) : log(log) {}
    void onSecretRpcReceive(const zuva::RpcReceiveBean&) override {}
    void onReconnect() override { log.add("rpc.onReconnect"); }

private:
    CallLog& log;
};

class RecordingConnectListener : public zuva::ConnectListener {
public:
    void onSessionConnected() override { add("connected"); }
    void onSessionFailed() override { add("failed"); }
    void onSessionOff() override { add("off"); }
    void onSessionPackageLost() override { add("lost"); }
    void onServerArrChanged() override { add("changed"); }
    void onServerArrFinshed(int count) override { add("finished:" + std::to_string(count)); }
    int count(const std::string& event) const {
        std::lock_guard<std::mutex> lock(mutex);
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

class RecordingReceipt : public zuva::ReceiptListener {
public:
    void onSuccess() override { ++successes; }
    void onError() override { ++errors; }
    std::atomic<int> successes{0};
    std::atomic<int> errors{0};
};

// Numbered events, as the event log would get them.
class RecordingEvents : public zuva::SignalEventSink {
public:
    struct Event {
        uint32_t code;
        bool error;
        std::string msg;
    };
    void logInfo(uint32_t code, const std::string& msg, bool) override { add({code, false, msg}); }
    void logError(uint32_t code, const std::string& msg) override { add({code, true, msg}); }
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

// Every SDK log line.
class LogLines : public zuva::LogListener {
public:
    void onLogRecv(const zuva::Log& log) override {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(log.getLog());
    }
    bool contains(const std::string& text) const { return count(text) > 0; }
    // For lines written by worker threads after the outcome the test waited for.
    bool waitContains(const std::string& text) const {
        return zvtest::waitUntil([&] { return contains(text); });
    }
    int count(const std::string& text) const {
        std::lock_guard<std::mutex> lock(mutex);
        int n = 0;
        for (const std::string& line : lines) n += line.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
    std::vector<std::string> matching(const std::string& text) const {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> found;
        for (const std::string& line : lines) {
            if (line.find(text) != std::string::npos) found.push_back(line);
        }
        return found;
    }

private:
    mutable std::mutex mutex;
    std::vector<std::string> lines;
};

class TestLogManager : public zuva::LogManagerBase {};

}  // namespace zvtest
