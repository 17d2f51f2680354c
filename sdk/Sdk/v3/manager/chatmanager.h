#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <string>

#include "Sdk/v3/manager/chatmanagerbase.h"
#include "Sdk/v3/manager/chatmanagerlistener.h"
#include "Sdk/v3/manager/getuserlistener.h"
#include "Sdk/v3/manager/roomhttpcall.h"
#include "Sdk/v3/manager/secret/secretchatmanagerlistener.h"
#include "Sdk/v3/manager/sendqueue.h"
#include "Sdk/v3/manager/usermanagerlistener.h"

namespace zuva {

// Sends the own member's chat messages to the room over HTTP and delivers the other members'
// chats to the ChatListeners with the sender's member record. A chat whose sender the user
// manager does not hold yet waits (with the later chats of that sender) until the user manager
// has fetched the member and calls onGetUser.
class ChatManager : public ChatManagerListener,
                    public ChatManagerBase,
                    public SecretChatManagerListener,
                    public GetUserListener {
public:
    static constexpr const char* kBroadcastPath = "room/chat/broadcast.do";
    static constexpr const char* kUnicastPath = "room/chat/unicast.do";
    // Error events of a failed send.
    static constexpr uint32_t kUnicastEvent = 1005;
    static constexpr uint32_t kBroadcastEvent = 1006;
    // Source path the chat log lines carry.
    static constexpr const char* kLogSource = "../ZvMediaSdk/ZvSignalSdk/PcZVSDK/Sdk/v3/manager/chatmanager";

    struct Timings {
        std::chrono::milliseconds roomCallTimeout = RoomHttpCall::kTimeout;
    };

    // Registers with the user manager of ZuvaSDKManager to hear of fetched members.
    ChatManager();
    explicit ChatManager(const Timings& timings);
    // Unregisters and waits for the sends in flight.
    ~ChatManager() override;

    // ChatManagerListener
    std::list<Chat> getChatArr() override;
    void clearChatArr() override;
    void sendBroadcastChat(const std::string& message) override;
    void sendBroadcastChat(const std::string& message, ReceiptListener* receipt) override;
    void sendUnicastChat(const std::string& message, const std::string& receiverSessionId) override;
    void sendUnicastChat(const std::string& message, const std::string& receiverSessionId,
                         ReceiptListener* receipt) override;
    void addListener(ChatListener* listener) override;
    void removeListener(ChatListener* listener) override;
    void clearListener() override;

    // SecretChatManagerListener
    void onSecretChatReceive(const ChatReceiveBean& bean) override;

    // GetUserListener
    void onGetUser(const User& user) override;

private:
    // What differs between a broadcast and a unicast.
    struct Send {
        const char* path;
        uint32_t event;
        const char* operation;  // of the room check's log line
        const char* successLine;
        const char* failureLine;
    };
    static const Send broadcast;
    static const Send unicast;

    void send(const Send& kind, const std::string& message, const std::string* receiverSessionId,
              ReceiptListener* receipt);
    void runSend(const Send& kind, const std::string& body, const std::string& token, ReceiptListener* receipt);
    void deliver(const Chat& chat);
    static void log(const char* operation, int line, const std::string& text);

    std::mutex pendingMutex;  // guards pendingChats and chatArr; never held while listeners are called
    std::map<std::string, std::list<Chat>> pendingChats;  // sender session id -> chats in arrival order
    const Timings timings;
    UserManagerListener* users;                           // the user manager registered with; not owned
    SendQueue sendQueue;                                  // the chats leave in the order they were sent
};

}  // namespace zuva
