/*
 * Sends application packages by two routes and passes received ones to the listeners. Both routes
 * first check that the room is joined, then wrap message and type in a JSON text that travels as a
 * string inside the outer body. The HTTP route puts the finished body on sendQueue, and runHttp
 * reports to the receipt once the reply is in. The packet route calls SendMsg on the caller's
 * thread and reports before the send returns. Only the packet broadcast keeps state between sends:
 * the token whose exclusion list has already left.
 */
#include "Sdk/v3/manager/pkgmanager.h"

#include <json/json.h>

#include <stdexcept>

#include "Sdk/signal/packagebean.h"
#include "Sdk/signal/signalmanager.h"
#include "Sdk/utils/jsonutil.h"
#include "Sdk/utils/responseutils.h"
#include "Sdk/v3/manager/roomhttpcall.h"
#include "Sdk/v3/manager/usermanagerlistener.h"
#include "Sdk/v3/manager/zuvasdkmanager.h"
#include "Sdk/zuvasdk.h"

namespace zuva {

// The queued task holds a reference to this object, not a copy, so it needs static storage: a
// local HttpSend would be gone when runHttp reads it.
const PkgManager::HttpSend PkgManager::broadcast{kBroadcastPath, kBroadcastEvent,
                                                 "PkgManager:The broadcast RPC was successful",
                                                 "PkgManager:The broadcast RPC failed"};
const PkgManager::HttpSend PkgManager::unicast{kUnicastPath, kUnicastEvent,
                                               "PkgManager:The sendUnicastPkg RPC was successful",
                                               "PkgManager:The sendUnicastPkg RPC failed"};

PkgManager::PkgManager(SignalManager* signal) : PkgManager(signal, Timings()) {}

PkgManager::PkgManager(SignalManager* signal, const Timings& timings) : timings(timings), signal(signal) {}

PkgManager::~PkgManager() {
    // Queued tasks capture this and read timings, so they must finish while the object is still
    // whole.
    sendQueue.waitAll();
    // Waits for the deliveries the dispatcher has in progress.
    PkgManagerBase::clearListener();
}

// The qualified names matter in these three overrides: an unqualified call would find the override
// itself and recurse without end.
void PkgManager::addListener(PkgListener* listener) { PkgManagerBase::addListener(listener); }
void PkgManager::removeListener(PkgListener* listener) { PkgManagerBase::removeListener(listener); }
void PkgManager::clearListener() { PkgManagerBase::clearListener(); }

// Forgets only the token; the listeners stay registered.
void PkgManager::clear() {
    std::lock_guard<std::mutex> lock(tokenMutex);
    tcpSessionToken.clear();
}

// Without a user manager the room counts as not joined. The same text goes to the log and the
// receipt, for example "PkgManager:sendUnicastPkg: please join the room first", and the receipt
// hears it on the caller's thread before the send returns.
bool PkgManager::checkInRoom(const char* operation, ReceiptListener* receipt) {
    UserManagerListener* users = ZuvaSDKManager::userManager;
    if (users && users->isLogin()) return true;
    const std::string text = std::string("PkgManager:") + operation + ": please join the room first";
    ZV_INFO(text);
    if (receipt) receipt->onError(text);
    return false;
}

std::string PkgManager::innerBody(const std::string& message, long long type) {
    Json::Value inner(Json::objectValue);
    inner["message"] = message;
    // long long and Json::Int64 can be distinct types of the same width, which would make the
    // choice of a Json::Value constructor ambiguous without the cast.
    inner["type"] = static_cast<Json::Int64>(type);
    return json::write(inner);
}

// ---- HTTP ----

void PkgManager::sendBroadcastPkg(const std::string& message, long long type, ReceiptListener* receipt) {
    if (!checkInRoom("sendBroadcastPkg", receipt)) return;
    // Read once, when the send is made: body and error handling then speak of the same token even
    // if the session changes while the request is queued.
    const std::string token = RoomHttpCall::session().getSession_token();
    Json::Value body(Json::objectValue);
    body["body"] = innerBody(message, type);
    // The sender's own token (not its session id) keeps the package from coming back to it.
    body["other_than_session_ids"] = Json::Value(Json::arrayValue);
    body["other_than_session_ids"].append(token);
    body["session_token"] = token;
    sendHttp(broadcast, json::write(body), token, receipt);
}

void PkgManager::sendUnicastPkg(const std::string& message, long long type, const std::string& receiverSessionId,
                                ReceiptListener* receipt) {
    if (!checkInRoom("sendUnicastPkg", receipt)) return;
    const std::string token = RoomHttpCall::session().getSession_token();
    Json::Value body(Json::objectValue);
    body["body"] = innerBody(message, type);
    body["session_token"] = token;
    // The receiver is named by its session id, unlike the exclusion list of a broadcast, which
    // holds tokens.
    body["to_session_id"] = receiverSessionId;
    sendHttp(unicast, json::write(body), token, receipt);
}

void PkgManager::sendHttp(const HttpSend& kind, const std::string& body, const std::string& token,
                          ReceiptListener* receipt) {
    try {
        // Body and token are copied because the caller's strings may be gone when the task runs.
        // The receipt is a bare pointer, so it has to stay alive until it has heard the outcome.
        sendQueue.post([this, &kind, body, token, receipt] { runHttp(kind, body, token, receipt); });
    } catch (const std::exception& error) {
        ZV_INFO(std::string(kind.failureLine) + error.what());
        // Here the receipt hears the error on the caller's thread instead of from runHttp.
        if (receipt) receipt->onError(error.what());
    }
}

void PkgManager::runHttp(const HttpSend& kind, const std::string& body, const std::string& token,
                         ReceiptListener* receipt) {
    const HttpRs result = RoomHttpCall::post(kind.path, body, timings.roomCallTimeout);
    // No usable reply: this case is tested first because the reply body can be judged only after a
    // successful transfer.
    if (!result.success) {
        RoomHttpCall::recordNoReply(kind.event, body, result);
        const std::string text = RoomHttpCall::failureText(result, result.url);
        ZV_INFO(kind.failureLine + text);
        if (receipt) receipt->onError(text);
        return;
    }
    // A transfer can succeed and still carry a refusal: a reply code other than 0 is a failure,
    // and the receipt gets the raw reply.
    if (ResponseUtils::getCode(result.replyBody) != 0) {
        RoomHttpCall::recordRefusal(kind.event, body, result, token);
        ZV_INFO(kind.failureLine + result.replyBody);
        if (receipt) receipt->onError(result.replyBody);
        return;
    }
    ZV_INFO(kind.successLine);
    if (receipt) receipt->onSuccess();
}

// ---- packets ----

void PkgManager::sendTcpBroadcastPkg(const std::string& message, long long type, ReceiptListener* receipt) {
    if (!checkInRoom("sendTcpBroadcastPkg", receipt)) return;
    const std::string token = RoomHttpCall::session().getSession_token();
    Json::Value body(Json::objectValue);
    body["body"] = innerBody(message, type);
    // The server keeps the exclusion list per session: it travels with the first broadcast of a
    // session token only (and again after clear()).
    bool withExclusion = false;
    {
        std::lock_guard<std::mutex> lock(tokenMutex);
        // With token "A" the first broadcast carries the list and the second does not; a change to
        // "B" sends it again. The empty test covers a session token that is itself empty, which
        // would otherwise compare equal.
        withExclusion = tcpSessionToken.empty() || tcpSessionToken != token;
    }
    if (withExclusion) {
        body["other_than_session_ids"] = Json::Value(Json::arrayValue);
        body["other_than_session_ids"].append(token);
    }
    // tokenMutex is not held here, since the receipt is called inside sendPacket and may itself
    // call clear() or broadcast again, which would deadlock.
    const bool queued = sendPacket(C2S_BROADCAST_PKG, json::write(body), receipt);
    // Only a list that left counts as told: otherwise the next broadcast carries it.
    if (withExclusion && queued) {
        std::lock_guard<std::mutex> lock(tokenMutex);
        tcpSessionToken = token;
    }
}

void PkgManager::sendTcpUnicastPkg(const std::string& message, long long type, const std::string& receiverSessionId,
                                   ReceiptListener* receipt) {
    if (!checkInRoom("sendTcpUnicastPkg", receipt)) return;
    Json::Value body(Json::objectValue);
    body["body"] = innerBody(message, type);
    body["to_session_id"] = receiverSessionId;
    sendPacket(C2S_UNICAST_PKG, json::write(body), receipt);
}

// Success means that SendMsg returned 0, not that the server has answered. The receipt is called
// before this method returns.
bool PkgManager::sendPacket(char type, const std::string& body, ReceiptListener* receipt) {
    PackageBean packet(type, body);
    SignalManager* target = signal ? signal : SignalManager::getInstance();
    // The length covers header and body, as frameBuffer holds both.
    const bool queued =
        target->SendMsg(packet.frameBuffer.data(), packet.bodyLength + kPackageHeaderSize, 1, target->getMsgId()) == 0;
    if (receipt) {
        if (queued) {
            receipt->onSuccess();
        } else {
            receipt->onError();
        }
    }
    return queued;
}

// ---- receiving ----

void PkgManager::onSecretPkgReceive(const PkgReceiveBean& bean) {
    // Converted once for all listeners. Capturing pkg by reference is valid because
    // forEachListener makes its calls before it returns; a delivery posted to a pool would need a
    // copy.
    const Pkg pkg = bean.toPkg();
    forEachListener([&pkg](PkgListener* listener) { listener->onPkgReceive(pkg); });
}

}  // namespace zuva
