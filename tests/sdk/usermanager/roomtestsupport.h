/*
 * Lets a test run a room manager against in-process doubles and read back what it did.
 * RoomFixture's SetUp points the process-wide network, URL and log singletons at a local HTTP
 * server and puts pointers to its own fakes into the static slots of ZuvaSDKManager; TearDown
 * empties those slots, so they are valid only between the two. The fakes and the user listener
 * write short text entries into one shared Journal, which gives a single order across them, while
 * HTTP requests, receipts and log lines are kept by their own recorders. Events may arrive on
 * other threads, so recorders lock or use atomics, and tests poll with waitFor.
 */
#pragma once

// Test stand-ins around the room managers: the room HTTP service (which also takes the event
// log's uploads) on 127.0.0.1, a connect manager whose session and state the test sets, the other
// managers of the holder as recorders, and recording listeners and receipts.

#include <gtest/gtest.h>
#include <httplib.h>
#include <json/json.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Sdk/utils/jsonutil.h"
#include "Sdk/utils/responseutils.h"
#include "Sdk/utils/url.h"
#include "Sdk/utils/zuvalog.h"
#include "Sdk/v3/manager/chatmanagerlistener.h"
#include "Sdk/v3/manager/connectmanagerlistener.h"
#include "Sdk/v3/manager/logmanagerbase.h"
#include "Sdk/v3/manager/pkgmanagerlistener.h"
#include "Sdk/v3/manager/rpcmanagerlistener.h"
#include "Sdk/v3/manager/secret/netmanager.h"
#include "Sdk/v3/manager/secret/secretrpcmanagerlistener.h"
#include "Sdk/v3/manager/secret/secretstatusmanagerlistener.h"
#include "Sdk/v3/manager/secret/secretstreammanagerlistener.h"
#include "Sdk/v3/manager/streammanagerlistener.h"
#include "Sdk/v3/manager/userlistener.h"
#include "Sdk/v3/manager/zuvasdkmanager.h"

namespace roomtest {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Polls `condition` every 5 ms until it holds or the time is up.
inline bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5000ms) {
    // The deadline is fixed once on the steady clock, so neither slow conditions nor changes of
    // the wall clock extend the wait.
    const auto deadline = Clock::now() + limit;
    while (!condition()) {
        // One more look at the deadline catches a condition that came true after the loop's own
        // check. The condition therefore runs at least once even with a zero limit, and it must
        // tolerate being called many times.
        if (Clock::now() >= deadline) return condition();
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// The cast cuts towards zero: 1.9 ms gives 1, and the result is negative when `to` lies before
// `from`.
inline long long msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

// The outcome of the parse is not passed on, so callers that depend on a certain shape check the
// value themselves, as RoomService::events does with isArray.
inline Json::Value parseJson(const std::string& text) {
    Json::Value value;
    zuva::json::parse(text, value);
    return value;
}

// FakeConnect reports this token and the session id below until a test calls setSession.
constexpr const char* kToken = "tok-secret-7f3a";
constexpr const char* kSelfSession = "s-self";

// One entry per event, in the order they happened, across every recorder of a test.
class Journal {
public:
    // Runs on whichever thread the event came on; the lock is what turns events from several
    // threads into one order.
    void add(const std::string& entry) {
        std::lock_guard<std::mutex> lock(mutex);
        entries.push_back(entry);
    }
    // Hands out a copy, so callers can walk the entries without the lock while new ones are still
    // being added.
    std::vector<std::string> all() const {
        std::lock_guard<std::mutex> lock(mutex);
        return entries;
    }
    // Compares whole entries: counting "num:3" does not include "num:30". Use starting() to match
    // by prefix.
    size_t count(const std::string& entry) const {
        std::lock_guard<std::mutex> lock(mutex);
        return static_cast<size_t>(std::count(entries.begin(), entries.end(), entry));
    }
    // n is a total since the journal was created, not a number of new entries. To wait for the
    // next occurrence, take count() before the action and wait for that value plus one.
    bool waitCount(const std::string& entry, size_t n, std::chrono::milliseconds limit = 5000ms) const {
        return waitFor([&] { return count(entry) >= n; }, limit);
    }
    // The entries that start with the prefix, in order.
    std::vector<std::string> starting(const std::string& prefix) const {
        // Must not hold the mutex here, since all() takes it and it is not recursive.
        std::vector<std::string> found;
        for (const std::string& entry : all()) {
            // compare() clamps the length to the entry, so an entry shorter than the prefix simply
            // does not match; "num:" finds "num:3" but not "num".
            if (entry.compare(0, prefix.size(), prefix) == 0) found.push_back(entry);
        }
        return found;
    }

private:
    mutable std::mutex mutex;
    std::vector<std::string> entries;
};

// The room HTTP service on 127.0.0.1. Every POST is kept; the reply comes from the handler set for
// its path (default: {"errorcode":0}). Uploads of the event log go to pushUrl() and are kept apart.
class RoomService {
public:
    // One received POST. The body is kept both as sent and parsed, so a test can check the exact
    // text as well as single fields; `at` is taken before any handler runs, so a slow handler does
    // not shift it.
    struct Call {
        std::string path;  // without the leading slash, e.g. "room/user/add.do"
        std::string raw;
        Json::Value body;
        std::string host;
        Clock::time_point at;
    };
    // The defaults are also the answer for a path without a handler.
    struct Reply {
        int status = 200;
        std::string body = R"({"errorcode":0})";
    };
    using Handler = std::function<Reply(const Call&)>;

    // The route is registered and the port bound before the thread starts, so port_ is final
    // before any request can arrive and needs no lock.
    RoomService() {
        // The group leaves out the leading slash: a POST to /room/user/add.do is recorded and
        // looked up as "room/user/add.do". Paths given to on(), reply() and callsTo() must have
        // that form.
        server.Post(R"(/(.*))", [this](const httplib::Request& request, httplib::Response& response) {
            Call call;
            call.path = request.matches[1];
            call.raw = request.body;
            call.body = parseJson(request.body);
            call.host = request.get_header_value("Host");
            call.at = Clock::now();
            // Uploads return early: they never appear in callsTo(), and a handler set for this
            // path would not be reached.
            if (call.path == kPushPath) {
                std::lock_guard<std::mutex> lock(mutex);
                uploads.push_back(request.body);
                response.set_content(R"({"code":0})", "application/json");
                return;
            }
            // The handler is copied under the lock but run after it is released. A handler may
            // therefore block, or call on() or callsTo() on this service, without a deadlock and
            // without holding up other requests.
            Handler handler;
            {
                std::lock_guard<std::mutex> lock(mutex);
                // Recorded before the reply is produced, so a client that has its answer is
                // already counted, and waitCalls can see a request whose handler is still
                // blocking.
                calls.push_back(call);
                const auto found = handlers.find(call.path);
                if (found != handlers.end()) handler = found->second;
            }
            const Reply reply = handler ? handler(call) : Reply();
            response.status = reply.status;
            response.set_content(reply.body, "application/json");
        });
        port_ = server.bind_to_any_port("127.0.0.1");
        // listen_after_bind blocks until the server is stopped, hence a thread of its own.
        thread = std::thread([this] { server.listen_after_bind(); });
        // Holds the constructor until the accept loop runs, for at most waitFor's default limit,
        // so that tests can send requests straight away.
        waitFor([this] { return server.is_running(); });
    }
    ~RoomService() {
        // stop() has to come first: it ends the loop that join() waits for. The join in turn keeps
        // the thread from using members that are being destroyed.
        server.stop();
        thread.join();
    }

    int port() const { return port_; }
    std::string pushUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/" + kPushPath; }

    // Replaces an earlier handler for the same path. A request already under way finishes with the
    // handler it copied.
    void on(const std::string& path, Handler handler) {
        std::lock_guard<std::mutex> lock(mutex);
        handlers[path] = std::move(handler);
    }
    // Body and status are captured by value because the handler outlives this call. It answers
    // every later request to the path in the same way until it is replaced; a status other than
    // 200 plays an HTTP failure.
    void reply(const std::string& path, const std::string& body, int status = 200) {
        on(path, [body, status](const Call&) { return Reply{status, body}; });
    }

    // Copies in the order the requests were recorded; an unknown path gives an empty list.
    std::vector<Call> callsTo(const std::string& path) const {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<Call> found;
        for (const Call& call : calls) {
            if (call.path == path) found.push_back(call);
        }
        return found;
    }
    size_t countOf(const std::string& path) const { return callsTo(path).size(); }
    // Like Journal::waitCount, n is the total since the service was created, and more calls than n
    // also satisfy it.
    bool waitCalls(const std::string& path, size_t n, std::chrono::milliseconds limit = 5000ms) const {
        return waitFor([&] { return countOf(path) >= n; }, limit);
    }

    // Event-log records uploaded with the given code.
    std::vector<Json::Value> events(uint32_t code) const {
        std::vector<std::string> bodies;
        {
            // Only the copy is made under the lock; parsing happens outside it, so incoming
            // requests are not held up.
            std::lock_guard<std::mutex> lock(mutex);
            bodies = uploads;
        }
        std::vector<Json::Value> found;
        for (const std::string& body : bodies) {
            const Json::Value records = parseJson(body);
            // An upload body is read as an array of records, and other bodies are skipped. For
            // example, [{"type":7},{"type":9}] adds one record for code 7.
            if (!records.isArray()) continue;
            for (const Json::Value& record : records) {
                // A record without a type reads as 0, so it would be found under code 0.
                if (record["type"].asUInt() == code) found.push_back(record);
            }
        }
        return found;
    }
    bool waitEvents(uint32_t code, size_t n, std::chrono::milliseconds limit = 5000ms) const {
        return waitFor([&] { return events(code).size() >= n; }, limit);
    }
    // The bodies are joined without a separator: good for searching for a text, not for parsing.
    std::string allUploads() const {
        std::lock_guard<std::mutex> lock(mutex);
        std::string all;
        for (const std::string& body : uploads) all += body;
        return all;
    }

private:
    // Has no leading slash because it is compared with the captured path; pushUrl() adds the
    // slash.
    static constexpr const char* kPushPath = "v1/clientproducer/pushdata";

    httplib::Server server;
    std::thread thread;
    int port_ = -1;
    // Guards calls, uploads and handlers, which server threads and the test both use.
    mutable std::mutex mutex;
    std::vector<Call> calls;
    std::vector<std::string> uploads;
    std::map<std::string, Handler> handlers;
};

// A connect manager whose session and connection state the test sets.
class FakeConnect : public zuva::ConnectManagerListener {
public:
    // Atomic because the test flips these while managers may read them from other threads.
    // Clearing `connected` also makes getSession() return an empty session.
    std::atomic<bool> connected{true};
    std::atomic<bool> connecting{false};
    std::atomic<bool> network{true};
    std::atomic<int> reconnectTcpCalls{0};
    std::atomic<int> reGetServerCalls{0};

    bool isConnect() override { return connected; }
    bool isConnecting() override { return connecting; }
    // Does nothing, and the receipt never gets an outcome; a test changes the state through the
    // flags instead.
    void connect(const std::string&, const std::string&, zuva::ReceiptListener*) override {}
    void disconnect() override {}
    void reconnectTcp() override { ++reconnectTcpCalls; }
    // Keeps every reply passed in, whatever the result, so a test can see which replies were
    // checked and with which session value. Only code 5 gives true.
    bool checkHttp(const std::string& reply, const std::string& sessionValue) override {
        std::lock_guard<std::mutex> lock(mutex);
        checks.emplace_back(reply, sessionValue);
        return zuva::ResponseUtils::getCode(reply) == 5;
    }
    void reconnectSignalTcp() override {}
    void reGetServer() override { ++reGetServerCalls; }
    void setNetworkIsConnect(bool up) override { network = up; }
    bool networkIsConnected() override { return network; }
    zuva::Session getSession() override {
        zuva::Session session;
        // Without a connection the caller gets a default-constructed Session, while the stored id
        // and token stay in place for when `connected` is set again.
        if (!connected) return session;
        std::lock_guard<std::mutex> lock(mutex);
        session.setSession_id(sessionId);
        session.setSession_token(token);
        return session;
    }
    std::list<std::string> getServerArr() const override { return {}; }
    void setServer(std::string) override {}

    // Id and token change under one lock, and getSession() reads both under the same lock, so a
    // reader never sees a new id with an old token.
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

// The remote-call, stream, room-state, chat and package managers as the user manager sees them:
// each call goes to the journal.
class FakeRpc : public zuva::RpcManagerListener, public zuva::SecretRpcManagerListener {
public:
    // Only clearRpc and onSnapshotReceive leave entries. The send methods do nothing and never
    // call their receipt, so a test must not wait for one.
    explicit FakeRpc(Journal& journal) : journal(journal) {}
    // Answers for the two getters below. They have no lock, so fill them before the manager can
    // ask.
    std::list<std::string> removeSnaps, addSnaps;

    std::list<zuva::Rpc> getRpcArr() const override { return {}; }
    void clearRpc() override { journal.add("clearRpc"); }
    void sendBroadcastRpc(const std::string&, long long, int) override {}
    void sendTcpBroadcastRpc(const std::string&, long long, int) override {}
    void sendBroadcastRpc(const std::string&, long long, int, zuva::ReceiptListener*) override {}
    void sendBroadcastRpc(const std::string&, const std::string&, long long, int, zuva::ReceiptListener*) override {}
    void sendTcpBroadcastRpc(const std::string&, long long, int, zuva::ReceiptListener*) override {}
    void removeSnapshot(const std::string&, zuva::ReceiptListener*) override {}
    void sendUnicastRpc(const std::string&, long long, int, const std::string&) override {}
    void sendTcpUnicastRpc(const std::string&, long long, int, const std::string&) override {}
    void sendUnicastRpc(const std::string&, long long, int, const std::string&, zuva::ReceiptListener*) override {}
    void sendUnicastSessionRpc(const std::string&, long long, int, const std::string&,
                               zuva::ReceiptListener*) override {}
    void sendTcpUnicastRpc(const std::string&, long long, int, const std::string&, zuva::ReceiptListener*) override {}
    std::list<std::string> getRemoveSnapList() override { return removeSnaps; }
    std::list<std::string> getAddSnapList() override { return addSnaps; }

    void onSecretRpcReceive(const zuva::RpcReceiveBean&) override {}
    void onSnapshotReceive(const std::map<std::string, zuva::Rpc>& snapshots) override {
        std::string keys;
        // A map is walked in key order, so the entry is sorted whatever the order of arrival: keys
        // b and a give "snapshots:a,b", and an empty map gives "snapshots:".
        for (const auto& entry : snapshots) keys += (keys.empty() ? "" : ",") + entry.first;
        journal.add("snapshots:" + keys);
    }
    void onReconnect() override {}

private:
    Journal& journal;
};

class FakeStream : public zuva::StreamManagerListener, public zuva::SecretStreamManagerListener {
public:
    explicit FakeStream(Journal& journal) : journal(journal) {}
    // One time per onSecretStreamCreate, in order, for checking the spacing between creations with
    // msBetween.
    std::vector<Clock::time_point> createTimes() const {
        std::lock_guard<std::mutex> lock(mutex);
        return creates;
    }

    void sendStream(const std::string&) override {}
    void sendStream(const std::string&, zuva::ReceiptListener*) override {}
    void stopStream(const std::string&) override {}
    void stopStream(const std::string&, zuva::ReceiptListener*) override {}
    void updateStream(const std::string&, zuva::ReceiptListener*) override {}
    void sendRtmp(const std::string&, zuva::ReceiptListener*) override {}
    void stopRtmp(const std::string&, zuva::ReceiptListener*) override {}
    void updateRtmp(const std::string&, zuva::ReceiptListener*) override {}
    std::list<zuva::Stream> getStreamArr() override { return {}; }
    void clearStreamArr() override { journal.add("clearStreamArr"); }
    void addStream(const zuva::Stream&) override {}
    void getMediaIs(const std::string&, int) override {}

    // The time is stored before the journal entry is added, so a test that has waited for the
    // entry finds the time in createTimes(). The inner block releases this lock before the journal
    // takes its own.
    void onSecretStreamCreate(const zuva::StreamBean& bean) override {
        {
            std::lock_guard<std::mutex> lock(mutex);
            creates.push_back(Clock::now());
        }
        journal.add("streamCreate:" + bean.status_id);
    }
    void onSecretStreamDestory(const zuva::StreamBean&) override {}
    void onSecretStreamChanged(const zuva::Stream&) override {}
    // Ids keep the order of the list, which makes the entry usable for order checks:
    // "streamList:a,b", or "streamList:" for an empty list.
    void onSecretStreamList(const std::list<zuva::StreamBean>& beans) override {
        std::string ids;
        for (const zuva::StreamBean& bean : beans) ids += (ids.empty() ? "" : ",") + bean.status_id;
        journal.add("streamList:" + ids);
    }
    void onClearStream() override { journal.add("clearStream"); }
    void onReconnect() override {}

private:
    Journal& journal;
    mutable std::mutex mutex;
    std::vector<Clock::time_point> creates;
};

// Records additions and clears only; a missing entry says nothing about deletes or changes.
class FakeStatus : public zuva::SecretStatusManagerListener {
public:
    explicit FakeStatus(Journal& journal) : journal(journal) {}
    void onSecretStatusAdd(const zuva::StatusAddBean& bean) override { journal.add("status:" + bean.status_id); }
    void onSecretStatusDelete(const zuva::StatusDeleteBean&) override {}
    void onSecretStatusChanged(const zuva::StatusUpdateBean&) override {}
    void onClearStatus() override { journal.add("clearStatus"); }

private:
    Journal& journal;
};

// Only clearChatArr leaves a trace; sends are dropped and their receipts stay without an outcome.
class FakeChat : public zuva::ChatManagerListener {
public:
    explicit FakeChat(Journal& journal) : journal(journal) {}
    std::list<zuva::Chat> getChatArr() override { return {}; }
    void clearChatArr() override { journal.add("clearChatArr"); }
    void sendBroadcastChat(const std::string&) override {}
    void sendBroadcastChat(const std::string&, zuva::ReceiptListener*) override {}
    void sendUnicastChat(const std::string&, const std::string&) override {}
    void sendUnicastChat(const std::string&, const std::string&, zuva::ReceiptListener*) override {}

private:
    Journal& journal;
};

// As with the chat fake, only clearing is recorded.
class FakePkg : public zuva::PkgManagerListener {
public:
    explicit FakePkg(Journal& journal) : journal(journal) {}
    void sendBroadcastPkg(const std::string&, long long, zuva::ReceiptListener*) override {}
    void sendTcpBroadcastPkg(const std::string&, long long, zuva::ReceiptListener*) override {}
    void sendUnicastPkg(const std::string&, long long, const std::string&, zuva::ReceiptListener*) override {}
    void sendTcpUnicastPkg(const std::string&, long long, const std::string&, zuva::ReceiptListener*) override {}
    void clear() override { journal.add("clearPkg"); }

private:
    Journal& journal;
};

// Every UserListener event goes to the journal ("userIn:<session>", "loginResult:true:", ...);
// member events also record the thread they came on.
class RecordingUserListener : public zuva::UserListener {
public:
    explicit RecordingUserListener(Journal& journal) : journal(journal) {}

    void onUserOut(const zuva::User& user) override { member("userOut:" + user.getSession_id()); }
    void onUserDisconnect(const zuva::User& user) override { member("userDisconnect:" + user.getSession_id()); }
    void onUserIn(const zuva::User& user) override { member("userIn:" + user.getSession_id()); }
    // Both session ids are written, so a change of session shows: "userChanged:s-1>s-2:Nick" for a
    // member who moved from s-1 to s-2.
    void onUserChanged(const zuva::User& previous, const zuva::User& current) override {
        member("userChanged:" + previous.getSession_id() + ">" + current.getSession_id() + ":" +
               current.userNickName());
    }
    void onUserNumChanged(const zuva::Num& num) override { journal.add("num:" + std::to_string(num.getValue())); }
    void onSelfDisconnect() override { journal.add("selfDisconnect"); }
    void onSelfConnect() override { journal.add("selfConnect"); }
    // The message is stored before the entry is added, so after waiting for the entry
    // lastLoginMessage() already has it. The entry holds just the outcome, such as
    // "loginResult:false", and that is the exact text to count.
    void onLoginResult(bool success, const std::string& message) override {
        {
            std::lock_guard<std::mutex> lock(mutex);
            lastMessage = message;
        }
        journal.add(std::string("loginResult:") + (success ? "true" : "false"));
    }
    void onLoginEnd() override { journal.add("loginEnd"); }
    void onLogin() override { journal.add("login"); }
    void onLogout() override { journal.add("logout"); }
    void onLeaveRoomResult(bool success) override {
        journal.add(std::string("leaveResult:") + (success ? "true" : "false"));
    }
    void onLoginConnect() override { journal.add("loginConnect"); }

    std::string lastLoginMessage() const {
        std::lock_guard<std::mutex> lock(mutex);
        return lastMessage;
    }
    // One id per member event, repeats included, so a test can check that all of them came on the
    // same thread.
    std::vector<std::thread::id> memberThreads() const {
        std::lock_guard<std::mutex> lock(mutex);
        return threads;
    }

private:
    // The thread id goes in first, so it is there once the entry can be seen. The two lists have
    // separate locks; if events came on several threads at once, their orders could differ.
    void member(const std::string& entry) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            threads.push_back(std::this_thread::get_id());
        }
        journal.add(entry);
    }

    Journal& journal;
    mutable std::mutex mutex;
    std::string lastMessage;
    std::vector<std::thread::id> threads;
};

// Counts the outcomes of one request; the texts of onError(text) are kept.
class CountingReceipt : public zuva::ReceiptListener {
public:
    std::atomic<int> successes{0};
    std::atomic<int> errors{0};

    void onSuccess() override { ++successes; }
    // Counts without a text, so errorTexts() can be shorter than `errors`.
    void onError() override { ++errors; }
    void onError(const std::string& text) override {
        {
            // The text is stored before the counter goes up: waitOutcome() watches the counter,
            // and a test it wakes may read errorTexts() at once.
            std::lock_guard<std::mutex> lock(mutex);
            texts.push_back(text);
        }
        ++errors;
    }
    // A value above 1 shows that one request was answered more than once.
    int outcomes() const { return successes + errors; }
    // Returns on success and error alike, so check `successes` or `errors` afterwards. The
    // counters are never reset: a receipt that already has an outcome makes this return at once.
    bool waitOutcome(std::chrono::milliseconds limit = 5000ms) const {
        return waitFor([this] { return outcomes() > 0; }, limit);
    }
    std::vector<std::string> errorTexts() const {
        std::lock_guard<std::mutex> lock(mutex);
        return texts;
    }

private:
    mutable std::mutex mutex;
    std::vector<std::string> texts;
};

// Every SDK log line, for checks on what reaches the logs.
class LogCapture : public zuva::LogListener {
public:
    void onLogRecv(const zuva::Log& log) override {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(log.getLog());
    }
    std::vector<std::string> all() const {
        std::lock_guard<std::mutex> lock(mutex);
        return lines;
    }
    // Searches line by line, so a text split over two log lines is not found.
    bool contains(const std::string& text) const {
        for (const std::string& line : all()) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }

private:
    mutable std::mutex mutex;
    std::vector<std::string> lines;
};

// The holder filled with the stand-ins; the room HTTP service is the selected HTTP server
// (through the process-wide server selection) and the event log uploads to it too.
class RoomFixture : public ::testing::Test {
protected:
    // A derived fixture calls this first and then installs its own managers, because the
    // assignments below overwrite what the slots hold.
    void SetUp() override {
        zuva::NetManager* net = zuva::NetManager::getInstance();
        net->setCurrentIpArr({"127.0.0.1"});
        net->setHttpIp("127.0.0.1");
        const int port = service.port();
        // The selection's HTTP address with the stand-in's port.
        zuva::Url::getInstance()->setServerStateSource([port] {
            zuva::Url::ServerState state;
            state.httpIp = zuva::NetManager::getInstance()->getHttpIp();
            state.httpPort = port;
            return state;
        });
        zuva::ZuvaLog::getInstance()->setLogUrl(service.pushUrl());
        zuva::ZuvaLog::getInstance()->setIsTest(false);

        // The capture is attached before the holder gets the log manager, so lines that go through
        // the holder are caught from the first one.
        logManager.addListener(&logs);
        zuva::ZuvaSDKManager::logManager = &logManager;
        zuva::ZuvaSDKManager::connectManager = &connect;
        // One object fills both slots because it implements both interfaces; calls through either
        // end up in the same journal.
        zuva::ZuvaSDKManager::rpcManager = &rpc;
        zuva::ZuvaSDKManager::secretRpcManagerListener = &rpc;
        zuva::ZuvaSDKManager::streamManager = &stream;
        zuva::ZuvaSDKManager::secretStreamManagerListener = &stream;
        zuva::ZuvaSDKManager::secretStatusManagerListener = &status;
        zuva::ZuvaSDKManager::chatManager = &chat;
        zuva::ZuvaSDKManager::pkgManager = &pkg;
    }

    // Runs before the members are destroyed, so no slot is left pointing at a dead fake. A derived
    // fixture should end its own managers before calling this, while the fakes they use are still
    // in place.
    void TearDown() override {
        zuva::ZuvaLog::getInstance()->setIsTest(true);
        zuva::ZuvaSDKManager::logManager = nullptr;
        zuva::ZuvaSDKManager::connectManager = nullptr;
        zuva::ZuvaSDKManager::rpcManager = nullptr;
        zuva::ZuvaSDKManager::secretRpcManagerListener = nullptr;
        zuva::ZuvaSDKManager::streamManager = nullptr;
        zuva::ZuvaSDKManager::secretStreamManagerListener = nullptr;
        zuva::ZuvaSDKManager::secretStatusManagerListener = nullptr;
        zuva::ZuvaSDKManager::chatManager = nullptr;
        zuva::ZuvaSDKManager::pkgManager = nullptr;
        // Removes the source that still names this test's port, which closes along with the
        // service.
        zuva::Url::getInstance()->setServerStateSource(nullptr);
    }

    // A join reply member entry.
    static Json::Value member(const std::string& sessionId, const std::string& userId, int role = 2) {
        // The profile is built as an object of its own because user_extend carries it as JSON text
        // inside the entry, so a reader has to parse twice. User id "bob" gets the nickname
        // "nick-bob".
        Json::Value profile(Json::objectValue);
        profile["user_id"] = userId;
        profile["user_nickname"] = "nick-" + userId;
        profile["role"] = role;
        Json::Value entry(Json::objectValue);
        entry["room_sdk_id"] = "room-1";
        entry["session_id"] = sessionId;
        // Also text holding an empty object, not a nested object.
        entry["session_extend"] = "{}";
        entry["user_extend"] = zuva::json::write(profile);
        return entry;
    }

    // Declared first on purpose: the fakes below bind references to it when they are constructed,
    // and it is destroyed after them.
    Journal journal;
    RoomService service;
    FakeConnect connect;
    FakeRpc rpc{journal};
    FakeStream stream{journal};
    FakeStatus status{journal};
    FakeChat chat{journal};
    FakePkg pkg{journal};
    // Stands before logManager, which is given a pointer to it, so the capture outlives the
    // manager.
    LogCapture logs;
    zuva::LogManagerBase logManager;
};

}  // namespace roomtest
