#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <string>

#include "Sdk/utils/httper.h"
#include "Sdk/utils/threadpool.h"
#include "Sdk/v3/entity/status.h"
#include "Sdk/v3/manager/manager.h"
#include "Sdk/v3/manager/ownedthreads.h"
#include "Sdk/v3/manager/roomhttpcall.h"
#include "Sdk/v3/manager/secret/secretstatusmanagerlistener.h"
#include "Sdk/v3/manager/sendqueue.h"
#include "Sdk/v3/manager/statuslistener.h"
#include "Sdk/v3/manager/statusmanagerlistener.h"

namespace zuva {

// The room states this client knows of, grouped by tag (oldest first), and the listeners told of
// them. One mutex guards the map; it is never held while a listener runs, so a listener may read
// the states back.
class StatusManagerBase : public Manager<StatusListener*> {
public:
    StatusManagerBase();
    StatusManagerBase(const StatusManagerBase&) = delete;
    StatusManagerBase& operator=(const StatusManagerBase&) = delete;

protected:
    ~StatusManagerBase();

    // Appends the status to its tag's list; a status without a tag is not kept.
    void addStatus(const Status& status);
    // Takes the first status of the tag's list with that status id out; empty when none matches.
    Status removeStatus(const Status& status);
    // The first status with that id, tags in ascending order; empty when none is held.
    Status getStatus(const std::string& statusId) const;
    // Replaces the first status of current's tag with current's id by current, which goes to the
    // end of the list. Returns the replaced status; empty (and nothing stored) when none matched.
    Status changeStatus(const Status& current);
    std::list<Status> statusesOf(const std::string& tag) const;
    void clearStatusMap();

    // Queue the notification on the notification thread, in the order called.
    void onStatusAdd(const Status& status);
    void onStatusDelete(const Status& status);

private:
    mutable std::mutex statusMutex;
    std::map<std::string, std::list<Status>> statusMap;
    // Declared last: its worker is joined before the map and the listener list go.
    ThreadPool notifyPool{1};
};

// Publishes, removes and updates room states over HTTP, keeps the states pushed by the server and
// tells the StatusListeners. Every request that takes a receipt gets exactly one outcome; success
// means the server answered errorcode 0.
class StatusManager : public StatusManagerListener, public StatusManagerBase, public SecretStatusManagerListener {
public:
    static constexpr const char* kAddPath = "room/status/add.do";
    static constexpr const char* kDeletePath = "room/status/delete.do";
    static constexpr const char* kUpdatePath = "room/status/update.do";
    // Error events of the calls.
    static constexpr uint32_t kAddEvent = 1011;
    static constexpr uint32_t kDeleteEvent = 1012;
    static constexpr uint32_t kUpdateEvent = 1014;
    // A publication or update whose transfer fails is tried this many times, kRetryDelay apart.
    static constexpr int kMaxAttempts = 5;
    static constexpr std::chrono::milliseconds kRetryDelay{1000};
    static_assert(kMaxAttempts == 5 && kRetryDelay.count() == 1000, "five attempts, 1 s apart");
    struct Timings {
        std::chrono::milliseconds retryDelay = kRetryDelay;
        std::chrono::milliseconds roomCallTimeout = RoomHttpCall::kTimeout;
    };
    // Statuses with this tag describe published streams; their changes go to the stream manager too.
    static constexpr const char* kStreamTag = "stream";
    // RTMP entries: their payload may carry a stream key and is never logged.
    static constexpr const char* kRtmpTag = "rtmp";
    static constexpr const char* kNotInRoom = "StatusManager:Please login to the room first";
    static constexpr const char* kEmptyStatusId = "StatusManager:status id is empty";

    StatusManager();
    explicit StatusManager(const Timings& timings);
    // Stops the retries and waits for the requests in flight; each still waiting answers onError.
    ~StatusManager();

    // StatusManagerListener
    std::list<Status> getStatusArr(const std::string& tag) override;
    void pushStatus(const std::string& tag, const std::string& statusExtend) override;
    void pushStatus(const std::string& tag, const std::string& statusExtend, ReceiptListener* receipt) override;
    void deleteStatus(const std::string& statusId) override;
    void deleteStatus(const std::string& statusId, ReceiptListener* receipt) override;
    void updateStatus(const std::string& statusId, const std::string& statusExtend, ReceiptListener* receipt) override;
    void addListener(StatusListener* listener) override;
    void removeListener(StatusListener* listener) override;
    void clearListener() override;

    // SecretStatusManagerListener
    void onSecretStatusAdd(const StatusAddBean& bean) override;
    void onSecretStatusDelete(const StatusDeleteBean& bean) override;
    void onSecretStatusChanged(const StatusUpdateBean& bean) override;
    void onClearStatus() override;

    // A request body as it may be logged or recorded: its "status_extend" payload masked, since the
    // payload of an RTMP entry may carry a stream key.
    static std::string bodyWithoutPayload(const std::string& body);

private:
    void pushAttempt(const std::string& tag, const std::string& statusExtend, ReceiptListener* receipt, int attempt);
    void runPush(const std::string& tag, const std::string& statusExtend, const std::string& body,
                 const std::string& token, ReceiptListener* receipt, int attempt);
    void updateAttempt(const std::string& statusId, const std::string& statusExtend, ReceiptListener* receipt,
                       int attempt);
    void runUpdate(const std::string& statusId, const std::string& statusExtend, const std::string& body,
                   const std::string& token, ReceiptListener* receipt, int attempt);
    void runDelete(const std::string& body, const std::string& token, ReceiptListener* receipt);

    // Queues task; a refused task answers onError.
    void commitRequest(std::function<void()> task, ReceiptListener* receipt);
    // Runs again after the retry pause; when the manager is ending instead, answers onError.
    void retryLater(std::function<void()> again, ReceiptListener* receipt);
    // True when in the room; otherwise logs and refuses the receipt.
    static bool admitted(const char* function, ReceiptListener* receipt);
    static void log(const char* function, int line, const std::string& text);

    const Timings timings;
    OwnedThreads retries;
    SendQueue requests;  // in the order they were made
};

}  // namespace zuva
