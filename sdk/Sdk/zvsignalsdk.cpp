/*
 * Forwards the application's signalling calls to the room managers, or to the private part d for
 * login, room and stream work. A manager call first makes an Entered, then reads its pointer from
 * ZuvaSDKManager and tests it with live() or ready(), so the shut-down can wait for calls under
 * way before it destroys the managers. configureTimings has to come before the signalling parts
 * exist, and initSdk before calls that need a manager. Without a manager the queries made here
 * answer false, an empty string, an empty list or an empty User, and commands stop at ready().
 */
#include "Sdk/zvsignalsdk.h"

#include "Sdk/signal/signalmanager.h"
#include "Sdk/signalsdkparts.h"
#include "Sdk/signaltimings.h"
#include "Sdk/utils/httper.h"
#include "Sdk/utils/zuvalog.h"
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

// Marks a facade call under way: the shut-down waits for it before it destroys the managers it
// uses. Made before the call reads a manager pointer or the shut-down flag, so a call that saw the
// flag unset is waited for.
struct Entered {
    // Paired with leaveCall() in the destructor, so an early return or an exception also ends the
    // mark.
    Entered() { SignalSdkParts::process().enterCall(); }
    ~Entered() { SignalSdkParts::process().leaveCall(); }
    // A copy would run leaveCall() twice for one enterCall() and upset the pairing.
    Entered(const Entered&) = delete;
    Entered& operator=(const Entered&) = delete;
};

// A manager, or none once the SDK is shut down (queries then answer empty).
template <typename Manager>
Manager* live(Manager* manager) {
    // The caller has already read the pointer when this runs, so its Entered must exist before the
    // argument is evaluated.
    return ZvSignalSdkPrivate::shutDown() ? nullptr : manager;
}

// A manager pointer passed as present converts to false when null. The receipt is optional, for
// operations that have none to offer.
bool ready(bool present, const char* operation, ReceiptListener* receipt = nullptr) {
    return ZvSignalSdkPrivate::managersReady(present, operation, receipt);
}

// Adds or removes a listener on a manager list; null listeners change nothing.
template <typename Manager, typename Listener>
void addTo(Manager* manager, Listener* listener, const char* operation) {
    // The null test comes first, so a null listener returns without consulting ready().
    if (listener && ready(manager, operation)) manager->addListener(listener);
}

// After the shut-down a removal is quietly done already: nothing calls listeners any more.
template <typename Manager, typename Listener>
void removeFrom(Manager* manager, Listener* listener, const char* operation) {
    // Tested ahead of ready(), so a late removal, for example from a listener's destructor, does
    // not count as a call on a missing manager.
    if (ZvSignalSdkPrivate::shutDown()) return;
    if (listener && ready(manager, operation)) manager->removeListener(listener);
}

}  // namespace

// The facade is held by the process-wide parts, so the caller does not own the returned pointer.
ZvSignalSdk* ZvSignalSdk::getInstance() { return &SignalSdkParts::process().facade(); }

// The timings are read here, once, which is why configureTimings has to run earlier. The parts
// learn of d only after it is fully built.
ZvSignalSdk::ZvSignalSdk() : d(new ZvSignalSdkPrivate(SignalSdkParts::process().timings().facade)) {
    SignalSdkParts::process().facadeMade(*d);
}

// d is owned by the facade alone and dies with it.
ZvSignalSdk::~ZvSignalSdk() { delete d; }

// Returns false, with the reason in the log, for text that does not parse or when the parts exist
// already.
bool ZvSignalSdk::configureTimings(const std::string& text) {
    // Parsed into a local object, so refused text never reaches the parts.
    SignalSdkTimings timings;
    std::string why;
    if (!parseSignalTimings(text, timings, why)) {
        ZV_INFO("ZvSignalSdk:timings refused: " + why);
        return false;
    }
    if (!SignalSdkParts::configure(timings)) {
        ZV_INFO("ZvSignalSdk:timings refused: the signalling parts exist already");
        return false;
    }
    return true;
}

// ---- start and configuration -----------------------------------------------------------------

void ZvSignalSdk::initSdk(const std::string& organizationKey, int versionNumber, const std::string& serverGroup) {
    const Entered entered;
    // The managers need not exist yet at the first start, so present is given as true and does not
    // decide the result.
    if (!ready(true, "initSdk")) return;
    NetManager* net = NetManager::getInstance();
    // Set before loadServer() below, so that the load starts with the group already in place.
    net->setServerGroup(serverGroup);
    ZuvaSDKVersion version(versionNumber);
    // The constructor sets just the code: versionNumber 7 gives code 7 and type 0. Without type 2,
    // ZuvaSDK::init would store the key and version and return without making the managers.
    version.versionType = ZuvaSDKVersion::kRoomManagersType;
    ZuvaSDK::init(organizationKey, version);
    // Still null if init made no managers, as after a shut-down; then d is not registered and the
    // SDK is not marked as started.
    if (UserManagerListener* users = ZuvaSDKManager::userManager) {
        // Registers the private part for member events, ahead of listeners the application can add
        // once this call has made the managers.
        users->addListener(d);
        ZvSignalSdkPrivate::markStarted();
    }
    net->loadServer(nullptr, false);
}

// Makes no Entered: the shut-down waits for marked calls, so a mark held here would make it wait
// for itself.
void ZvSignalSdk::shutdown() { SignalSdkParts::process().shutDown(); }

// Reads the flag and touches no manager, so it needs no Entered.
bool ZvSignalSdk::isShutDown() const { return ZvSignalSdkPrivate::shutDown(); }

void ZvSignalSdk::setCustomServer(const std::string& url) {
    const Entered entered;
    // Not tested with ready(), since the URL is kept outside the room managers and can be set
    // before initSdk. The same goes for the proxy below.
    ZuvaSDK::setCustomServer(url);
}

void ZvSignalSdk::setNetworkProxy(const std::string& host, int port) {
    const Entered entered;
    Httper::getInstance()->setNetworkProxy(host, port);
}

// ---- listeners -------------------------------------------------------------------------------

void ZvSignalSdk::addUserListener(UserListener* l) {
    const Entered entered;
    // The pattern for the add functions below. The manager pointer is read here, after Entered is
    // made. The manager is handed the bare pointer, so the listener has to stay alive until it is
    // removed.
    addTo(ZuvaSDKManager::userManager, l, "addUserListener");
}
void ZvSignalSdk::removeUserListener(UserListener* l) {
    const Entered entered;
    // The pattern for the removals below: quiet after the shut-down, otherwise the same tests as
    // for adding.
    removeFrom(ZuvaSDKManager::userManager, l, "removeUserListener");
}
void ZvSignalSdk::addConnectListener(ConnectListener* l) {
    const Entered entered;
    addTo(ZuvaSDKManager::connectManager, l, "addConnectListener");
}
void ZvSignalSdk::removeConnectListener(ConnectListener* l) {
    const Entered entered;
    removeFrom(ZuvaSDKManager::connectManager, l, "removeConnectListener");
}
void ZvSignalSdk::addRpcListener(RpcListener* l) {
    const Entered entered;
    addTo(ZuvaSDKManager::rpcManager, l, "addRpcListener");
}
void ZvSignalSdk::removeRpcListener(RpcListener* l) {
    const Entered entered;
    removeFrom(ZuvaSDKManager::rpcManager, l, "removeRpcListener");
}
void ZvSignalSdk::addPkgListener(PkgListener* l) {
    const Entered entered;
    addTo(ZuvaSDKManager::pkgManager, l, "addPkgListener");
}
void ZvSignalSdk::removePkgListener(PkgListener* l) {
    const Entered entered;
    removeFrom(ZuvaSDKManager::pkgManager, l, "removePkgListener");
}
void ZvSignalSdk::addStreamListener(StreamListener* l) {
    const Entered entered;
    addTo(ZuvaSDKManager::streamManager, l, "addStreamListener");
}
void ZvSignalSdk::removeStreamListener(StreamListener* l) {
    const Entered entered;
    removeFrom(ZuvaSDKManager::streamManager, l, "removeStreamListener");
}
void ZvSignalSdk::addStatusListener(StatusListener* l) {
    const Entered entered;
    addTo(ZuvaSDKManager::statusManager, l, "addStatusListener");
}
void ZvSignalSdk::removeStatusListener(StatusListener* l) {
    const Entered entered;
    removeFrom(ZuvaSDKManager::statusManager, l, "removeStatusListener");
}
void ZvSignalSdk::addChatListener(ChatListener* l) {
    const Entered entered;
    addTo(ZuvaSDKManager::chatManager, l, "addChatListener");
}
void ZvSignalSdk::removeChatListener(ChatListener* l) {
    const Entered entered;
    removeFrom(ZuvaSDKManager::chatManager, l, "removeChatListener");
}
void ZvSignalSdk::addLogListener(LogListener* l) {
    const Entered entered;
    // logManager is null until initSdk has made the managers, so lines logged earlier go to
    // standard error and cannot be received by a listener.
    addTo(ZuvaSDKManager::logManager, l, "addLogListener");
}
void ZvSignalSdk::removeLogListener(LogListener* l) {
    const Entered entered;
    removeFrom(ZuvaSDKManager::logManager, l, "removeLogListener");
}

// ---- session and identity --------------------------------------------------------------------

void ZvSignalSdk::login(const std::string& userId, ReceiptListener* receipt) {
    const Entered entered;
    // No live() or ready() here: the facade marks the call and leaves the rest to d. The other
    // calls that go straight to d work the same way.
    d->login(userId, receipt);
}

void ZvSignalSdk::disconnect() {
    const Entered entered;
    // After the shut-down live() gives null even if the pointer was still set, so ready() is told
    // that no manager is present.
    ConnectManagerListener* connect = live(ZuvaSDKManager::connectManager);
    if (ready(connect, "disconnect")) connect->disconnect();
}

// The same as disconnect(), which makes the Entered. It sends no separate request to leave the
// room.
void ZvSignalSdk::logout() { disconnect(); }

void ZvSignalSdk::reconnectTcp() {
    const Entered entered;
    ConnectManagerListener* connect = live(ZuvaSDKManager::connectManager);
    if (ready(connect, "reconnectTcp")) connect->reconnectTcp();
}

void ZvSignalSdk::setNetworkIsConnected(bool connected) {
    const Entered entered;
    ConnectManagerListener* connect = live(ZuvaSDKManager::connectManager);
    if (ready(connect, "setNetworkIsConnected")) connect->setNetworkIsConnect(connected);
}

bool ZvSignalSdk::isUdp() const {
    const Entered entered;
    // Asks SignalManager rather than a manager from ZuvaSDKManager, so there is no pointer to test
    // and the shut-down flag is not looked at.
    return SignalManager::getInstance()->isUdp();
}

bool ZvSignalSdk::isLogin() const {
    const Entered entered;
    ConnectManagerListener* connect = live(ZuvaSDKManager::connectManager);
    // True means the connection is up, not that a room is joined; isJoinedRoom() tells that.
    return connect && connect->isConnect();
}

std::string ZvSignalSdk::getUserId() {
    const Entered entered;
    return d->getUserId();
}

std::string ZvSignalSdk::getSelfSessionId() const {
    const Entered entered;
    ConnectManagerListener* connect = live(ZuvaSDKManager::connectManager);
    // The result is built before entered is destroyed, so the manager cannot be taken away while
    // its session is being read.
    return connect ? connect->getSession().getSession_id() : std::string();
}

int ZvSignalSdk::getSelfRole() {
    const Entered entered;
    return d->getSelfRole();
}

void ZvSignalSdk::setRole(int role) {
    const Entered entered;
    d->setRole(role);
}

// ---- members ---------------------------------------------------------------------------------

User ZvSignalSdk::getSelfUser() {
    const Entered entered;
    UserManagerListener* users = live(ZuvaSDKManager::userManager);
    // An empty User stands for no manager, so callers need no separate null case.
    return users ? users->getSelfUser() : User();
}

std::list<User> ZvSignalSdk::getUserList() const {
    const Entered entered;
    UserManagerListener* users = live(ZuvaSDKManager::userManager);
    // The caller gets its own list; later joins and leaves do not change it.
    return users ? users->getUserArr() : std::list<User>();
}

User ZvSignalSdk::getUserBySessionId(const std::string& sessionId) {
    const Entered entered;
    UserManagerListener* users = live(ZuvaSDKManager::userManager);
    return users ? users->getUser(sessionId) : User();
}

void ZvSignalSdk::getUsers(ReceiptListener* receipt) {
    const Entered entered;
    UserManagerListener* users = live(ZuvaSDKManager::userManager);
    // ready() is given the receipt as well, and the manager gets it just when the test passes. The
    // other operations with a receipt that test ready() do the same.
    if (ready(users, "getUsers", receipt)) users->getUsers(receipt);
}

void ZvSignalSdk::updateUser(const User& user, ReceiptListener* receipt) {
    const Entered entered;
    UserManagerListener* users = live(ZuvaSDKManager::userManager);
    // What getUserExtendJson() yields and the session id are passed on; a change to another field
    // of user that is not part of that text has no effect here. The session id selects the
    // overload that names a member.
    if (ready(users, "updateUser", receipt)) users->update(user.getUserExtendJson(), user.getSession_id(), receipt);
}

bool ZvSignalSdk::isJoinedRoom() const {
    const Entered entered;
    UserManagerListener* users = live(ZuvaSDKManager::userManager);
    // The user manager's isLogin() is about the room, while the facade's isLogin() asks the
    // connect manager.
    return users && users->isLogin();
}

// ---- messages --------------------------------------------------------------------------------

void ZvSignalSdk::sendBroadcastRpc(const std::string& message, long long type, int delay, ReceiptListener* receipt) {
    const Entered entered;
    RpcManagerListener* rpc = live(ZuvaSDKManager::rpcManager);
    // The pattern for the sends below: type and delay go on unchanged, with no range check here.
    if (ready(rpc, "sendBroadcastRpc", receipt)) rpc->sendBroadcastRpc(message, type, delay, receipt);
}

// A string as the second argument selects this overload; a number there selects the one without a
// snapshot key.
void ZvSignalSdk::sendBroadcastRpc(const std::string& message, const std::string& snapshotKey, long long type,
                                   int delay, ReceiptListener* receipt) {
    const Entered entered;
    RpcManagerListener* rpc = live(ZuvaSDKManager::rpcManager);
    if (ready(rpc, "sendBroadcastRpc", receipt)) rpc->sendBroadcastRpc(message, snapshotKey, type, delay, receipt);
}

void ZvSignalSdk::removeSnapshot(const std::string& snapshotKey, ReceiptListener* receipt) {
    const Entered entered;
    RpcManagerListener* rpc = live(ZuvaSDKManager::rpcManager);
    // Goes to the remote-call manager because that is where sendBroadcastRpc handed over the key.
    if (ready(rpc, "removeSnapshot", receipt)) rpc->removeSnapshot(snapshotKey, receipt);
}

void ZvSignalSdk::sendTcpBroadcastRpc(const std::string& message, long long type, int delay, ReceiptListener* receipt) {
    const Entered entered;
    RpcManagerListener* rpc = live(ZuvaSDKManager::rpcManager);
    if (ready(rpc, "sendTcpBroadcastRpc", receipt)) rpc->sendTcpBroadcastRpc(message, type, delay, receipt);
}

// The remote-call manager takes the delay before the receiver.
void ZvSignalSdk::sendUnicastRpc(const std::string& message, long long type, const std::string& receiverSessionId,
                                 int delay, ReceiptListener* receipt) {
    const Entered entered;
    RpcManagerListener* rpc = live(ZuvaSDKManager::rpcManager);
    if (ready(rpc, "sendUnicastRpc", receipt)) rpc->sendUnicastRpc(message, type, delay, receiverSessionId, receipt);
}

void ZvSignalSdk::sendUnicastSessionRpc(const std::string& message, long long type,
                                        const std::string& receiverSessionId, int delay, ReceiptListener* receipt) {
    const Entered entered;
    RpcManagerListener* rpc = live(ZuvaSDKManager::rpcManager);
    if (ready(rpc, "sendUnicastSessionRpc", receipt)) {
        // Delay and receiver change places: type 5, receiver "s1", delay 100 arrives as 5, 100,
        // "s1". Keep this in step with the other two unicast calls.
        rpc->sendUnicastSessionRpc(message, type, delay, receiverSessionId, receipt);
    }
}

void ZvSignalSdk::sendTcpUnicastRpc(const std::string& message, long long type, const std::string& receiverSessionId,
                                    int delay, ReceiptListener* receipt) {
    const Entered entered;
    RpcManagerListener* rpc = live(ZuvaSDKManager::rpcManager);
    if (ready(rpc, "sendTcpUnicastRpc", receipt)) {
        rpc->sendTcpUnicastRpc(message, type, delay, receiverSessionId, receipt);
    }
}

void ZvSignalSdk::sendBroadcastChat(const std::string& message, ReceiptListener* receipt) {
    const Entered entered;
    ChatManagerListener* chat = live(ZuvaSDKManager::chatManager);
    // Chat messages carry neither a type nor a delay.
    if (ready(chat, "sendBroadcastChat", receipt)) chat->sendBroadcastChat(message, receipt);
}

void ZvSignalSdk::sendUnicastChat(const std::string& message, const std::string& receiverSessionId,
                                  ReceiptListener* receipt) {
    const Entered entered;
    ChatManagerListener* chat = live(ZuvaSDKManager::chatManager);
    if (ready(chat, "sendUnicastChat", receipt)) chat->sendUnicastChat(message, receiverSessionId, receipt);
}

void ZvSignalSdk::sendBroadcastPkg(const std::string& message, long long type, ReceiptListener* receipt) {
    const Entered entered;
    PkgManagerListener* pkg = live(ZuvaSDKManager::pkgManager);
    if (ready(pkg, "sendBroadcastPkg", receipt)) pkg->sendBroadcastPkg(message, type, receipt);
}

void ZvSignalSdk::sendTcpBroadcastPkg(const std::string& message, long long type, ReceiptListener* receipt) {
    const Entered entered;
    PkgManagerListener* pkg = live(ZuvaSDKManager::pkgManager);
    if (ready(pkg, "sendTcpBroadcastPkg", receipt)) pkg->sendTcpBroadcastPkg(message, type, receipt);
}

void ZvSignalSdk::sendUnicastPkg(const std::string& message, long long type, const std::string& receiverSessionId,
                                 ReceiptListener* receipt) {
    const Entered entered;
    PkgManagerListener* pkg = live(ZuvaSDKManager::pkgManager);
    // Packages have no delay, so the receiver keeps its place here, unlike in the remote calls.
    if (ready(pkg, "sendUnicastPkg", receipt)) pkg->sendUnicastPkg(message, type, receiverSessionId, receipt);
}

void ZvSignalSdk::sendStatus(const std::string& tag, const std::string& statusExtend, ReceiptListener* receipt) {
    const Entered entered;
    StatusManagerListener* status = live(ZuvaSDKManager::statusManager);
    // The manager's names differ from the facade's: sending is pushStatus and stopping is
    // deleteStatus.
    if (ready(status, "sendStatus", receipt)) status->pushStatus(tag, statusExtend, receipt);
}

void ZvSignalSdk::stopStatus(const std::string& statusId, ReceiptListener* receipt) {
    const Entered entered;
    StatusManagerListener* status = live(ZuvaSDKManager::statusManager);
    // Takes a status id, while sendStatus takes a tag; the facade does not translate one into the
    // other.
    if (ready(status, "stopStatus", receipt)) status->deleteStatus(statusId, receipt);
}

// ---- room and own streams --------------------------------------------------------------------

void ZvSignalSdk::joinRoom(const User& user, const std::string& roomId, const std::string& roomName,
                           ReceiptListener* receipt) {
    const Entered entered;
    // The Entered above spans the whole call into d, so managers that d uses during it are not
    // destroyed meanwhile.
    d->joinRoom(user, roomId, roomName, receipt);
}

void ZvSignalSdk::leaveRoom(ReceiptListener* receipt) {
    const Entered entered;
    d->leaveRoom(receipt);
}

std::string ZvSignalSdk::getCurrentRoomId() {
    const Entered entered;
    // Room id and name come from d, not from a manager, so live() is not needed to guard a
    // pointer.
    return d->getCurrentRoomId();
}

std::string ZvSignalSdk::getCurrentRoomName() {
    const Entered entered;
    return d->getCurrentRoomName();
}

void ZvSignalSdk::getMediaIds() {
    const Entered entered;
    // Returns nothing to the caller; getMediaIdsJson() is the call that hands back text.
    d->getMediaIds();
}

std::string ZvSignalSdk::getMediaIdsJson() {
    const Entered entered;
    return d->getMediaIdsJson();
}

void ZvSignalSdk::startPublishStream(const Stream& stream, ReceiptListener* receipt) {
    const Entered entered;
    d->startPublishStream(stream, receipt);
}

void ZvSignalSdk::stopPublishStream(const Stream& stream, ReceiptListener* receipt) {
    const Entered entered;
    d->stopPublishStream(stream, receipt);
}

void ZvSignalSdk::updateStream(const Stream& stream, ReceiptListener* receipt) {
    const Entered entered;
    d->updateStream(stream, receipt);
}

void ZvSignalSdk::startRtmp(const std::string& streamId, const std::string& json, ReceiptListener* receipt) {
    const Entered entered;
    // The JSON text is passed on as it is, without being parsed or checked here.
    d->startRtmp(streamId, json, receipt);
}

void ZvSignalSdk::updateRtmp(const std::string& streamId, const std::string& json, ReceiptListener* receipt) {
    const Entered entered;
    d->updateRtmp(streamId, json, receipt);
}

void ZvSignalSdk::stopRtmp(const std::string& streamId, ReceiptListener* receipt) {
    const Entered entered;
    d->stopRtmp(streamId, receipt);
}

}  // namespace zuva
