/*
 * Every handler here ends in the same place: the incoming bean is converted where there is
 * something to convert, the result is thrown away, and a process-wide atomic counter goes up.
 * installStandIns() puts static instances into the ZuvaSDKManager pointers, so it has to run
 * before packets are dispatched through that holder. From then on dispatched() gives the running
 * total. Stream callbacks, reconnect notices and lost-package reports leave that total unchanged,
 * so it is not a count of all callbacks.
 */
#pragma once

// Stand-ins for the room managers, installed in the manager holder: each turns the record it gets
// into the public record, as the real managers do first, and counts it. Nothing else.

#include <atomic>
#include <list>
#include <string>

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
#include "Sdk/v3/entity/chat.h"
#include "Sdk/v3/entity/pkg.h"
#include "Sdk/v3/entity/rpc.h"
#include "Sdk/v3/entity/session.h"
#include "Sdk/v3/entity/status.h"
#include "Sdk/v3/entity/stream.h"
#include "Sdk/v3/manager/connectmanagerlistener.h"
#include "Sdk/v3/manager/secret/secretchatmanagerlistener.h"
#include "Sdk/v3/manager/secret/secretconnectmanagerlistener.h"
#include "Sdk/v3/manager/secret/secretpkgmanagerlistener.h"
#include "Sdk/v3/manager/secret/secretrpcmanagerlistener.h"
#include "Sdk/v3/manager/secret/secretstatusmanagerlistener.h"
#include "Sdk/v3/manager/secret/secretstreammanagerlistener.h"
#include "Sdk/v3/manager/secret/secretusermanagerlistener.h"
#include "Sdk/v3/manager/zuvasdkmanager.h"

namespace zvbench {

// Packets that reached a manager, from any thread.
inline std::atomic<long long>& dispatched() {
    // A local static of an inline function is one object across all translation units, so every
    // includer adds to the same total; its initialization is thread-safe.
    static std::atomic<long long> count{0};
    return count;
}

// Relaxed order loses no increments but orders no other memory: a reader that sees the new total
// may not assume that other data written by the counting thread is visible yet.
inline void count() { dispatched().fetch_add(1, std::memory_order_relaxed); }

// Answers with a fixed state, connected and network up, whatever was called before, so code that
// asks for the connection state sees an online client although connect() opens nothing.
class StandInConnect : public zuva::ConnectManagerListener, public zuva::SecretConnectManagerListener {
public:
    bool isConnect() override { return true; }
    bool isConnecting() override { return false; }
    // The receipt listener is never called, so a caller must not wait for its answer.
    void connect(const std::string&, const std::string&, zuva::ReceiptListener*) override {}
    void disconnect() override {}
    void reconnectTcp() override {}
    bool checkHttp(const std::string&, const std::string&) override { return false; }
    void reconnectSignalTcp() override {}
    void reGetServer() override {}
    void setNetworkIsConnect(bool) override {}
    bool networkIsConnected() override { return true; }
    // Always a default-constructed session; the one converted in onConnectSuccess is not kept.
    zuva::Session getSession() override { return zuva::Session(); }
    std::list<std::string> getServerArr() const override { return {}; }
    void setServer(std::string) override {}
    void onConnectStatusChanged(int, int, const std::string&, int) override {}
    // The converted session is dropped at once: the call is there for the work of the conversion.
    void onConnectSuccess(int, const zuva::SessionBean& bean) override {
        bean.toSession();
        count();
    }
    // Kept apart from dispatched(), so losses can be read beside the total without inflating it.
    void onConnectPackageLost() override { lost.fetch_add(1); }
    void onSessionOff() override { count(); }

    std::atomic<long long> lost{0};
};

class StandInUsers : public zuva::SecretUserManagerListener {
public:
    void onSecretUserIn(const zuva::UserInBean& bean) override {
        bean.toUser();
        count();
    }
    // Counted without a conversion. One user entering and leaving therefore adds 2 to the total
    // but runs toUser() once.
    void onSecretUserOut(const zuva::UserOutBean&) override { count(); }
    void onSecretUserChanged(const zuva::UserUpdateBean& bean) override {
        bean.toUser();
        count();
    }
    void onSecretUserNumChanged(const zuva::NumBean& bean) override {
        bean.toNum();
        count();
    }
    void onSecretUserDisconnect(const zuva::UserDisconnectBean&) override { count(); }
    void onSecretSelfDisconnect() override {}
    void onSecretSelfConnect() override {}
    void onReconnect() override {}
};

class StandInChat : public zuva::SecretChatManagerListener {
public:
    void onSecretChatReceive(const zuva::ChatReceiveBean& bean) override {
        bean.toChat();
        count();
    }
};

class StandInRpc : public zuva::SecretRpcManagerListener {
public:
    void onSecretRpcReceive(const zuva::RpcReceiveBean& bean) override {
        bean.toRpc();
        count();
    }
    void onReconnect() override {}
};

class StandInStatus : public zuva::SecretStatusManagerListener {
public:
    void onSecretStatusAdd(const zuva::StatusAddBean& bean) override {
        bean.toStatus();
        count();
    }
    void onSecretStatusDelete(const zuva::StatusDeleteBean& bean) override {
        bean.toStatus();
        count();
    }
    // Unlike add and delete, a change is counted with no toStatus() call, so its cost here is the
    // increment alone.
    void onSecretStatusChanged(const zuva::StatusUpdateBean&) override { count(); }
};

// Only creation converts its bean, and nothing here counts: ten chat messages and three created
// streams move dispatched() by 10. Code that waits for an expected total must leave streams out.
class StandInStreams : public zuva::SecretStreamManagerListener {
public:
    void onSecretStreamCreate(const zuva::StreamBean& bean) override { bean.toStream(); }
    void onSecretStreamDestory(const zuva::StreamBean&) override {}
    void onSecretStreamChanged(const zuva::Stream&) override {}
    void onSecretStreamList(const std::list<zuva::StreamBean>&) override {}
    void onClearStream() override {}
    void onReconnect() override {}
};

class StandInPkg : public zuva::SecretPkgManagerListener {
public:
    void onSecretPkgReceive(const zuva::PkgReceiveBean& bean) override {
        bean.toPkg();
        count();
    }
};

// Installs one set of stand-ins for the whole process.
inline StandInConnect& installStandIns() {
    // Static storage keeps the addresses stored below valid after the return. A second call
    // creates nothing and stores the same addresses again. The objects are destroyed at process
    // exit, so dispatching threads have to end before that.
    static StandInConnect connect;
    static StandInUsers users;
    static StandInChat chat;
    static StandInRpc rpc;
    static StandInStatus status;
    static StandInStreams streams;
    static StandInPkg pkg;
    // The pointers are set one after another; a packet dispatched midway could meet a mix of old
    // and new managers.
    zuva::ZuvaSDKManager::connectManager = &connect;
    // The same object serves both connection interfaces, so calls through either pointer share one
    // lost counter.
    zuva::ZuvaSDKManager::secretConnectManager = &connect;
    zuva::ZuvaSDKManager::secretUserManagerListener = &users;
    zuva::ZuvaSDKManager::secretChatManagerListener = &chat;
    zuva::ZuvaSDKManager::secretRpcManagerListener = &rpc;
    zuva::ZuvaSDKManager::secretStatusManagerListener = &status;
    zuva::ZuvaSDKManager::secretStreamManagerListener = &streams;
    zuva::ZuvaSDKManager::secretPkgManagerListener = &pkg;
    return connect;
}

}  // namespace zvbench
