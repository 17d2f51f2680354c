/*
 * Gives the code under test a set of managers that do no real work. FakeConnect and FakeUsers
 * answer queries from state the test sets and remember certain calls in their own lists and
 * counters. The other fakes share one journal by reference, so the order of calls across different
 * managers can be checked, and that journal must outlive them. Methods with empty bodies ignore
 * the call: they leave no trace, and a ReceiptListener passed to them is never called.
 */
#pragma once

// Stand-ins for the managers in the holder: a connect manager whose session and state the test
// sets, a user manager whose membership the test sets, and the remote-call, stream, room-state,
// chat and package managers as recorders that write each call to a journal.

#include <algorithm>
#include <atomic>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Sdk/utils/responseutils.h"
#include "Sdk/v3/manager/chatmanagerlistener.h"
#include "Sdk/v3/manager/connectmanagerlistener.h"
#include "Sdk/v3/manager/pkgmanagerlistener.h"
#include "Sdk/v3/manager/rpcmanagerlistener.h"
#include "Sdk/v3/manager/secret/secretrpcmanagerlistener.h"
#include "Sdk/v3/manager/secret/secretstatusmanagerlistener.h"
#include "Sdk/v3/manager/secret/secretstreammanagerlistener.h"
#include "Sdk/v3/manager/streammanagerlistener.h"
#include "Sdk/v3/manager/usermanagerlistener.h"
#include "journal.h"

namespace zvtest {

// The token FakeConnect puts into its session until setSession() replaces it.
constexpr const char* kToken = "tok-secret-7f3a";
// The session id FakeConnect starts with, replaced in the same way.
constexpr const char* kSelfSession = "s-self";

// A connect manager whose session and connection state the test sets.
class FakeConnect : public zuva::ConnectManagerListener {
public:
    // The test sets these flags directly, and they are atomic because the code under test may read
    // them on other threads. connect() and disconnect() do not change them; of the methods here,
    // only setNetworkIsConnect() writes one, the network flag.
    std::atomic<bool> connected{true};
    std::atomic<bool> connecting{false};
    std::atomic<bool> network{true};
    std::atomic<int> reconnectTcpCalls{0};
    std::atomic<int> reGetServerCalls{0};

    bool isConnect() override { return connected; }
    bool isConnecting() override { return connecting; }
    void connect(const std::string&, const std::string&, zuva::ReceiptListener*) override {}
    void disconnect() override {}
    // Counted only. The connection flags stay as they are, so the test decides when a reconnect
    // has worked.
    void reconnectTcp() override { ++reconnectTcpCalls; }
    // Remembers each reply together with the session value it came with, then returns true only if
    // the reply's code is 5. A reply with code 0 is therefore recorded and answered with false.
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
        // While not connected, the caller gets a default session, whatever setSession() stored.
        if (!connected) return session;
        // Id and token are read under the lock that setSession() writes them under, so the pair
        // always belongs together.
        std::lock_guard<std::mutex> lock(mutex);
        session.setSession_id(sessionId);
        session.setSession_token(token);
        return session;
    }
    std::list<std::string> getServerArr() const override { return {}; }
    void setServer(std::string) override {}

    // Replaces id and token as one step. It does not touch the connected flag, so the new session
    // shows only while that is true.
    void setSession(const std::string& id, const std::string& newToken) {
        std::lock_guard<std::mutex> lock(mutex);
        sessionId = id;
        token = newToken;
    }
    // A copy of the recorded pairs in call order, which the test can go through while further
    // calls come in.
    std::vector<std::pair<std::string, std::string>> checkHttpCalls() const {
        std::lock_guard<std::mutex> lock(mutex);
        return checks;
    }

private:
    // Guards the session id, the token and the recorded checks; the flags and counters above are
    // atomic instead.
    mutable std::mutex mutex;
    std::string sessionId = kSelfSession;
    std::string token = kToken;
    std::vector<std::pair<std::string, std::string>> checks;
};

// A user manager whose membership the test sets. getNetUser is only recorded; the test answers
// it with answer(), as the real one does after its lookup.
class FakeUsers : public zuva::UserManagerListener {
public:
    // Answers both isLogin() and isLogined(). The login() and logout() overloads do nothing, so
    // only the test changes it.
    std::atomic<bool> joined{true};

    // The users are ordered by session id, the key of the map, not by the time they were added.
    std::list<zuva::User> getUserArr() const override {
        std::lock_guard<std::mutex> lock(mutex);
        std::list<zuva::User> all;
        for (const auto& entry : members) all.push_back(entry.second);
        return all;
    }
    zuva::User getSelfUser() const override { return zuva::User(); }
    // An unknown session gives a default User rather than an error; isExistUser() tells the two
    // cases apart.
    zuva::User getUser(const std::string& sessionId) const override {
        std::lock_guard<std::mutex> lock(mutex);
        const auto found = members.find(sessionId);
        return found == members.end() ? zuva::User() : found->second;
    }
    bool isExistUser(const std::string& sessionId) const override {
        std::lock_guard<std::mutex> lock(mutex);
        return members.count(sessionId) > 0;
    }
    // Notes the request and returns without any reply. Repeated requests for one session are each
    // kept, so a test can check that a lookup was made only once.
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
    // Stores the pointer without owning it and without looking for duplicates: a listener added
    // twice is told twice by answer().
    void addGetListener(zuva::GetUserListener* listener) override {
        std::lock_guard<std::mutex> lock(mutex);
        getListeners.push_back(listener);
    }
    // Removes every entry of the listener, so one call undoes several adds. Removing one that is
    // not registered changes nothing.
    void removeGetListener(zuva::GetUserListener* listener) override {
        std::lock_guard<std::mutex> lock(mutex);
        getListeners.erase(std::remove(getListeners.begin(), getListeners.end(), listener), getListeners.end());
    }

    // Adds a member silently, or replaces the one with the same session id. No listener is told,
    // unlike with answer().
    void addMember(const zuva::User& user) {
        std::lock_guard<std::mutex> lock(mutex);
        members[user.getSession_id()] = user;
    }
    // The lookup's answer: the member is known from now on and every GetUserListener is told.
    void answer(const zuva::User& user) {
        // The listeners are copied under the lock and called after it is released. A listener may
        // call back into getUser() or removeGetListener(), which take the same non-recursive mutex
        // and would deadlock otherwise.
        std::vector<zuva::GetUserListener*> listeners;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Stored before the listeners run, so one that asks isExistUser() from its callback
            // already gets true.
            members[user.getSession_id()] = user;
            listeners = getListeners;
        }
        // Works on the copy: a listener removed during this loop is still called, so listeners
        // must stay alive until answer() returns.
        for (zuva::GetUserListener* listener : listeners) listener->onGetUser(user);
    }
    std::vector<std::string> lookupCalls() const {
        std::lock_guard<std::mutex> lock(mutex);
        return lookups;
    }
    // Counts registrations, duplicates included. A test can use it to see that a manager has taken
    // its listener back.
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

// The remote-call, stream, room-state, chat and package managers as the user manager sees them:
// each call goes to the journal.
class FakeRpc : public zuva::RpcManagerListener, public zuva::SecretRpcManagerListener {
public:
    explicit FakeRpc(Journal& journal) : journal(journal) {}
    // What getRemoveSnapList() and getAddSnapList() return, as copies. No lock guards them, so
    // fill them before other threads can ask.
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
    // Writes just the keys, in the map's sorted order: snapshots under "b" and "a" give
    // "snapshots:a,b", and an empty map gives "snapshots:".
    void onSnapshotReceive(const std::map<std::string, zuva::Rpc>& snapshots) override {
        std::string keys;
        for (const auto& entry : snapshots) keys += (keys.empty() ? "" : ",") + entry.first;
        journal.add("snapshots:" + keys);
    }
    void onReconnect() override {}

private:
    Journal& journal;
};

// One object plays both the public stream manager and the internal receiver of stream events. The
// entries "clearStreamArr" and "clearStream" show through which of the two a clear came.
class FakeStream : public zuva::StreamManagerListener, public zuva::SecretStreamManagerListener {
public:
    explicit FakeStream(Journal& journal) : journal(journal) {}
    // The arrival times of the create events in call order, for tests that check the spacing
    // between them.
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

    // The time is stored before the journal entry is written. A test that waits for
    // "streamCreate:<id>" can then rely on createTimes() already holding that event.
    void onSecretStreamCreate(const zuva::StreamBean& bean) override {
        {
            std::lock_guard<std::mutex> lock(mutex);
            creates.push_back(Clock::now());
        }
        journal.add("streamCreate:" + bean.status_id);
    }
    void onSecretStreamDestory(const zuva::StreamBean&) override {}
    void onSecretStreamChanged(const zuva::Stream&) override {}
    // Joins the ids in list order, e.g. "streamList:s1,s2". An empty list still leaves the entry
    // "streamList:", so a test can tell it from no call at all.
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

// Records additions, by status id, and the clearing of all; deletions and changes are ignored.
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

// Only clearing leaves an entry; sent chats are dropped and the chat list is always empty.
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

class FakePkg : public zuva::PkgManagerListener {
public:
    explicit FakePkg(Journal& journal) : journal(journal) {}
    void sendBroadcastPkg(const std::string&, long long, zuva::ReceiptListener*) override {}
    void sendTcpBroadcastPkg(const std::string&, long long, zuva::ReceiptListener*) override {}
    void sendUnicastPkg(const std::string&, long long, const std::string&, zuva::ReceiptListener*) override {}
    void sendTcpUnicastPkg(const std::string&, long long, const std::string&, zuva::ReceiptListener*) override {}
    // The entry names the manager, since a bare "clear" in the shared journal would not say whose
    // it was.
    void clear() override { journal.add("clearPkg"); }

private:
    Journal& journal;
};

}  // namespace zvtest
