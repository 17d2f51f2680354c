// The signal manager's dispatcher with arbitrary type bytes and bodies. Input: packets of
// [type][u16 body length, little-endian][body]; each is written as a frame, read back by the packet
// reader as the transports' observer does, and dispatched. Stand-in managers, installed in the
// manager holder as the tests do, take what the dispatcher hands on and use the records as the
// real managers would. Checked: each type reaches its one manager (unknown types none), and the
// package index check reports a gap exactly when a packet's last_index differs from the index
// the previous one ended on.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "../common/fuzz_check.h"
#include "Sdk/signal/packagebean.h"
#include "Sdk/signal/signalmanager.h"
#include "Sdk/utils/jsonutil.h"
#include "Sdk/v3/entity/api/basewirtebean.h"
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

namespace {

using namespace zuva;

// Calls per manager name for the packet being dispatched. The fuzz loop clears it before each
// dispatch and compares it with its own expectation afterwards.
std::map<std::string, int> calls;

void called(const std::string& name) { ++calls[name]; }

// One object plays both connection managers. It reports a standing connection and ignores requests
// to connect, disconnect or reconnect, so an input touches no network through it.
class Connect : public ConnectManagerListener, public SecretConnectManagerListener {
public:
    bool isConnect() override { return true; }
    bool isConnecting() override { return false; }
    void connect(const std::string&, const std::string&, ReceiptListener*) override {}
    void disconnect() override {}
    void reconnectTcp() override {}
    bool checkHttp(const std::string&, const std::string&) override { return false; }
    void reconnectSignalTcp() override {}
    void reGetServer() override {}
    void setNetworkIsConnect(bool) override {}
    bool networkIsConnected() override { return true; }
    Session getSession() override { return Session(); }
    std::list<std::string> getServerArr() const override { return {}; }
    void setServer(std::string) override {}

    void onConnectStatusChanged(int, int, const std::string&, int) override {}
    void onConnectSuccess(int serverType, const SessionBean& bean) override {
        FUZZ_CHECK(serverType == SignalManager::kServerType);
        const Session session = bean.toSession();
        FUZZ_CHECK(session.getSession_token() == bean.session_token);
        called("session");
    }
    // Counted under a name that no route uses, because a gap is reported in addition to the
    // packet's normal delivery.
    void onConnectPackageLost() override { called("lost"); }
    void onSessionOff() override { called("off"); }
};

class Users : public SecretUserManagerListener {
public:
    // The user callbacks that count all do so under "user", since the route table names managers
    // and not methods.
    void onSecretUserIn(const UserInBean& bean) override {
        const User user = bean.toUser();
        FUZZ_CHECK(user.getSession_id() == bean.session_id);
        // The results are not needed; the calls make the record parse its arbitrary text, where a
        // crash or sanitizer report would show.
        user.userId();
        user.getJson();
        called("user");
    }
    void onSecretUserOut(const UserOutBean&) override { called("user"); }
    void onSecretUserChanged(const UserUpdateBean& bean) override {
        bean.toUser().getUserExtendJson();
        called("user");
    }
    void onSecretUserNumChanged(const NumBean& bean) override {
        FUZZ_CHECK(bean.toNum().getValue() == bean.value);
        called("user");
    }
    void onSecretUserDisconnect(const UserDisconnectBean&) override { called("user"); }
    void onSecretSelfDisconnect() override {}
    void onSecretSelfConnect() override {}
    void onReconnect() override {}
};

class Chats : public SecretChatManagerListener {
public:
    void onSecretChatReceive(const ChatReceiveBean& bean) override {
        FUZZ_CHECK(bean.toChat().getMessage() == bean.message);
        called("chat");
    }
};

class Rpcs : public SecretRpcManagerListener {
public:
    void onSecretRpcReceive(const RpcReceiveBean& bean) override {
        FUZZ_CHECK(bean.toRpc().getMessage() == bean.message);
        called("rpc");
    }
    void onReconnect() override {}
};

class Statuses : public SecretStatusManagerListener {
public:
    void onSecretStatusAdd(const StatusAddBean& bean) override {
        // Run for the conversion itself, whose result is discarded.
        bean.toStatus();
        called("status");
    }
    void onSecretStatusDelete(const StatusDeleteBean& bean) override {
        bean.toStatus();
        called("status");
    }
    void onSecretStatusChanged(const StatusUpdateBean&) override { called("status"); }
};

class Streams : public SecretStreamManagerListener {
public:
    // Reached from a status packet tagged "stream", on top of the status callback, so such a
    // packet can count twice.
    void onSecretStreamCreate(const StreamBean& bean) override {
        const Stream stream = bean.toStream();
        FUZZ_CHECK(stream.getStatus_id() == bean.status_id);
        stream.getStreamId();
        called("stream");
    }
    void onSecretStreamDestory(const StreamBean& bean) override {
        // A removal is expected to name neither a session nor stream info, so a receiver cannot
        // rely on them here.
        FUZZ_CHECK(bean.session_id.empty() && bean.stream_info.empty());
        called("stream");
    }
    void onSecretStreamChanged(const Stream&) override {}
    void onSecretStreamList(const std::list<StreamBean>&) override {}
    void onClearStream() override {}
    void onReconnect() override {}
};

class Pkgs : public SecretPkgManagerListener {
public:
    void onSecretPkgReceive(const PkgReceiveBean& bean) override {
        FUZZ_CHECK(bean.toPkg().getMessage() == bean.message);
        called("pkg");
    }
};

class NoEvents : public SignalEventSink {
public:
    void logInfo(uint32_t, const std::string&, bool) override {}
    void logError(uint32_t, const std::string&) override {}
};

SignalManager& manager() {
    static Connect connect;
    static Users users;
    static Chats chats;
    static Rpcs rpcs;
    static Statuses statuses;
    static Streams streams;
    static Pkgs pkgs;
    static NoEvents events;
    static SignalManager* instance = [] {
        ZuvaSDKManager::connectManager = &connect;
        ZuvaSDKManager::secretConnectManager = &connect;
        ZuvaSDKManager::secretUserManagerListener = &users;
        ZuvaSDKManager::secretChatManagerListener = &chats;
        ZuvaSDKManager::secretRpcManagerListener = &rpcs;
        ZuvaSDKManager::secretStatusManagerListener = &statuses;
        ZuvaSDKManager::secretStreamManagerListener = &streams;
        ZuvaSDKManager::secretPkgManagerListener = &pkgs;
        // Lives for the process: its timers and worker must outlast every input.
        return new SignalManager(SignalManager::Timings(), &events);
    }();
    return *instance;
}

// The manager each type reaches, and whether its body goes through the index check.
struct Route {
    // Null when the packet should reach no manager, as with a pong.
    const char* manager;
    // True when the packet must also move the index on. The two fields are independent: S2C_INDEX
    // has no manager but can reveal a gap, while S2C_PKG reaches its manager unchecked.
    bool indexed;
};

// The expected routing, kept apart from the dispatcher's own so that the two can be compared. A
// type that is missing here is expected to cause no call at all.
const std::map<char, Route>& routes() {
    static const std::map<char, Route> table = {
        {S2C_PONG, {nullptr, false}},       {S2C_SESSION, {"session", false}},
        {S2C_INDEX, {nullptr, true}},       {S2C_USER_IN, {"user", true}},
        {V2_S2C_OFF, {"off", true}},        {S2C_USER_NUM, {"user", true}},
        {S2C_USER_UPDATE, {"user", true}},  {S2C_USER_OUT, {"user", true}},
        {S2C_CHAT, {"chat", true}},         {S2C_USER_DISCONNECT, {"user", true}},
        {S2C_RPC, {"rpc", true}},           {S2C_STATUS_ADD, {"status", true}},
        {S2C_STATUS_DELETE, {"status", true}}, {V3_S2C_STATUS_UPDATE, {"status", true}},
        {S2C_PKG, {"pkg", false}},
    };
    return table;
}

// A session starts the index anew from its own current_index (empty when it names none), unchecked.
void startIndex(const std::string& body, std::string& lastIndex) { lastIndex = BaseWirteBean(body).current_index; }

// What the index check should conclude for one packet, from the index the previous one ended on.
bool expectGap(const std::string& body, std::string& lastIndex) {
    const BaseWirteBean index(body);
    // A packet lacking either index is neither a gap nor a step: lastIndex stays as it was.
    if (index.last_index.empty() || index.current_index.empty()) {
        return false;
    }
    // The indexes are compared as text, and with no previous index any value is accepted. From
    // "5", a packet with last "5" and current "6" is in order; a following one with last "8" and
    // current "9" is a gap. As lastIndex then becomes "9", one loss is reported once.
    const bool gap = !lastIndex.empty() && index.last_index != lastIndex;
    lastIndex = index.current_index;
    return gap;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SignalManager& signal = manager();
    // The dispatcher outlives the input, so its index is cleared to match the empty lastIndex
    // below. Otherwise a result would depend on the inputs run before.
    SignalManager::cancelLastIndex();
    std::string lastIndex;

    size_t at = 0;
    // at never passes size, because the header needs three bytes and the body is cut to what is
    // left; the subtraction therefore cannot wrap. One or two trailing bytes are ignored.
    while (size - at >= 3) {
        const char type = static_cast<char>(data[at]);
        // The bytes 05 01 ask for 261 bytes; if 10 remain, the body is those 10. An overlong
        // length thus still gives a usable packet.
        const size_t length = std::min<size_t>(static_cast<size_t>(data[at + 1] | (data[at + 2] << 8)), size - at - 3);
        at += 3;
        const std::string body(reinterpret_cast<const char*>(data + at), length);
        at += length;

        // The frame is written from type and body and then parsed again, so the dispatcher gets a
        // packet built the way a received one is.
        const PackageBean written(type, body);
        // Allocated on the heap for msgCallBack and neither used nor deleted here after that call;
        // the later checks work on type and body instead.
        auto* packet = new PackageBean(written.frameBuffer.data(), static_cast<int>(written.frameBuffer.size()));
        FUZZ_CHECK(packet->type == type && packet->body == body);

        calls.clear();
        // The counts are read as soon as this returns, so the checks rely on the dispatcher making
        // its calls before it comes back.
        signal.msgCallBack(SignalManager::kServerType, packet);

        const auto route = routes().find(type);
        // A zero type byte counts as unknown whatever the table holds.
        const bool known = type != 0 && route != routes().end();
        // The order of the conditions matters: expectGap also advances lastIndex, so it must not
        // run for unknown or unindexed types.
        const bool gap = known && route->second.indexed && expectGap(body, lastIndex);
        if (type == S2C_SESSION) {
            // Done after the gap was worked out, so a session cannot be a gap itself; the next
            // indexed packet is measured from it.
            startIndex(body, lastIndex);
        }
        FUZZ_CHECK(calls["lost"] == (gap ? 1 : 0));
        // Checked after every packet, including unknown ones, which must leave the index alone.
        FUZZ_CHECK(SignalManager::getLastIndex() == lastIndex);
        int expectedStreamCalls = 0;
        if (type == S2C_STATUS_ADD || type == S2C_STATUS_DELETE) {
            Json::Value root;
            if (json::parseObject(body, root) && json::getString(root, "tag") == "stream") {
                // A delete tagged "stream" must cause exactly one stream call. For an add, the
                // observed count is taken as the expectation, so the check below merely limits it
                // to one. Status packets with another tag, or a body that does not parse, must
                // cause none.
                expectedStreamCalls = type == S2C_STATUS_DELETE ? 1 : calls["stream"];
            }
            FUZZ_CHECK(calls["stream"] == expectedStreamCalls && expectedStreamCalls <= 1);
        }
        // Looking up a missing name above added a zero entry, which does not change this sum.
        int total = 0;
        for (const auto& call : calls) {
            total += call.second;
        }
        // A stream delete that also reveals a gap makes three calls: status, lost and stream. An
        // unknown type makes none.
        const int expected = (known && route->second.manager ? 1 : 0) + (gap ? 1 : 0) + expectedStreamCalls;
        FUZZ_CHECK(total == expected);
        if (known && route->second.manager) {
            // The total alone could be right with the wrong manager called, so the routed one is
            // checked by name.
            FUZZ_CHECK(calls[route->second.manager] == 1);
        }
    }
    return 0;
}
