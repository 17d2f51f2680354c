/*
 * Provides fakes for the SDK's managers, so that facade calls can be checked as text without a
 * network. An InstalledFakes object owns one journal and the fakes, and points the static fields
 * of ZuvaSDKManager at them. A call made through the facade then lands in a fake, which builds its
 * entry with args() and r() and adds it to the shared journal, so the order of calls across
 * managers can be read from one place. Apart from FakeConnect, the fakes only note a receipt and
 * do not call it.
 */
#pragma once

// Stand-in managers for the facade tests: each call is written to one journal as
// "<manager>.<operation>(<arguments joined by |>)", a receipt as R (given) or - (null).

#include <json/json.h>

#include <chrono>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "Sdk/utils/jsonutil.h"
#include "Sdk/v3/manager/chatmanagerlistener.h"
#include "Sdk/v3/manager/connectmanagerlistener.h"
#include "Sdk/v3/manager/logmanagerbase.h"
#include "Sdk/v3/manager/pkgmanagerlistener.h"
#include "Sdk/v3/manager/rpcmanagerlistener.h"
#include "Sdk/v3/manager/statusmanagerlistener.h"
#include "Sdk/v3/manager/streammanagerlistener.h"
#include "Sdk/v3/manager/usermanagerlistener.h"
#include "Sdk/v3/manager/zuvasdkmanager.h"
#include "journal.h"

namespace facadetest {

using namespace std::chrono_literals;

using zvtest::Journal;

// Writes a mark in place of the pointer, because an address changes from run to run and could not
// be compared with an expected entry.
inline std::string r(const zuva::ReceiptListener* receipt) { return receipt ? "R" : "-"; }

inline std::string args() { return ""; }
// Joins the arguments recursively: the first one is turned into text, and the rest follows behind
// a "|". For example args("hi", 7LL, 0, "-") gives "hi|7|0|-". Numbers go through std::to_string,
// so a bool appears as 1 or 0. A receipt pointer has to pass through r() first, since
// std::to_string does not take pointers.
template <typename First, typename... Rest>
std::string args(const First& first, const Rest&... rest) {
    std::string text;
    // The branch must be chosen at compile time: std::to_string has no overload for strings, so an
    // ordinary if would not compile for them.
    if constexpr (std::is_convertible_v<First, std::string>) {
        text = std::string(first);
    } else {
        text = std::to_string(first);
    }
    // The separator is added only when something follows, so the text does not end in "|".
    if constexpr (sizeof...(rest) > 0) text += "|" + args(rest...);
    return text;
}

// Counts the outcomes it hears.
class CountingReceipt : public zuva::ReceiptListener {
public:
    void onSuccess() override { add("success"); }
    void onError() override { add("error"); }
    // The colon keeps the two error callbacks apart even when the text is empty: "error:" here and
    // "error" above.
    void onError(const std::string& text) override { add("error:" + text); }
    std::vector<std::string> outcomes() const {
        // The lock is held while the list is copied, so a test can read the outcomes while another
        // thread is still reporting one.
        std::lock_guard<std::mutex> lock(mutex);
        return heard;
    }

private:
    void add(const std::string& outcome) {
        std::lock_guard<std::mutex> lock(mutex);
        heard.push_back(outcome);
    }
    mutable std::mutex mutex;
    std::vector<std::string> heard;
};

// Plays the connection. The connected flag belongs to the test: connect() does not set it, while
// disconnect() clears it. A test that needs an established connection therefore sets the flag
// itself.
class FakeConnect : public zuva::ConnectManagerListener {
public:
    explicit FakeConnect(Journal& journal) : journal(journal) {}
    bool connected = false;
    // Reports success to connect's receipt at once (the log-in receipt frees itself then);
    // otherwise the test reports through lastReceipt.
    bool answerAtOnce = true;
    // Holds the receipt of the latest connect() until it is answered, and is null after an answer
    // given at once. With answerAtOnce off, the test calls it to choose when and how the
    // connection attempt ends.
    zuva::ReceiptListener* lastReceipt = nullptr;

    bool isConnect() override { return connected; }
    bool isConnecting() override { return false; }
    void connect(const std::string& userId, const std::string& sessionExtend, zuva::ReceiptListener* receipt) override {
        lastReceipt = receipt;
        // The entry is written before the receipt is answered, so whatever onSuccess() sets off,
        // such as a room log-in, comes later in the journal.
        journal.add("connect.connect(" + args(userId, sessionExtend, r(receipt)) + ")");
        if (answerAtOnce && receipt) {
            // Cleared before the call, because the receipt may delete itself inside onSuccess()
            // and the field would then point at freed memory.
            lastReceipt = nullptr;
            receipt->onSuccess();
        }
    }
    void disconnect() override {
        connected = false;
        journal.add("connect.disconnect()");
    }
    void reconnectTcp() override { journal.add("connect.reconnectTcp()"); }
    bool checkHttp(const std::string&, const std::string&) override { return false; }
    void reconnectSignalTcp() override {}
    void reGetServer() override {}
    // Journals the new state but does not store it: networkIsConnected() below answers true
    // regardless. The entry reads "connect.setNetworkIsConnect(1)" for true.
    void setNetworkIsConnect(bool up) override { journal.add("connect.setNetworkIsConnect(" + args(up) + ")"); }
    bool networkIsConnected() override { return true; }
    // Returns the same fixed ids each time, so a test can recognize "sess-self" and "token-self"
    // wherever the facade passes them on.
    zuva::Session getSession() override {
        zuva::Session session;
        session.setSession_id("sess-self");
        session.setSession_token("token-self");
        return session;
    }
    void addListener(zuva::ConnectListener*) override { journal.add("connect.addListener()"); }
    void removeListener(zuva::ConnectListener*) override { journal.add("connect.removeListener()"); }
    std::list<std::string> getServerArr() const override { return {}; }
    void setServer(std::string) override {}

private:
    Journal& journal;
};

// Plays the room's members. The log-in state is fixed as logged in, and what a test can vary is
// the user that getSelfUser() returns.
class FakeUsers : public zuva::UserManagerListener {
public:
    explicit FakeUsers(Journal& journal) : journal(journal) {}
    zuva::User self;  // what getSelfUser answers
    // Kept apart from self: setMySelfUser() records the user here and leaves the answer of
    // getSelfUser() unchanged. A test that wants the two to agree has to set self as well.
    zuva::User lastSetSelf;

    std::list<zuva::User> getUserArr() const override {
        zuva::User member;
        // The one member has another session id than the "sess-self" that FakeConnect reports, so
        // others can be told from oneself.
        member.setSession_id("sess-other");
        return {member};
    }
    zuva::User getSelfUser() const override { return self; }
    // Makes up a user for whatever id is asked, so a lookup does not fail. The call is journaled
    // although the method is const, since the journal is held by reference and constness does not
    // reach through it.
    zuva::User getUser(const std::string& sessionId) const override {
        journal.add("user.getUser(" + sessionId + ")");
        zuva::User member;
        member.setSession_id(sessionId);
        return member;
    }
    void setMySelfUser(const zuva::User& user) override {
        lastSetSelf = user;
        journal.add("user.setMySelfUser()");
    }
    bool isExistUser(const std::string&) const override { return false; }
    void getNetUser(const std::string&) override {}
    void getUsers(zuva::ReceiptListener* receipt) override { journal.add("user.getUsers(" + r(receipt) + ")"); }
    bool isLogin() override { return true; }
    bool isLogined() override { return true; }
    bool isLogining() override { return false; }
    void reLogin() override {}
    // The short form passes a null receipt to the full one, so both leave the same kind of entry,
    // here "user.login(room|-)". The other fakes treat their short forms the same way.
    void login(const std::string& roomId, const std::string& userExtend) override {
        login(roomId, userExtend, nullptr);
    }
    void login(const std::string& roomId, const std::string& userExtend, zuva::ReceiptListener* receipt) override {
        // The extend text is stored here and left out of the journal entry, so a test can examine
        // its content separately from the order of calls.
        lastUserExtend = userExtend;
        journal.add("user.login(" + args(roomId, r(receipt)) + ")");
    }
    void logout() override { logout(nullptr); }
    void logout(zuva::ReceiptListener* receipt) override { journal.add("user.logout(" + r(receipt) + ")"); }
    void update(const std::string& userExtend, zuva::ReceiptListener* receipt) override {
        journal.add("user.update(" + args(userExtend, r(receipt)) + ")");
    }
    // Journaled under the same name as the overload above. The number of arguments tells them
    // apart: "ext|R" there and "ext|id|R" here.
    void update(const std::string& userExtend, const std::string& sessionId, zuva::ReceiptListener* receipt) override {
        journal.add("user.update(" + args(userExtend, sessionId, r(receipt)) + ")");
    }
    void addListener(zuva::UserListener*) override { journal.add("user.addListener()"); }
    void removeListener(zuva::UserListener*) override { journal.add("user.removeListener()"); }

    mutable std::string lastUserExtend;

private:
    Journal& journal;
};

// Journals the messages sent, while the list of received chats stays empty whatever was sent.
class FakeChat : public zuva::ChatManagerListener {
public:
    explicit FakeChat(Journal& journal) : journal(journal) {}
    std::list<zuva::Chat> getChatArr() override { return {}; }
    void clearChatArr() override {}
    void sendBroadcastChat(const std::string& message) override { sendBroadcastChat(message, nullptr); }
    void sendBroadcastChat(const std::string& message, zuva::ReceiptListener* receipt) override {
        journal.add("chat.sendBroadcastChat(" + args(message, r(receipt)) + ")");
    }
    void sendUnicastChat(const std::string& message, const std::string& receiver) override {
        sendUnicastChat(message, receiver, nullptr);
    }
    void sendUnicastChat(const std::string& message, const std::string& receiver,
                         zuva::ReceiptListener* receipt) override {
        journal.add("chat.sendUnicastChat(" + args(message, receiver, r(receipt)) + ")");
    }
    void addListener(zuva::ChatListener*) override { journal.add("chat.addListener()"); }
    void removeListener(zuva::ChatListener*) override { journal.add("chat.removeListener()"); }

private:
    Journal& journal;
};

// Journals remote calls. The plain, Tcp and Session variants have entry names of their own, so a
// test sees which way the facade chose and not just that something was sent.
class FakeRpc : public zuva::RpcManagerListener {
public:
    explicit FakeRpc(Journal& journal) : journal(journal) {}
    std::list<zuva::Rpc> getRpcArr() const override { return {}; }
    void clearRpc() override {}
    void sendBroadcastRpc(const std::string& m, long long type, int delay) override {
        sendBroadcastRpc(m, type, delay, nullptr);
    }
    void sendTcpBroadcastRpc(const std::string& m, long long type, int delay) override {
        sendTcpBroadcastRpc(m, type, delay, nullptr);
    }
    void sendBroadcastRpc(const std::string& m, long long type, int delay, zuva::ReceiptListener* receipt) override {
        journal.add("rpc.sendBroadcastRpc(" + args(m, type, delay, r(receipt)) + ")");
    }
    // Shares its entry name with the overload without a key. The key stands in second place, so
    // ("m", "k", 7, 0) gives "m|k|7|0|R" where the other gives "m|7|0|R".
    void sendBroadcastRpc(const std::string& m, const std::string& key, long long type, int delay,
                          zuva::ReceiptListener* receipt) override {
        journal.add("rpc.sendBroadcastRpc(" + args(m, key, type, delay, r(receipt)) + ")");
    }
    void sendTcpBroadcastRpc(const std::string& m, long long type, int delay, zuva::ReceiptListener* receipt) override {
        journal.add("rpc.sendTcpBroadcastRpc(" + args(m, type, delay, r(receipt)) + ")");
    }
    void removeSnapshot(const std::string& key, zuva::ReceiptListener* receipt) override {
        journal.add("rpc.removeSnapshot(" + args(key, r(receipt)) + ")");
    }
    // An unjournaled step: the entry comes from the overload it calls, so one send through the
    // short form is still one entry, ending in "-".
    void sendUnicastRpc(const std::string& m, long long type, int delay, const std::string& to) override {
        sendUnicastRpc(m, type, delay, to, nullptr);
    }
    void sendTcpUnicastRpc(const std::string& m, long long type, int delay, const std::string& to) override {
        sendTcpUnicastRpc(m, type, delay, to, nullptr);
    }
    void sendUnicastRpc(const std::string& m, long long type, int delay, const std::string& to,
                        zuva::ReceiptListener* receipt) override {
        journal.add("rpc.sendUnicastRpc(" + args(m, type, delay, to, r(receipt)) + ")");
    }
    void sendUnicastSessionRpc(const std::string& m, long long type, int delay, const std::string& to,
                               zuva::ReceiptListener* receipt) override {
        journal.add("rpc.sendUnicastSessionRpc(" + args(m, type, delay, to, r(receipt)) + ")");
    }
    void sendTcpUnicastRpc(const std::string& m, long long type, int delay, const std::string& to,
                           zuva::ReceiptListener* receipt) override {
        journal.add("rpc.sendTcpUnicastRpc(" + args(m, type, delay, to, r(receipt)) + ")");
    }
    void addListener(zuva::RpcListener*) override { journal.add("rpc.addListener()"); }
    void removeListener(zuva::RpcListener*) override { journal.add("rpc.removeListener()"); }

private:
    Journal& journal;
};

// Like FakeRpc, but packages carry no delay, so a broadcast entry reads "m|7|R" and a unicast one
// has the receiver before the receipt mark.
class FakePkg : public zuva::PkgManagerListener {
public:
    explicit FakePkg(Journal& journal) : journal(journal) {}
    void sendBroadcastPkg(const std::string& m, long long type, zuva::ReceiptListener* receipt) override {
        journal.add("pkg.sendBroadcastPkg(" + args(m, type, r(receipt)) + ")");
    }
    void sendTcpBroadcastPkg(const std::string& m, long long type, zuva::ReceiptListener* receipt) override {
        journal.add("pkg.sendTcpBroadcastPkg(" + args(m, type, r(receipt)) + ")");
    }
    void sendUnicastPkg(const std::string& m, long long type, const std::string& to,
                        zuva::ReceiptListener* receipt) override {
        journal.add("pkg.sendUnicastPkg(" + args(m, type, to, r(receipt)) + ")");
    }
    void sendTcpUnicastPkg(const std::string& m, long long type, const std::string& to,
                           zuva::ReceiptListener* receipt) override {
        journal.add("pkg.sendTcpUnicastPkg(" + args(m, type, to, r(receipt)) + ")");
    }
    void addListener(zuva::PkgListener*) override { journal.add("pkg.addListener()"); }
    void removeListener(zuva::PkgListener*) override { journal.add("pkg.removeListener()"); }

private:
    Journal& journal;
};

// Journals what is published, stopped or updated, with separate names for streams and rtmp. It
// keeps no streams: getStreamArr() stays empty, and addStream() and clearStreamArr() leave no
// trace in the journal either.
class FakeStream : public zuva::StreamManagerListener {
public:
    explicit FakeStream(Journal& journal) : journal(journal) {}
    void sendStream(const std::string& text) override { sendStream(text, nullptr); }
    void sendStream(const std::string& text, zuva::ReceiptListener* receipt) override {
        journal.add("stream.sendStream(" + args(text, r(receipt)) + ")");
    }
    void stopStream(const std::string& text) override { stopStream(text, nullptr); }
    void stopStream(const std::string& text, zuva::ReceiptListener* receipt) override {
        journal.add("stream.stopStream(" + args(text, r(receipt)) + ")");
    }
    void updateStream(const std::string& text, zuva::ReceiptListener* receipt) override {
        journal.add("stream.updateStream(" + args(text, r(receipt)) + ")");
    }
    void sendRtmp(const std::string& text, zuva::ReceiptListener* receipt) override {
        journal.add("stream.sendRtmp(" + args(text, r(receipt)) + ")");
    }
    void stopRtmp(const std::string& text, zuva::ReceiptListener* receipt) override {
        journal.add("stream.stopRtmp(" + args(text, r(receipt)) + ")");
    }
    void updateRtmp(const std::string& text, zuva::ReceiptListener* receipt) override {
        journal.add("stream.updateRtmp(" + args(text, r(receipt)) + ")");
    }
    std::list<zuva::Stream> getStreamArr() override { return {}; }
    void clearStreamArr() override {}
    void addStream(const zuva::Stream&) override {}
    void addListener(zuva::StreamListener*) override { journal.add("stream.addListener()"); }
    void removeListener(zuva::StreamListener*) override { journal.add("stream.removeListener()"); }
    // Takes no receipt, so the entry ends with the number, for example
    // "stream.getMediaIs(text|2)".
    void getMediaIs(const std::string& text, int num) override {
        journal.add("stream.getMediaIs(" + args(text, num) + ")");
    }

private:
    Journal& journal;
};

// Journals status changes and stores none of them, so getStatusArr() is empty for any argument
// even after a pushStatus().
class FakeStatus : public zuva::StatusManagerListener {
public:
    explicit FakeStatus(Journal& journal) : journal(journal) {}
    std::list<zuva::Status> getStatusArr(const std::string&) override { return {}; }
    void pushStatus(const std::string& tag, const std::string& extend) override { pushStatus(tag, extend, nullptr); }
    void pushStatus(const std::string& tag, const std::string& extend, zuva::ReceiptListener* receipt) override {
        journal.add("status.pushStatus(" + args(tag, extend, r(receipt)) + ")");
    }
    void deleteStatus(const std::string& id) override { deleteStatus(id, nullptr); }
    void deleteStatus(const std::string& id, zuva::ReceiptListener* receipt) override {
        journal.add("status.deleteStatus(" + args(id, r(receipt)) + ")");
    }
    void updateStatus(const std::string& id, const std::string& extend, zuva::ReceiptListener* receipt) override {
        journal.add("status.updateStatus(" + args(id, extend, r(receipt)) + ")");
    }
    void addListener(zuva::StatusListener*) override { journal.add("status.addListener()"); }
    void removeListener(zuva::StatusListener*) override { journal.add("status.removeListener()"); }

private:
    Journal& journal;
};

// Puts the stand-ins into the manager holder for the life of the object, and takes them out again.
class InstalledFakes {
public:
    static constexpr const char* kOrganizationKey = "0123456789abcdef0123456789abcdef";

    InstalledFakes() {
        zuva::ZuvaSDKManager::organizationCipher = kOrganizationKey;
        zuva::ZuvaSDKManager::connectManager = &connect;
        zuva::ZuvaSDKManager::userManager = &users;
        zuva::ZuvaSDKManager::chatManager = &chat;
        zuva::ZuvaSDKManager::rpcManager = &rpc;
        zuva::ZuvaSDKManager::pkgManager = &pkg;
        zuva::ZuvaSDKManager::streamManager = &stream;
        zuva::ZuvaSDKManager::statusManager = &status;
        zuva::ZuvaSDKManager::logManager = &logs;
    }
    // The destructor body runs before the members are destroyed, so the holder no longer points at
    // the fakes when they go.
    ~InstalledFakes() { uninstall(); }

    // Static, so a test can also call it half-way to see how the facade behaves without managers,
    // while the fakes and the journal stay readable. The destructor then repeats it with the same
    // result, since it only clears the key and sets null.
    static void uninstall() {
        zuva::ZuvaSDKManager::organizationCipher.clear();
        zuva::ZuvaSDKManager::connectManager = nullptr;
        zuva::ZuvaSDKManager::userManager = nullptr;
        zuva::ZuvaSDKManager::chatManager = nullptr;
        zuva::ZuvaSDKManager::rpcManager = nullptr;
        zuva::ZuvaSDKManager::pkgManager = nullptr;
        zuva::ZuvaSDKManager::streamManager = nullptr;
        zuva::ZuvaSDKManager::statusManager = nullptr;
        zuva::ZuvaSDKManager::logManager = nullptr;
    }

    // Must be declared before the fakes. Members are built in this order and destroyed in reverse,
    // so the journal exists before a fake takes its reference and outlives them all.
    Journal journal;
    FakeConnect connect{journal};
    FakeUsers users{journal};
    FakeChat chat{journal};
    FakeRpc rpc{journal};
    FakePkg pkg{journal};
    FakeStream stream{journal};
    FakeStatus status{journal};
    // This is the SDK's own class and not a fake tied to the journal, so calls to the log manager
    // add no entries of their own here.
    zuva::LogManagerBase logs;
};

// Reads a JSON object text (null when it is not one).
inline Json::Value object(const std::string& text) {
    Json::Value value;
    zuva::json::parseObject(text, value);
    return value;
}

}  // namespace facadetest
