/*
 * Sends chats as JSON posts from a queue and hands received chats to the listeners once their
 * sender is known. A send checks the login on the caller's thread, then runSend() posts the body
 * and answers the receipt from the queue. A received chat is delivered at once when the user
 * manager holds its sender; otherwise it waits in pendingChats until onGetUser() brings the
 * member. pendingMutex covers the waiting and the resolved chats and is released before listeners
 * are called.
 */
#include "Sdk/v3/manager/chatmanager.h"

#include <json/json.h>

#include <utility>

#include "Sdk/utils/jsonutil.h"
#include "Sdk/utils/responseutils.h"
#include "Sdk/v3/manager/connectmanagerlistener.h"
#include "Sdk/v3/manager/roomhttpcall.h"
#include "Sdk/v3/manager/secret/netmanager.h"
#include "Sdk/v3/manager/zuvasdkmanager.h"
#include "Sdk/zuvasdk.h"

namespace zuva {

// Queued jobs keep a reference to one of these two records, so they need static lifetime.
const ChatManager::Send ChatManager::broadcast{kBroadcastPath, kBroadcastEvent, "sendBroadcastChat",
                                               "ChatManager:The broadcast message was successful",
                                               "ChatManager:The broadcast message failed"};
const ChatManager::Send ChatManager::unicast{kUnicastPath, kUnicastEvent, "sendUnicastChat",
                                             "ChatManager:Sends a message success to the specified user",
                                             "ChatManager:Sends a message failure to the specified user"};

ChatManager::ChatManager() : ChatManager(Timings()) {}

ChatManager::ChatManager(const Timings& timings) : timings(timings), users(ZuvaSDKManager::userManager) {
    if (users) users->addGetListener(this);
}

ChatManager::~ChatManager() {
    // Unregistering comes first so that no fetched member is reported to an object being
    // destroyed. The wait follows because queued jobs use this object and their receipts.
    if (users) users->removeGetListener(this);
    sendQueue.waitAll();
}

void ChatManager::log(const char* operation, int line, const std::string& text) {
    ZuvaSDK::info(kLogSource, line, operation, text);
}

// ---- listeners and resolved chats ----

void ChatManager::addListener(ChatListener* listener) { ChatManagerBase::addListener(listener); }
void ChatManager::removeListener(ChatListener* listener) { ChatManagerBase::removeListener(listener); }
void ChatManager::clearListener() { ChatManagerBase::clearListener(); }

std::list<Chat> ChatManager::getChatArr() {
    // Returns a copy. It holds just the chats that had to wait for their sender; chats delivered
    // at once are not in it.
    std::lock_guard<std::mutex> lock(pendingMutex);
    return chatArr;
}

void ChatManager::clearChatArr() {
    std::lock_guard<std::mutex> lock(pendingMutex);
    chatArr.clear();
}

// ---- sending ----

void ChatManager::sendBroadcastChat(const std::string& message) { send(broadcast, message, nullptr, nullptr); }

void ChatManager::sendBroadcastChat(const std::string& message, ReceiptListener* receipt) {
    send(broadcast, message, nullptr, receipt);
}

void ChatManager::sendUnicastChat(const std::string& message, const std::string& receiverSessionId) {
    send(unicast, message, &receiverSessionId, nullptr);
}

void ChatManager::sendUnicastChat(const std::string& message, const std::string& receiverSessionId,
                                  ReceiptListener* receipt) {
    send(unicast, message, &receiverSessionId, receipt);
}

void ChatManager::send(const Send& kind, const std::string& message, const std::string* receiverSessionId,
                       ReceiptListener* receipt) {
    UserManagerListener* userManager = ZuvaSDKManager::userManager;
    if (!userManager || !userManager->isLogin()) {
        log(kind.operation, __LINE__, "ChatManager:Please login to the room first");
        // A refused send is answered here, before the call returns, and nothing is queued.
        if (receipt) receipt->onError("ChatManager:Please login to the room first");
        return;
    }
    // The token is taken now and travels with the job, so a later session error is judged against
    // the token this request really used.
    const std::string token = RoomHttpCall::session().getSession_token();
    Json::Value body(Json::objectValue);
    body["message"] = message;
    // A null pointer marks a broadcast; an empty receiver id would still be sent as a member.
    if (receiverSessionId) body["to_session_id"] = *receiverSessionId;
    body["session_token"] = token;
    const std::string text = json::write(body);
    // The receipt is held as a bare pointer and must stay alive until the job has answered it.
    sendQueue.post([this, &kind, text, token, receipt] { runSend(kind, text, token, receipt); });
}

void ChatManager::runSend(const Send& kind, const std::string& body, const std::string& token,
                          ReceiptListener* receipt) {
    const HttpRs result = RoomHttpCall::post(kind.path, body, timings.roomCallTimeout);
    // Delivered only when the server says so, not merely because the transfer worked.
    if (result.success && ResponseUtils::getCode(result.replyBody) == 0) {
        if (receipt) {
            log("operator()", __LINE__, kind.successLine);
            receipt->onSuccess();
        }
        return;
    }
    // A failed transfer points to the address, so the HTTP server is changed. A reply with an
    // error code came from a working server, so it is only checked for an expired session.
    if (!result.success) {
        NetManager::getInstance()->changeHttpIp();
    } else if (ConnectManagerListener* connect = ZuvaSDKManager::connectManager) {
        connect->checkHttp(result.replyBody, token);
    }
    // Recorded with or without a receipt; the log line and onError() below need one.
    RoomHttpCall::recordFailure(kind.event, body, result, true);
    if (receipt) {
        log("operator()", __LINE__, kind.failureLine);
        receipt->onError();
    }
}

// ---- receiving ----

void ChatManager::onSecretChatReceive(const ChatReceiveBean& bean) {
    Chat chat = bean.toChat();
    const std::string& sender = bean.send_session_id;
    // The user manager is read once, so the null check and the later calls use the same pointer.
    UserManagerListener* userManager = ZuvaSDKManager::userManager;
    if (userManager && userManager->isExistUser(sender)) {
        chat = userManager->getUser(sender);
        deliver(chat);
        return;
    }
    bool firstOfSender = false;
    {
        std::lock_guard<std::mutex> lock(pendingMutex);
        // operator[] creates an empty list for a new sender, so an empty list means no fetch is
        // under way. Of two chats from "s1", the first finds it empty and fetches, the second
        // finds one chat and just waits.
        std::list<Chat>& waiting = pendingChats[sender];
        firstOfSender = waiting.empty();
        waiting.push_back(std::move(chat));
    }
    // One fetch per sender; its later chats wait for the same answer.
    if (firstOfSender && userManager) userManager->getNetUser(sender);
}

void ChatManager::onGetUser(const User& user) {
    std::list<Chat> resolved;
    {
        std::lock_guard<std::mutex> lock(pendingMutex);
        const auto found = pendingChats.find(user.getSession_id());
        // Fetched members with no waiting chats are normal and need nothing here.
        if (found == pendingChats.end()) return;
        resolved = std::move(found->second);
        // With the entry gone, the next chat of a still unknown sender starts a new fetch.
        pendingChats.erase(found);
        for (Chat& chat : resolved) {
            chat = user;
            chatArr.push_back(chat);
        }
    }
    // The chats are already in chatArr at this point, and the lock is free, so a listener may call
    // getChatArr() or clearChatArr().
    for (const Chat& chat : resolved) deliver(chat);
}

void ChatManager::deliver(const Chat& chat) {
    forEachListener([&chat](ChatListener* listener) { listener->onChatReceive(chat); });
}

}  // namespace zuva
