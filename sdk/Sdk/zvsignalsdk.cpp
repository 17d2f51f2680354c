#include "Sdk/zvsignalsdk.h"

#include <cstdlib>
#include <mutex>

#include "Sdk/signal/signalmanager.h"
#include "Sdk/signaltimings.h"
#include "Sdk/utils/httper.h"
#include "Sdk/v3/manager/chatmanagerlistener.h"
#include "Sdk/v3/manager/connectmanagerlistener.h"
#include "Sdk/v3/manager/logmanagerbase.h"
#include "Sdk/v3/manager/pkgmanagerlistener.h"
#include "Sdk/v3/manager/rpcmanagerlistener.h"
#include "Sdk/v3/manager/secret/netmanager.h"
#include "Sdk/v3/manager/statusmanagerlistener.h"
#include "Sdk/v3/manager/streammanagerlistener.h"
#include "Sdk/v3/manager/usermanagerlistener.h"
#include "Sdk/v3/manager/zuvasdkmanager.h"
#include "Sdk/v3/manager/zuvasdkversion.h"
#include "Sdk/zuvasdk.h"
#include "Sdk/zvsignalsdkprivate.h"

namespace zuva {

namespace {

ZvSignalSdkPrivate* facadePart = nullptr;  // set once with the singleton

// A re-publishing pass must not outlive the singletons its managers use.
void stopRepublishingAtExit() { facadePart->stopRepublishing(); }

bool ready(bool present, const char* operation, ReceiptListener* receipt = nullptr) {
    return ZvSignalSdkPrivate::managersReady(present, operation, receipt);
}

// Adds or removes a listener on a manager list; null listeners change nothing.
template <typename Manager, typename Listener>
void addTo(Manager* manager, Listener* listener, const char* operation) {
    if (listener && ready(manager, operation)) manager->addListener(listener);
}

template <typename Manager, typename Listener>
void removeFrom(Manager* manager, Listener* listener, const char* operation) {
    if (listener && ready(manager, operation)) manager->removeListener(listener);
}

}  // namespace

ZvSignalSdk* ZvSignalSdk::getInstance() {
    static ZvSignalSdk* instance = [] {
        Httper::getInstance();
        return new ZvSignalSdk();
    }();
    return instance;
}

ZvSignalSdk::ZvSignalSdk() : d(new ZvSignalSdkPrivate(signalTimingsOfTheProcess().facade)) { facadePart = d; }

bool ZvSignalSdk::configureTimings(const std::string& text) {
    SignalSdkTimings timings;
    std::string why;
    if (!parseSignalTimings(text, timings, why)) {
        ZV_INFO("ZvSignalSdk:timings refused: " + why);
        return false;
    }
    if (!configureSignalTimings(timings)) {
        ZV_INFO("ZvSignalSdk:timings refused: the signalling parts exist already");
        return false;
    }
    return true;
}

// ---- start and configuration -----------------------------------------------------------------

void ZvSignalSdk::initSdk(const std::string& organizationKey, int versionNumber, const std::string& serverGroup) {
    NetManager* net = NetManager::getInstance();
    net->setServerGroup(serverGroup);
    ZuvaSDKVersion version(versionNumber);
    version.versionType = ZuvaSDKVersion::kRoomManagersType;
    ZuvaSDK::init(organizationKey, version);
    if (UserManagerListener* users = ZuvaSDKManager::userManager) users->addListener(d);
    // Registered after the managers and the singletons they use exist, so it runs before those go.
    static std::once_flag exitHook;
    std::call_once(exitHook, [] { std::atexit(&stopRepublishingAtExit); });
    net->loadServer(nullptr, false);
}

void ZvSignalSdk::setCustomServer(const std::string& url) { ZuvaSDK::setCustomServer(url); }

void ZvSignalSdk::setNetworkProxy(const std::string& host, int port) {
    Httper::getInstance()->setNetworkProxy(host, port);
}

// ---- listeners -------------------------------------------------------------------------------

void ZvSignalSdk::addUserListener(UserListener* l) { addTo(ZuvaSDKManager::userManager, l, "addUserListener"); }
void ZvSignalSdk::removeUserListener(UserListener* l) {
    removeFrom(ZuvaSDKManager::userManager, l, "removeUserListener");
}
void ZvSignalSdk::addConnectListener(ConnectListener* l) {
    addTo(ZuvaSDKManager::connectManager, l, "addConnectListener");
}
void ZvSignalSdk::removeConnectListener(ConnectListener* l) {
    removeFrom(ZuvaSDKManager::connectManager, l, "removeConnectListener");
}
void ZvSignalSdk::addRpcListener(RpcListener* l) { addTo(ZuvaSDKManager::rpcManager, l, "addRpcListener"); }
void ZvSignalSdk::removeRpcListener(RpcListener* l) { removeFrom(ZuvaSDKManager::rpcManager, l, "removeRpcListener"); }
void ZvSignalSdk::addPkgListener(PkgListener* l) { addTo(ZuvaSDKManager::pkgManager, l, "addPkgListener"); }
void ZvSignalSdk::removePkgListener(PkgListener* l) { removeFrom(ZuvaSDKManager::pkgManager, l, "removePkgListener"); }
void ZvSignalSdk::addStreamListener(StreamListener* l) { addTo(ZuvaSDKManager::streamManager, l, "addStreamListener"); }
void ZvSignalSdk::removeStreamListener(StreamListener* l) {
    removeFrom(ZuvaSDKManager::streamManager, l, "removeStreamListener");
}
void ZvSignalSdk::addStatusListener(StatusListener* l) { addTo(ZuvaSDKManager::statusManager, l, "addStatusListener"); }
void ZvSignalSdk::removeStatusListener(StatusListener* l) {
    removeFrom(ZuvaSDKManager::statusManager, l, "removeStatusListener");
}
void ZvSignalSdk::addChatListener(ChatListener* l) { addTo(ZuvaSDKManager::chatManager, l, "addChatListener"); }
void ZvSignalSdk::removeChatListener(ChatListener* l) {
    removeFrom(ZuvaSDKManager::chatManager, l, "removeChatListener");
}
void ZvSignalSdk::addLogListener(LogListener* l) { addTo(ZuvaSDKManager::logManager, l, "addLogListener"); }
void ZvSignalSdk::removeLogListener(LogListener* l) { removeFrom(ZuvaSDKManager::logManager, l, "removeLogListener"); }

// ---- session and identity --------------------------------------------------------------------

void ZvSignalSdk::login(const std::string& userId, ReceiptListener* receipt) { d->login(userId, receipt); }

void ZvSignalSdk::disconnect() {
    ConnectManagerListener* connect = ZuvaSDKManager::connectManager;
    if (ready(connect, "disconnect")) connect->disconnect();
}

void ZvSignalSdk::logout() { disconnect(); }

void ZvSignalSdk::reconnectTcp() {
    ConnectManagerListener* connect = ZuvaSDKManager::connectManager;
    if (ready(connect, "reconnectTcp")) connect->reconnectTcp();
}

void ZvSignalSdk::setNetworkIsConnected(bool connected) {
    ConnectManagerListener* connect = ZuvaSDKManager::connectManager;
    if (ready(connect, "setNetworkIsConnected")) connect->setNetworkIsConnect(connected);
}

bool ZvSignalSdk::isUdp() const { return SignalManager::getInstance()->isUdp(); }

bool ZvSignalSdk::isLogin() const {
    ConnectManagerListener* connect = ZuvaSDKManager::connectManager;
    return connect && connect->isConnect();
}

std::string ZvSignalSdk::getUserId() { return d->getUserId(); }

std::string ZvSignalSdk::getSelfSessionId() const {
    ConnectManagerListener* connect = ZuvaSDKManager::connectManager;
    return connect ? connect->getSession().getSession_id() : std::string();
}

int ZvSignalSdk::getSelfRole() { return d->getSelfRole(); }

void ZvSignalSdk::setRole(int role) { d->setRole(role); }

// ---- members ---------------------------------------------------------------------------------

User ZvSignalSdk::getSelfUser() {
    UserManagerListener* users = ZuvaSDKManager::userManager;
    return users ? users->getSelfUser() : User();
}

std::list<User> ZvSignalSdk::getUserList() const {
    UserManagerListener* users = ZuvaSDKManager::userManager;
    return users ? users->getUserArr() : std::list<User>();
}

User ZvSignalSdk::getUserBySessionId(const std::string& sessionId) {
    UserManagerListener* users = ZuvaSDKManager::userManager;
    return users ? users->getUser(sessionId) : User();
}

void ZvSignalSdk::getUsers(ReceiptListener* receipt) {
    UserManagerListener* users = ZuvaSDKManager::userManager;
    if (ready(users, "getUsers", receipt)) users->getUsers(receipt);
}

void ZvSignalSdk::updateUser(const User& user, ReceiptListener* receipt) {
    UserManagerListener* users = ZuvaSDKManager::userManager;
    if (ready(users, "updateUser", receipt)) users->update(user.getUserExtendJson(), user.getSession_id(), receipt);
}

bool ZvSignalSdk::isJoinedRoom() const {
    UserManagerListener* users = ZuvaSDKManager::userManager;
    return users && users->isLogin();
}

// ---- messages --------------------------------------------------------------------------------

void ZvSignalSdk::sendBroadcastRpc(const std::string& message, long long type, int delay, ReceiptListener* receipt) {
    RpcManagerListener* rpc = ZuvaSDKManager::rpcManager;
    if (ready(rpc, "sendBroadcastRpc", receipt)) rpc->sendBroadcastRpc(message, type, delay, receipt);
}

void ZvSignalSdk::sendBroadcastRpc(const std::string& message, const std::string& snapshotKey, long long type,
                                   int delay, ReceiptListener* receipt) {
    RpcManagerListener* rpc = ZuvaSDKManager::rpcManager;
    if (ready(rpc, "sendBroadcastRpc", receipt)) rpc->sendBroadcastRpc(message, snapshotKey, type, delay, receipt);
}

void ZvSignalSdk::removeSnapshot(const std::string& snapshotKey, ReceiptListener* receipt) {
    RpcManagerListener* rpc = ZuvaSDKManager::rpcManager;
    if (ready(rpc, "removeSnapshot", receipt)) rpc->removeSnapshot(snapshotKey, receipt);
}

void ZvSignalSdk::sendTcpBroadcastRpc(const std::string& message, long long type, int delay, ReceiptListener* receipt) {
    RpcManagerListener* rpc = ZuvaSDKManager::rpcManager;
    if (ready(rpc, "sendTcpBroadcastRpc", receipt)) rpc->sendTcpBroadcastRpc(message, type, delay, receipt);
}

// The remote-call manager takes the delay before the receiver.
void ZvSignalSdk::sendUnicastRpc(const std::string& message, long long type, const std::string& receiverSessionId,
                                 int delay, ReceiptListener* receipt) {
    RpcManagerListener* rpc = ZuvaSDKManager::rpcManager;
    if (ready(rpc, "sendUnicastRpc", receipt)) rpc->sendUnicastRpc(message, type, delay, receiverSessionId, receipt);
}

void ZvSignalSdk::sendUnicastSessionRpc(const std::string& message, long long type,
                                        const std::string& receiverSessionId, int delay, ReceiptListener* receipt) {
    RpcManagerListener* rpc = ZuvaSDKManager::rpcManager;
    if (ready(rpc, "sendUnicastSessionRpc", receipt)) {
        rpc->sendUnicastSessionRpc(message, type, delay, receiverSessionId, receipt);
    }
}

void ZvSignalSdk::sendTcpUnicastRpc(const std::string& message, long long type, const std::string& receiverSessionId,
                                    int delay, ReceiptListener* receipt) {
    RpcManagerListener* rpc = ZuvaSDKManager::rpcManager;
    if (ready(rpc, "sendTcpUnicastRpc", receipt)) {
        rpc->sendTcpUnicastRpc(message, type, delay, receiverSessionId, receipt);
    }
}

void ZvSignalSdk::sendBroadcastChat(const std::string& message, ReceiptListener* receipt) {
    ChatManagerListener* chat = ZuvaSDKManager::chatManager;
    if (ready(chat, "sendBroadcastChat", receipt)) chat->sendBroadcastChat(message, receipt);
}

void ZvSignalSdk::sendUnicastChat(const std::string& message, const std::string& receiverSessionId,
                                  ReceiptListener* receipt) {
    ChatManagerListener* chat = ZuvaSDKManager::chatManager;
    if (ready(chat, "sendUnicastChat", receipt)) chat->sendUnicastChat(message, receiverSessionId, receipt);
}

void ZvSignalSdk::sendBroadcastPkg(const std::string& message, long long type, ReceiptListener* receipt) {
    PkgManagerListener* pkg = ZuvaSDKManager::pkgManager;
    if (ready(pkg, "sendBroadcastPkg", receipt)) pkg->sendBroadcastPkg(message, type, receipt);
}

void ZvSignalSdk::sendTcpBroadcastPkg(const std::string& message, long long type, ReceiptListener* receipt) {
    PkgManagerListener* pkg = ZuvaSDKManager::pkgManager;
    if (ready(pkg, "sendTcpBroadcastPkg", receipt)) pkg->sendTcpBroadcastPkg(message, type, receipt);
}

void ZvSignalSdk::sendUnicastPkg(const std::string& message, long long type, const std::string& receiverSessionId,
                                 ReceiptListener* receipt) {
    PkgManagerListener* pkg = ZuvaSDKManager::pkgManager;
    if (ready(pkg, "sendUnicastPkg", receipt)) pkg->sendUnicastPkg(message, type, receiverSessionId, receipt);
}

void ZvSignalSdk::sendStatus(const std::string& tag, const std::string& statusExtend, ReceiptListener* receipt) {
    StatusManagerListener* status = ZuvaSDKManager::statusManager;
    if (ready(status, "sendStatus", receipt)) status->pushStatus(tag, statusExtend, receipt);
}

void ZvSignalSdk::stopStatus(const std::string& statusId, ReceiptListener* receipt) {
    StatusManagerListener* status = ZuvaSDKManager::statusManager;
    if (ready(status, "stopStatus", receipt)) status->deleteStatus(statusId, receipt);
}

// ---- room and own streams --------------------------------------------------------------------

void ZvSignalSdk::joinRoom(const User& user, const std::string& roomId, const std::string& roomName,
                           ReceiptListener* receipt) {
    d->joinRoom(user, roomId, roomName, receipt);
}

void ZvSignalSdk::leaveRoom(ReceiptListener* receipt) { d->leaveRoom(receipt); }

std::string ZvSignalSdk::getCurrentRoomId() { return d->getCurrentRoomId(); }

std::string ZvSignalSdk::getCurrentRoomName() { return d->getCurrentRoomName(); }

void ZvSignalSdk::getMediaIds() { d->getMediaIds(); }

std::string ZvSignalSdk::getMediaIdsJson() { return d->getMediaIdsJson(); }

void ZvSignalSdk::startPublishStream(const Stream& stream, ReceiptListener* receipt) {
    d->startPublishStream(stream, receipt);
}

void ZvSignalSdk::stopPublishStream(const Stream& stream, ReceiptListener* receipt) {
    d->stopPublishStream(stream, receipt);
}

void ZvSignalSdk::updateStream(const Stream& stream, ReceiptListener* receipt) { d->updateStream(stream, receipt); }

void ZvSignalSdk::startRtmp(const std::string& streamId, const std::string& json, ReceiptListener* receipt) {
    d->startRtmp(streamId, json, receipt);
}

void ZvSignalSdk::updateRtmp(const std::string& streamId, const std::string& json, ReceiptListener* receipt) {
    d->updateRtmp(streamId, json, receipt);
}

void ZvSignalSdk::stopRtmp(const std::string& streamId, ReceiptListener* receipt) { d->stopRtmp(streamId, receipt); }

}  // namespace zuva
