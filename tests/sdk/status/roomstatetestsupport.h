/*
 * Runs real HTTP traffic inside the test process and keeps what was sent, told and logged, so that
 * a test can ask about it afterwards. The fixture's SetUp points the SDK's process-wide objects at
 * its own members, and TearDown clears them again. In between, requests reach a server thread, and
 * results come back through receipts, listeners and log lines. Those calls may come from different
 * threads, so the recorders guard their lists with a mutex and hand out copies. Tests poll these
 * copies through waitFor() rather than being signalled.
 */
#pragma once

// Test stand-ins around the room-state and stream managers: the room HTTP service on 127.0.0.1
// (which also takes the event log's uploads), a user manager and a connect manager whose state the
// test sets, and recording receipts, listeners and log lines.

#include <gtest/gtest.h>
#include <httplib.h>
#include <json/json.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Sdk/utils/jsonutil.h"
#include "Sdk/utils/responseutils.h"
#include "Sdk/utils/url.h"
#include "Sdk/utils/zuvalog.h"
#include "Sdk/v3/entity/log.h"
#include "Sdk/v3/manager/connectmanagerlistener.h"
#include "Sdk/v3/manager/logmanagerbase.h"
#include "Sdk/v3/manager/secret/netmanager.h"
#include "Sdk/v3/manager/usermanagerlistener.h"
#include "Sdk/v3/manager/zuvasdkmanager.h"

namespace roomstate {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Distinctive enough that finding this text in a log line or an upload means the token itself was
// written there.
constexpr const char* kToken = "tok-secret-51c2";
constexpr const char* kSelfSession = "s-self";

// Polls condition every 5 ms until it holds or the time is up.
inline bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5000ms) {
    // Measured on the steady clock, so a change of the system time neither shortens nor stretches
    // the wait.
    const auto deadline = Clock::now() + limit;
    while (!condition()) {
        // The condition is asked once more after the deadline, so a change during the last sleep
        // still counts. With a limit of 0 it is asked at most twice and nothing sleeps.
        if (Clock::now() >= deadline) return condition();
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

inline Json::Value parseJson(const std::string& text) {
    Json::Value value;
    // The result of the parse is not passed on, so a caller has to check the type of the value
    // before reading it, as events() does with isArray().
    zuva::json::parse(text, value);
    return value;
}

// Whole milliseconds, cut towards zero: 1.9 ms gives 1. The result is negative when to lies before
// from.
inline long long msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

// A port on 127.0.0.1 where nothing listens: connections to it are refused at once.
inline int deadPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port; getsockname() below then tells which one it was.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    // Stays the answer if bind() or getsockname() fails.
    int port = 1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);  // bound but never listening: the port stays free and refuses connections
    return port;
}

// The room HTTP service. Every POST is kept; the reply comes from the handler set for its path
// (default {"errorcode":0}). Event-log uploads go to pushUrl() and are kept apart.
class RoomService {
public:
    // raw keeps the exact text for comparisons that include key order and escaping, while body is
    // the same text parsed. The time is taken on arrival, before a reply is made.
    struct Call {
        std::string path;  // without the leading slash, e.g. "room/status/add.do"
        std::string raw;
        Json::Value body;
        Clock::time_point at;
    };
    struct Reply {
        int status = 200;
        std::string body = R"({"errorcode":0})";
    };
    using Handler = std::function<Reply(const Call&)>;

    RoomService() {
        // Group 1 is the path without its slash, so a request for "/room/status/add.do" is filed
        // under "room/status/add.do", the form that on() and callsTo() expect.
        server.Post(R"(/(.*))", [this](const httplib::Request& request, httplib::Response& response) {
            Call call;
            call.path = request.matches[1];
            call.raw = request.body;
            call.body = parseJson(request.body);
            call.at = Clock::now();
            // Uploads leave here, before the call list and the handlers are touched, so log
            // traffic does not shift callCount().
            if (call.path == kPushPath) {
                std::lock_guard<std::mutex> lock(mutex);
                uploads.push_back(request.body);
                response.set_content(R"({"code":0})", "application/json");
                return;
            }
            Handler handler;
            {
                std::lock_guard<std::mutex> lock(mutex);
                // Recorded before the handler runs, so waitCalls() can return while the reply is
                // still being made.
                calls.push_back(call);
                const auto found = handlers.find(call.path);
                if (found != handlers.end()) handler = found->second;
            }
            // The handler was copied out and runs without the mutex. It may therefore call on() or
            // callsTo() itself, which would deadlock under the lock, and a slow handler does not
            // hold up the readers.
            const Reply reply = handler ? handler(call) : Reply();
            response.status = reply.status;
            response.set_content(reply.body, "application/json");
        });
        // Binding comes before the thread starts, so the port is known by the time the constructor
        // returns.
        port_ = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        // Holds the constructor back until the server reports that it is running, so a test can
        // send at once.
        waitFor([this] { return server.is_running(); });
    }
    ~RoomService() {
        // stop() makes listen_after_bind() return, which lets join() finish. The join must come
        // before the members go, because the request callback uses the mutex and the lists.
        server.stop();
        thread.join();
    }

    int port() const { return port_; }
    std::string pushUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/" + kPushPath; }

    // Replaces an earlier handler for the same path. A request that has already copied the old one
    // still finishes with it.
    void on(const std::string& path, Handler handler) {
        std::lock_guard<std::mutex> lock(mutex);
        handlers[path] = std::move(handler);
    }
    void reply(const std::string& path, const std::string& body, int status = 200) {
        // Body and status are captured by value, so the same reply can be given again and again
        // until the path gets another handler.
        on(path, [body, status](const Call&) { return Reply{status, body}; });
    }

    std::vector<Call> callsTo(const std::string& path) const {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<Call> found;
        for (const Call& call : calls) {
            if (call.path == path) found.push_back(call);
        }
        return found;
    }
    size_t countOf(const std::string& path) const { return callsTo(path).size(); }
    size_t callCount() const {
        std::lock_guard<std::mutex> lock(mutex);
        return calls.size();
    }
    // Holds from n calls upwards, so it cannot show that no further call follows. For that, pause
    // and then compare countOf().
    bool waitCalls(const std::string& path, size_t n, std::chrono::milliseconds limit = 5000ms) const {
        return waitFor([&] { return countOf(path) >= n; }, limit);
    }

    // Event-log records uploaded with the given code.
    std::vector<Json::Value> events(uint32_t code) const {
        std::vector<std::string> bodies;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Copied under the lock and parsed outside it, so the server thread can go on storing
            // uploads meanwhile.
            bodies = uploads;
        }
        std::vector<Json::Value> found;
        for (const std::string& body : bodies) {
            const Json::Value records = parseJson(body);
            if (!records.isArray()) continue;
            for (const Json::Value& record : records) {
                // The order of the checks matters: the type is looked up on objects and converted
                // once it is known to be integral. An upload of three records, two of them with
                // this code, adds two entries.
                if (record.isObject() && record["type"].isIntegral() && record["type"].asUInt() == code) {
                    found.push_back(record);
                }
            }
        }
        return found;
    }
    bool waitEvents(uint32_t code, size_t n, std::chrono::milliseconds limit = 5000ms) const {
        return waitFor([&] { return events(code).size() >= n; }, limit);
    }
    // The raw bodies joined together, for checking that some text was not uploaded in whatever
    // record it might have been.
    std::string allUploads() const {
        std::lock_guard<std::mutex> lock(mutex);
        std::string all;
        for (const std::string& body : uploads) all += body;
        return all;
    }

private:
    static constexpr const char* kPushPath = "v1/clientproducer/pushdata";

    httplib::Server server;
    std::thread thread;
    int port_ = -1;
    // Guards calls, uploads and handlers. port_ needs no lock, as it is set in the constructor and
    // just read afterwards.
    mutable std::mutex mutex;
    std::vector<Call> calls;
    std::vector<std::string> uploads;
    std::map<std::string, Handler> handlers;
};

// A connect manager with a fixed session that records its checkHttp calls.
class FakeConnect : public zuva::ConnectManagerListener {
public:
    bool isConnect() override { return true; }
    bool isConnecting() override { return false; }
    void connect(const std::string&, const std::string&, zuva::ReceiptListener*) override {}
    void disconnect() override {}
    void reconnectTcp() override {}
    bool checkHttp(const std::string& reply, const std::string& sessionValue) override {
        std::lock_guard<std::mutex> lock(mutex);
        checks.emplace_back(reply, sessionValue);
        // True just when getCode() finds 5 in the reply. The call is recorded either way, so a
        // test can count the replies handed on and look at the session value that came with them.
        return zuva::ResponseUtils::getCode(reply) == 5;
    }
    void reconnectSignalTcp() override {}
    void reGetServer() override {}
    void setNetworkIsConnect(bool) override {}
    bool networkIsConnected() override { return true; }
    zuva::Session getSession() override {
        // Id and token are read under one lock, so a setSession() on another thread cannot produce
        // a new id with an old token.
        std::lock_guard<std::mutex> lock(mutex);
        zuva::Session session;
        session.setSession_id(sessionId);
        session.setSession_token(token);
        return session;
    }
    std::list<std::string> getServerArr() const override { return {}; }
    void setServer(std::string) override {}

    void setSession(const std::string& id, const std::string& newToken) {
        std::lock_guard<std::mutex> lock(mutex);
        sessionId = id;
        token = newToken;
    }
    std::vector<std::pair<std::string, std::string>> checkHttpCalls() const {
        std::lock_guard<std::mutex> lock(mutex);
        return checks;
    }

private:
    mutable std::mutex mutex;
    std::string sessionId = kSelfSession;
    std::string token = kToken;
    std::vector<std::pair<std::string, std::string>> checks;
};

// A user manager whose membership the test sets. getNetUser is only recorded; the test answers
// it with answer(), as the real one does after its lookup.
class FakeUsers : public zuva::UserManagerListener {
public:
    // Atomic because a test may flip it while another thread asks. isLogin() and isLogined() both
    // follow it.
    std::atomic<bool> joined{true};

    std::list<zuva::User> getUserArr() const override {
        std::lock_guard<std::mutex> lock(mutex);
        std::list<zuva::User> all;
        // The list is ordered by session id, as the map is, and not by the order in which members
        // were added.
        for (const auto& entry : members) all.push_back(entry.second);
        return all;
    }
    zuva::User getSelfUser() const override { return zuva::User(); }
    zuva::User getUser(const std::string& sessionId) const override {
        std::lock_guard<std::mutex> lock(mutex);
        const auto found = members.find(sessionId);
        // An unknown session gives a default-made User; isExistUser() is the way to tell it from a
        // member.
        return found == members.end() ? zuva::User() : found->second;
    }
    bool isExistUser(const std::string& sessionId) const override {
        std::lock_guard<std::mutex> lock(mutex);
        return members.count(sessionId) > 0;
    }
    void getNetUser(const std::string& sessionId) override {
        std::lock_guard<std::mutex> lock(mutex);
        lookups.push_back(sessionId);
    }
    void getUsers(zuva::ReceiptListener*) override {}
    bool isLogin() override { return joined; }
    bool isLogined() override { return joined; }
    bool isLogining() override { return false; }
    void reLogin() override {}
    void login(const std::string&, const std::string&) override {}
    void login(const std::string&, const std::string&, zuva::ReceiptListener*) override {}
    void logout() override {}
    void logout(zuva::ReceiptListener*) override {}
    void update(const std::string&, zuva::ReceiptListener*) override {}
    void update(const std::string&, const std::string&, zuva::ReceiptListener*) override {}
    void addGetListener(zuva::GetUserListener* listener) override {
        std::lock_guard<std::mutex> lock(mutex);
        getListeners.push_back(listener);
    }
    void removeGetListener(zuva::GetUserListener* listener) override {
        std::lock_guard<std::mutex> lock(mutex);
        // Takes out every registration of this pointer, since addGetListener() does not filter
        // duplicates.
        getListeners.erase(std::remove(getListeners.begin(), getListeners.end(), listener), getListeners.end());
    }

    // The silent counterpart of answer(): the member is known but no listener is told. A second
    // user with the same session id replaces the first.
    void addMember(const zuva::User& user) {
        std::lock_guard<std::mutex> lock(mutex);
        members[user.getSession_id()] = user;
    }
    // The lookup's answer: the member is known from now on and every GetUserListener is told.
    void answer(const zuva::User& user) {
        std::vector<zuva::GetUserListener*> listeners;
        {
            std::lock_guard<std::mutex> lock(mutex);
            members[user.getSession_id()] = user;
            listeners = getListeners;
        }
        // Told from a copy and without the mutex, so a listener may call getUser() or
        // removeGetListener() from its callback. A listener removed after the copy was made is
        // still called and must live until answer() returns.
        for (zuva::GetUserListener* listener : listeners) listener->onGetUser(user);
    }
    std::vector<std::string> lookupCalls() const {
        std::lock_guard<std::mutex> lock(mutex);
        return lookups;
    }
    size_t getListenerCount() const {
        std::lock_guard<std::mutex> lock(mutex);
        return getListeners.size();
    }

private:
    mutable std::mutex mutex;
    std::map<std::string, zuva::User> members;
    std::vector<std::string> lookups;
    std::vector<zuva::GetUserListener*> getListeners;
};

// The outcomes of requests: every call is counted, texts and threads are kept.
class RecordingReceipt : public zuva::ReceiptListener {
public:
    void onSuccess() override { record("success", ""); }
    void onSuccess(const std::string& text) override { record("success", text); }
    void onError() override { record("error", ""); }
    void onError(const std::string& text) override { record("error", text); }

    int outcomes() const {
        std::lock_guard<std::mutex> lock(mutex);
        return static_cast<int>(kinds.size());
    }
    int count(const std::string& kind) const {
        std::lock_guard<std::mutex> lock(mutex);
        return static_cast<int>(std::count(kinds.begin(), kinds.end(), kind));
    }
    int successes() const { return count("success"); }
    int errors() const { return count("error"); }
    std::string lastText() const {
        std::lock_guard<std::mutex> lock(mutex);
        // Empty both before the first outcome and when the last one carried no text; outcomes()
        // tells the two apart.
        return texts.empty() ? std::string() : texts.back();
    }
    std::thread::id lastThread() const {
        std::lock_guard<std::mutex> lock(mutex);
        // Before the first outcome this is the id of no thread, so it does not equal the id of a
        // running one.
        return threads.empty() ? std::thread::id() : threads.back();
    }
    bool waitOutcomes(int n, std::chrono::milliseconds limit = 5000ms) const {
        return waitFor([&] { return outcomes() >= n; }, limit);
    }

private:
    // The three lists grow together under one lock, so the same index describes the same outcome
    // in each of them.
    void record(const char* kind, const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex);
        kinds.push_back(kind);
        texts.push_back(text);
        threads.push_back(std::this_thread::get_id());
    }

    mutable std::mutex mutex;
    std::vector<std::string> kinds;
    std::vector<std::string> texts;
    std::vector<std::thread::id> threads;
};

// Every SDK log line with the time it was written.
class LogCapture : public zuva::LogListener {
public:
    void onLogRecv(const zuva::Log& log) override {
        std::lock_guard<std::mutex> lock(mutex);
        // The time is taken under the lock, so the order of the lines agrees with their times.
        lines.emplace_back(Clock::now(), log.getLog());
    }
    // Times of the lines that contain text, in order.
    std::vector<Clock::time_point> timesOf(const std::string& text) const {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<Clock::time_point> found;
        for (const auto& line : lines) {
            if (line.second.find(text) != std::string::npos) found.push_back(line.first);
        }
        return found;
    }
    bool contains(const std::string& text) const { return !timesOf(text).empty(); }
    std::string all() const {
        std::lock_guard<std::mutex> lock(mutex);
        std::string text;
        // Lines are joined without a separator and without their times; use timesOf() when the
        // single line matters.
        for (const auto& line : lines) text += line.second;
        return text;
    }

private:
    mutable std::mutex mutex;
    std::vector<std::pair<Clock::time_point, std::string>> lines;
};

// The holder filled with the stand-ins: the room service is the selected HTTP server (through
// the process-wide server selection) and takes the event uploads. useDeadServer() points the room
// calls at a port where nothing listens, so every transfer fails; useLiveServer() undoes it.
class RoomStateFixture : public ::testing::Test {
protected:
    void SetUp() override {
        zuva::NetManager* net = zuva::NetManager::getInstance();
        net->setCurrentIpArr({"127.0.0.1"});
        net->setHttpIp("127.0.0.1");
        httpPort = service.port();
        // The source reads httpPort whenever it is asked, which is how a switch between the
        // servers takes effect. It holds this, so TearDown has to remove it before the fixture
        // goes.
        zuva::Url::getInstance()->setServerStateSource([this] {
            zuva::Url::ServerState state;
            state.httpIp = zuva::NetManager::getInstance()->getHttpIp();
            state.httpPort = httpPort.load();
            return state;
        });
        // Taken from the service and not from httpPort, so event uploads still arrive while
        // useDeadServer() is in force and failed room calls can be counted through them.
        zuva::ZuvaLog::getInstance()->setLogUrl(service.pushUrl());
        zuva::ZuvaLog::getInstance()->setIsTest(false);
        logManager.addListener(&logs);
        zuva::ZuvaSDKManager::logManager = &logManager;
        zuva::ZuvaSDKManager::connectManager = &connect;
        zuva::ZuvaSDKManager::userManager = &users;
    }

    // Leaves no pointer to this fixture's members in the process-wide objects, which outlive it. A
    // derived fixture destroys its manager before calling this.
    void TearDown() override {
        zuva::ZuvaLog::getInstance()->setIsTest(true);
        zuva::ZuvaSDKManager::logManager = nullptr;
        zuva::ZuvaSDKManager::connectManager = nullptr;
        zuva::ZuvaSDKManager::userManager = nullptr;
        zuva::Url::getInstance()->setServerStateSource(nullptr);
    }

    void useDeadServer() { httpPort = dead; }
    void useLiveServer() { httpPort = service.port(); }
    std::string baseUrl() const { return zuva::Url::getInstance()->sdkBaseUrl(); }

    // Declared first and so destroyed last: the server is still there while the other members go.
    RoomService service;
    // Chosen while the service already holds its own port, so the two differ.
    const int dead = deadPort();
    // Atomic because the test thread writes it while the server-state source may be read on
    // another thread.
    std::atomic<int> httpPort{0};
    FakeConnect connect;
    FakeUsers users;
    LogCapture logs;
    // Declared after logs, so it is destroyed before the listener registered with it.
    zuva::LogManagerBase logManager;
};

}  // namespace roomstate
