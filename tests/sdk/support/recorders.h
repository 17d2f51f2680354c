/*
 * Test doubles that turn SDK callbacks into data a test can wait for and inspect. Callbacks may
 * come on other threads, so what they store is kept under a mutex, in atomics or in a Journal, and
 * the list getters hand out copies. The wait methods poll those same getters through waitFor,
 * holding no lock between polls. Where one callback stores several things, the detail is stored
 * before the entry or count that a test waits on.
 */
#pragma once

// Recording listeners and receipts of the room managers' tests, and the SDK's log lines.

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Sdk/v3/entity/log.h"
#include "Sdk/v3/manager/chatlistener.h"
#include "Sdk/v3/manager/logmanagerbase.h"
#include "Sdk/v3/manager/pkglistener.h"
#include "Sdk/v3/manager/receiptlistener.h"
#include "Sdk/v3/manager/rpclistener.h"
#include "Sdk/v3/manager/userlistener.h"
#include "journal.h"

namespace zvtest {

// Every UserListener event goes to the journal ("userIn:<session>", "loginResult:true:", ...);
// member events also record the thread they came on.
class RecordingUserListener : public zuva::UserListener {
public:
    // Only a reference is kept, so the journal must outlive the listener.
    explicit RecordingUserListener(Journal& journal) : journal(journal) {}

    void onUserOut(const zuva::User& user) override { member("userOut:" + user.getSession_id()); }
    void onUserDisconnect(const zuva::User& user) override { member("userDisconnect:" + user.getSession_id()); }
    void onUserIn(const zuva::User& user) override { member("userIn:" + user.getSession_id()); }
    // A change from session "s1" to "s2" with the nickname "Bob" is written as
    // "userChanged:s1>s2:Bob".
    void onUserChanged(const zuva::User& previous, const zuva::User& current) override {
        member("userChanged:" + previous.getSession_id() + ">" + current.getSession_id() + ":" +
               current.userNickName());
    }
    void onUserNumChanged(const zuva::Num& num) override { journal.add("num:" + std::to_string(num.getValue())); }
    void onSelfDisconnect() override { journal.add("selfDisconnect"); }
    void onSelfConnect() override { journal.add("selfConnect"); }
    void onLoginResult(bool success, const std::string& message) override {
        {
            // The message is stored before the journal entry appears, so a test that has seen
            // "loginResult:..." can read the message that came with it. The lock is released
            // before the journal takes its own.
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
    // One id per member event, in the order the ids were stored; the other events, such as
    // "loginEnd", add none.
    std::vector<std::thread::id> memberThreads() const {
        std::lock_guard<std::mutex> lock(mutex);
        return threads;
    }

private:
    // The thread id goes in ahead of the journal entry, so once a test finds the entry the id is
    // there too.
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
    void onError() override { ++errors; }
    // The text is stored before the count rises, so a test woken by waitOutcome finds it in
    // errorTexts(). The overload without a text raises the count alone, which means errorTexts()
    // can be shorter than errors.
    void onError(const std::string& text) override {
        {
            std::lock_guard<std::mutex> lock(mutex);
            texts.push_back(text);
        }
        ++errors;
    }
    // The two counters are read one after the other, not as one snapshot. They are only ever
    // raised by the callbacks, so a sum above zero stays above zero.
    int outcomes() const { return successes + errors; }
    // Returns at the first outcome, so a second one that arrives later is not covered by this
    // wait.
    bool waitOutcome(milliseconds limit = kWaitLimit) const {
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
    // The kinds recorded are "success" and "error"; another word gives 0.
    int count(const std::string& kind) const {
        std::lock_guard<std::mutex> lock(mutex);
        return static_cast<int>(std::count(kinds.begin(), kinds.end(), kind));
    }
    int successes() const { return count("success"); }
    int errors() const { return count("error"); }
    // An empty result can mean that no call has come yet or that the last call carried no text;
    // outcomes() tells the two apart.
    std::string lastText() const {
        std::lock_guard<std::mutex> lock(mutex);
        return texts.empty() ? std::string() : texts.back();
    }
    // Before the first call this is a default id, which equals that of no running thread.
    std::thread::id lastThread() const {
        std::lock_guard<std::mutex> lock(mutex);
        return threads.empty() ? std::thread::id() : threads.back();
    }
    // Satisfied by n or more outcomes; a test that needs exactly n has to check outcomes()
    // afterwards.
    bool waitOutcomes(int n, milliseconds limit = kWaitLimit) const {
        return waitFor([&] { return outcomes() >= n; }, limit);
    }

private:
    // The three lists grow together under one lock, so the same index in each describes the same
    // call. Calls without a text store an empty one to keep them in step.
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

// Every remote call and snapshot map delivered, and every package.
class RecordingRpcListener : public zuva::RpcListener, public zuva::PkgListener {
public:
    void onRpcReceive(const zuva::Rpc& rpc) override {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(rpc);
    }
    // Each delivery is kept as a whole map, so a test can tell one map of two snapshots from two
    // maps of one.
    void onSnapshotReceive(const std::map<std::string, zuva::Rpc>& snapshots) override {
        std::lock_guard<std::mutex> lock(mutex);
        maps.push_back(snapshots);
    }
    void onPkgReceive(const zuva::Pkg& pkg) override {
        std::lock_guard<std::mutex> lock(mutex);
        pkgs.push_back(pkg);
    }

    std::vector<zuva::Rpc> received() const {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }
    std::vector<std::map<std::string, zuva::Rpc>> snapshotMaps() const {
        std::lock_guard<std::mutex> lock(mutex);
        return maps;
    }
    size_t pkgCount() const {
        std::lock_guard<std::mutex> lock(mutex);
        return pkgs.size();
    }
    // Counts remote calls only; packages and snapshot maps do not contribute.
    bool waitCount(size_t n) const {
        return waitFor([&] { return received().size() >= n; });
    }
    // Waits for the call with the message and hands it out.
    bool waitCall(const std::string& message, zuva::Rpc* out) const {
        // Each poll searches a fresh copy of the calls from the oldest on, so the first match in
        // order of arrival wins. `out` is written only on a match and must not be null.
        return waitFor([&] {
            for (const zuva::Rpc& call : received()) {
                if (call.getMessage() == message) {
                    *out = call;
                    return true;
                }
            }
            return false;
        });
    }

private:
    mutable std::mutex mutex;
    std::vector<zuva::Rpc> calls;
    std::vector<std::map<std::string, zuva::Rpc>> maps;
    std::vector<zuva::Pkg> pkgs;
};

// Every chat delivered.
class RecordingChatListener : public zuva::ChatListener {
public:
    void onChatReceive(const zuva::Chat& chat) override {
        std::lock_guard<std::mutex> lock(mutex);
        chats.push_back(chat);
    }
    std::vector<zuva::Chat> all() const {
        std::lock_guard<std::mutex> lock(mutex);
        return chats;
    }
    bool waitCount(size_t n) const {
        // The namespace has to be spelled out, because the member waitFor below hides the free
        // function of the same name inside this class.
        return zvtest::waitFor([&] { return all().size() >= n; });
    }
    // Waits for the chat with the message; find() returns it (an empty one when there is none).
    bool waitFor(const std::string& message) const {
        return zvtest::waitFor([&] { return holds(message); });
    }
    // With several chats of the same text the earliest is returned. It does not wait, so call
    // waitFor first when the chat may still be on its way.
    zuva::Chat find(const std::string& message) const {
        for (const zuva::Chat& chat : all()) {
            if (chat.getMessage() == message) return chat;
        }
        return zuva::Chat();
    }

private:
    // Works on the copy that all() returns, so the mutex is not held during the comparison.
    bool holds(const std::string& message) const {
        for (const zuva::Chat& chat : all()) {
            if (chat.getMessage() == message) return true;
        }
        return false;
    }

    mutable std::mutex mutex;
    std::vector<zuva::Chat> chats;
};

// Every SDK log line, with the time it was written.
class LogCapture : public zuva::LogListener, public Journal {
public:
    // Only the line's text is passed on; the inherited journal adds the time and thread and
    // supplies the searches and waits. Nothing in this class registers it with the SDK's log.
    void onLogRecv(const zuva::Log& log) override { add(log.getLog()); }
};

}  // namespace zvtest
