#pragma once

#include <json/json.h>

#include <chrono>
#include <cstdint>
#include <list>
#include <string>

#include "Sdk/utils/httper.h"
#include "Sdk/utils/timer.h"
#include "Sdk/v3/entity/num.h"
#include "Sdk/v3/manager/getusermanagerbase.h"
#include "Sdk/v3/manager/ownedthreads.h"
#include "Sdk/v3/manager/roomhttpcall.h"
#include "Sdk/v3/manager/secret/secretusermanagerlistener.h"
#include "Sdk/v3/manager/sendqueue.h"
#include "Sdk/v3/manager/usermanagerbase.h"
#include "Sdk/v3/manager/usermanagerlistener.h"

namespace zuva {

class UserAddResBean;

// Joins and leaves the room over the room HTTP service, keeps the member list and the member
// count, applies the membership pushes, re-joins after the own session comes back, and tells all
// of it to the UserListeners. The chat, remote-call and stream managers look senders up here
// (isExistUser, getUser) and fetch unknown ones (getNetUser, answered by onGetUser; the members a
// join reply names are told through onGetUser too, for what waited for them before the join was
// done); every room manager asks isLogin() before sending.
//
// A join's receipt hears exactly one outcome: the join's success or failure (also when that
// comes with a re-join after the session was lost), or onError when the join is abandoned by
// logout, disConnect or the manager's end. It is never called after that.
class UserManager : public UserManagerBase,
                    public UserManagerListener,
                    public SecretUserManagerListener,
                    public GetUserManagerBase {
public:
    static constexpr const char* kJoinPath = "room/user/add.do";
    static constexpr const char* kSelectPath = "room/user/select.do";
    static constexpr const char* kUpdatePath = "room/user/update.do";
    static constexpr const char* kLeavePath = "room/user/delete.do";

    // Error events of the calls, and of a session loss not followed by a join.
    static constexpr uint32_t kJoinEvent = 1001;
    static constexpr uint32_t kSelectEvent = 1002;
    static constexpr uint32_t kUpdateEvent = 1003;
    static constexpr uint32_t kLeaveEvent = 1004;
    static constexpr uint32_t kRejoinWatchdogEvent = 1021;

    // Join replies: the room lives on other servers ("errordata" lists them, or null: select
    // again), and the session token is no longer valid.
    static constexpr int kWrongServerCode = -50;
    static constexpr int kSessionInvalidCode = 5;

    // A join without HTTP answer is tried this many times in a row, kJoinRetryDelay apart.
    static constexpr int kMaxJoinAttempts = 5;
    static constexpr std::chrono::milliseconds kJoinRetryDelay{1000};
    // While the session is being connected, a join waits, looking this often.
    static constexpr std::chrono::milliseconds kConnectPollInterval{1000};
    // After the own session is lost, a join must succeed within this time, else event 1021.
    static constexpr int kRejoinWatchdogMs = 5000;
    // The join reply's streams are handed to the stream manager this far apart.
    static constexpr std::chrono::milliseconds kStreamCreateSpacing{100};
    static_assert(kMaxJoinAttempts == 5 && kJoinRetryDelay.count() == 1000, "five join attempts, 1 s apart");
    static_assert(kConnectPollInterval.count() == 1000 && kRejoinWatchdogMs == 5000,
                  "a waiting join looks each second; a re-join within 5 s");
    static_assert(kStreamCreateSpacing.count() == 100, "a join's streams 0.1 s apart");

    struct Timings {
        std::chrono::milliseconds joinRetryDelay = kJoinRetryDelay;
        std::chrono::milliseconds connectPollInterval = kConnectPollInterval;
        int rejoinWatchdogMs = kRejoinWatchdogMs;
        std::chrono::milliseconds streamCreateSpacing = kStreamCreateSpacing;
        std::chrono::milliseconds roomCallTimeout = RoomHttpCall::kTimeout;
    };

    UserManager();
    explicit UserManager(const Timings& timings);
    // Stops the retries and waits, waits for the HTTP tasks and answers a join still waiting.
    ~UserManager() override;

    // UserManagerListener
    std::list<User> getUserArr() const override;
    User getSelfUser() const override;
    User getUser(const std::string& sessionId) const override;
    void setMySelfUser(const User& user) override;
    bool isExistUser(const std::string& sessionId) const override;
    void getNetUser(const std::string& sessionId) override;
    void getUsers(ReceiptListener* receipt) override;
    bool isLogin() override;
    bool isLogined() override;
    bool isLogining() override;
    void reLogin() override;
    void login(const std::string& roomId, const std::string& userExtend) override;
    void login(const std::string& roomId, const std::string& userExtend, ReceiptListener* receipt) override;
    void logout() override;
    void logout(ReceiptListener* receipt) override;
    void update(const std::string& userExtend, ReceiptListener* receipt) override;
    void update(const std::string& userExtend, const std::string& sessionId, ReceiptListener* receipt) override;
    void addListener(UserListener* listener) override;
    void addGetListener(GetUserListener* listener) override;
    void removeGetListener(GetUserListener* listener) override;
    void removeListener(UserListener* listener) override;
    void clearListener() override;
    void onLoginConnect() override;
    void disConnect() override;

    // SecretUserManagerListener
    void onSecretUserIn(const UserInBean& bean) override;
    void onSecretUserOut(const UserOutBean& bean) override;
    void onSecretUserChanged(const UserUpdateBean& bean) override;
    void onSecretUserNumChanged(const NumBean& bean) override;
    void onSecretUserDisconnect(const UserDisconnectBean& bean) override;
    void onSecretSelfDisconnect() override;
    void onSecretSelfConnect() override;
    void onReconnect() override;

    // Recounts the visible members and raises onUserNumChanged.
    void updateNums();

    void setLoginRoomSdkId(const std::string& roomId);
    void setLoginUserExtend(const std::string& userExtend);
    std::string getLoginUserExtend() const;

private:
    // One join request; `generation` is the join generation it belongs to (see joinGeneration).
    struct JoinRequest {
        std::string roomId;
        std::string userExtend;
        std::string token;
        std::string body;
        uint64_t generation = 0;
    };

    // `clientReceipt` is the caller's receipt of login(), null for the manager's own retries.
    void attemptJoin(const std::string& roomId, const std::string& userExtend, ReceiptListener* clientReceipt,
                     uint64_t generation);
    void waitForConnectThenJoin(const std::string& roomId, const std::string& userExtend, uint64_t generation);
    void runJoin(const JoinRequest& request);
    void onJoinTransportFailure(const JoinRequest& request, const HttpRs& result);
    void retryJoin(const JoinRequest& request);
    void onJoined(const JoinRequest& request, const std::string& reply);
    // The server took the member in after the room was left (logout, disConnect): leave it again.
    void leaveAbandonedJoin(const JoinRequest& request);
    void onJoinRefused(const JoinRequest& request, const HttpRs& result);
    void moveToServers(const JoinRequest& request, const Json::Value& servers);
    void handOutJoinReply(const UserAddResBean& reply);
    // The join is to be made again once the session is back (unless the room was left meanwhile).
    void keepJoinWanted(const JoinRequest& request);

    // Removes the member and announces that it left, or that its connection dropped.
    void dropMember(const std::string& sessionId, bool disconnected);

    // A room call's JSON body with the session token added, and that token.
    struct SessionCall {
        std::string body;
        std::string token;
    };
    static SessionCall sessionCall(Json::Value fields);

    void runSelectAll(const std::string& body, const std::string& token, ReceiptListener* receipt);
    void runSelectOne(const std::string& body, const std::string& token);
    void runUpdate(const std::string& body, const std::string& token, ReceiptListener* receipt);
    void runLeave(const std::string& body, const std::string& token, ReceiptListener* receipt);
    // Empties the member list and the room's chats, calls, streams, statuses and packages.
    void clearRoomState();

    // The join receipt: taken with stateMutex held, called after it is released.
    ReceiptListener* adoptLoginReceiptLocked(ReceiptListener* receipt);
    ReceiptListener* takeLoginReceiptLocked();
    // Forgets the wanted join (logout, disConnect): its waits and retries end, its receipt hears onError.
    ReceiptListener* abandonJoinLocked();
    static void answerAbandoned(ReceiptListener* receipt);

    Num visibleCountLocked();
    void raiseUserNum(const Num& num);
    template <typename Call>
    void raise(Call call);
    void raiseLoginResult(bool success, const std::string& message);

    std::string loginRoomSdkId;
    std::string loginUserExtend;
    int64_t totalNum = 0;
    int64_t visibleNum = 0;
    int32_t loginFailCount = 0;
    ReceiptListener* loginReceipt = nullptr;  // not owned; waits for its join's outcome
    bool loginBusy = false;
    // Counts logout/disConnect: waits and retries of an earlier generation give up.
    uint64_t joinGeneration = 0;
    std::list<std::string> hiddenUserIds;

    const Timings timings;
    Timer rejoinTimer;
    OwnedThreads helpers;
    SendQueue httpTasks;  // the room calls, in the order they were made
};

}  // namespace zuva
