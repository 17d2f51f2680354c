#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <json/json.h>

#include "Sdk/utils/httper.h"
#include "Sdk/utils/threadpool.h"
#include "Sdk/v3/entity/stream.h"
#include "Sdk/v3/manager/getuserlistener.h"
#include "Sdk/v3/manager/manager.h"
#include "Sdk/v3/manager/ownedthreads.h"
#include "Sdk/v3/manager/roomhttpcall.h"
#include "Sdk/v3/manager/secret/secretstreammanagerlistener.h"
#include "Sdk/v3/manager/streamlistener.h"
#include "Sdk/v3/manager/streammanagerlistener.h"

namespace zuva {

class UserManagerListener;

// The streams of the room, in insertion order with at most one per stream id, and the listeners
// told of them. stateMutex guards the list and everything the derived manager keeps; it is never
// held while a listener runs.
class StreamManagerBase : public Manager<StreamListener*> {
public:
    StreamManagerBase();
    StreamManagerBase(const StreamManagerBase&) = delete;
    StreamManagerBase& operator=(const StreamManagerBase&) = delete;

protected:
    ~StreamManagerBase();

    // The ...Locked operations expect stateMutex held.
    // Drops the stored stream with the same stream id, then appends the stream.
    void addStreamLocked(const Stream& stream);
    // The same; returns the dropped stream, or an empty one.
    Stream updateStreamLocked(const Stream& stream);
    // The first stream with that status id, or an empty one.
    Stream getStreamLocked(const std::string& statusId) const;
    // Removes the streams with the stream id of `stream`.
    void removeStreamLocked(const Stream& stream);

    // Queue the notification on the notification thread, in the order called. Called with
    // stateMutex held, so the notifications follow the order of the list changes.
    void onStreamCreated(const Stream& stream);
    void onStreamDestroyed(const Stream& stream);

    mutable std::mutex stateMutex;
    std::list<Stream> streamArr;

private:
    // Declared last: its worker is joined before the list and the listener list go.
    ThreadPool notifyPool{1};
};

// Publishes this client's streams and RTMP entries as room states, follows the streams the room's
// members publish (completing each with its owner's member record from the user manager, fetching
// unknown owners first), and asks for media ids. Every HTTP request runs on one request worker in
// the order queued. Every request that takes a receipt gets exactly one outcome; success means the
// server answered errorcode 0.
class StreamManager : public StreamManagerBase,
                      public StreamManagerListener,
                      public SecretStreamManagerListener,
                      public GetUserListener {
public:
    static constexpr const char* kAddPath = "room/status/add.do";
    static constexpr const char* kDeletePath = "room/status/delete.do";
    static constexpr const char* kMediaIdPath = "only/index.do";
    static constexpr const char* kStreamTag = "stream";
    static constexpr const char* kRtmpTag = "rtmp";
    static constexpr const char* kMediaIdTag = "media";
    // Error events of the calls.
    static constexpr uint32_t kAddEvent = 1011;
    static constexpr uint32_t kDeleteEvent = 1012;
    static constexpr uint32_t kMediaIdEvent = 1015;
    // A publish whose transfer fails is tried this many times, kRetryDelay apart.
    static constexpr int kMaxAttempts = 5;
    static constexpr std::chrono::milliseconds kRetryDelay{1000};
    // The reply errorcode of a session the server no longer knows: the publish waits for the next one.
    static constexpr int kSessionInvalidCode = 5;
    // Media ids are asked for at most once in this time.
    static constexpr std::chrono::milliseconds kMediaIdInterval{1000};
    static_assert(kMaxAttempts == 5 && kRetryDelay.count() == 1000, "five attempts, 1 s apart");
    static_assert(kMediaIdInterval.count() == 1000, "media ids at most once a second");
    struct Timings {
        std::chrono::milliseconds retryDelay = kRetryDelay;
        std::chrono::milliseconds mediaIdInterval = kMediaIdInterval;
        std::chrono::milliseconds roomCallTimeout = RoomHttpCall::kTimeout;
    };

    static constexpr const char* kNotInRoom = "StreamManager:Please login to the room first";
    static constexpr const char* kNotPublished = "StreamManager:no status id for the stream";
    // onError text of a parked publish dropped by a reconnect or a leave.
    static constexpr const char* kDroppedPublish = "reconnect";

    // Registers with the user manager of ZuvaSDKManager to hear of fetched owners.
    StreamManager();
    explicit StreamManager(const Timings& timings);
    // Unregisters, stops the retries and runs the queued requests to their end; a publish still
    // parked answers onError.
    ~StreamManager();

    // StreamManagerListener
    void sendStream(const std::string& text) override;
    void sendStream(const std::string& text, ReceiptListener* receipt) override;
    void stopStream(const std::string& text) override;
    void stopStream(const std::string& text, ReceiptListener* receipt) override;
    void updateStream(const std::string& text, ReceiptListener* receipt) override;
    void sendRtmp(const std::string& text, ReceiptListener* receipt) override;
    void stopRtmp(const std::string& text, ReceiptListener* receipt) override;
    void updateRtmp(const std::string& text, ReceiptListener* receipt) override;
    std::list<Stream> getStreamArr() override;
    void clearStreamArr() override;
    void addStream(const Stream& stream) override;
    void addListener(StreamListener* listener) override;
    void removeListener(StreamListener* listener) override;
    void clearListener() override;
    void getMediaIs(const std::string& indexExtend, int num) override;

    // SecretStreamManagerListener
    void onSecretStreamCreate(const StreamBean& bean) override;
    void onSecretStreamDestory(const StreamBean& bean) override;
    void onSecretStreamChanged(const Stream& stream) override;
    void onSecretStreamList(const std::list<StreamBean>& beans) override;
    void onClearStream() override;
    void onReconnect() override;

    // GetUserListener
    void onGetUser(const User& user) override;

    // "aid_vid" of an RTMP text (a missing id counts as 0); empty when the text is not a JSON
    // object or an id is not a whole number.
    static std::string rtmpKey(const std::string& text);


private:
    // One queued HTTP request of the manager.
    struct Request {
        std::string body;
        std::string token;
        ReceiptListener* receipt = nullptr;
    };

    void publishAttempt(const std::string& text, ReceiptListener* receipt, int attempt);
    void runPublish(const std::string& text, const Request& request, int attempt);
    // A request of the room state's fields, with the session token added.
    static Request newRequest(Json::Value fields, ReceiptListener* receipt);
    // The request that publishes `text` as a room state with that tag.
    static Request addRequest(const std::string& text, const char* tag, ReceiptListener* receipt);
    // Removes and returns the status id stored under key; without one, refuses the receipt.
    std::string takePublished(std::map<std::string, std::string>& ids, const std::string& key,
                              ReceiptListener* receipt);
    // Queues the removal of the room state; the lines are what the outcome logs.
    void queueStop(const std::string& statusId, ReceiptListener* receipt, const char* successLine,
                   const char* failureLine);
    void runStop(const Request& request, const char* successLine, const char* failureLine);
    // Hands the update to the room-state manager with the status id stored under key (or none).
    void forwardUpdate(const std::map<std::string, std::string>& ids, const std::string& key, const std::string& text,
                       ReceiptListener* receipt);
    void runRtmpPublish(const std::string& text, const Request& request);
    void runMediaIds(const std::string& body);

    // Queues the request on the request worker; a refused one answers onError.
    void queue(std::function<void()> task, ReceiptListener* receipt);
    // Runs again after the retry pause; when the manager is ending instead, answers onError.
    void retryLater(std::function<void()> again, ReceiptListener* receipt);
    // True when in the room; otherwise logs and refuses the receipt.
    bool admitted(const char* function, ReceiptListener* receipt) const;
    // The stream id of a stream status text published with the current session.
    static std::string streamIdOf(const std::string& text);
    static void log(const char* function, int line, const std::string& text);
    // Drops every parked publish; the caller answers them.
    std::map<std::string, ReceiptListener*> takeParkedPublishes();

    // Guarded by stateMutex:
    std::map<std::string, std::string> streamIdMap;             // stream id of an own published stream -> status id
    std::map<std::string, std::string> rtmpIdMap;               // RTMP key -> status id of the RTMP entry
    std::map<std::string, std::vector<Stream>> waitingStreams;  // owner's user id -> streams in arrival order
    std::map<std::string, ReceiptListener*> parkedPublishes;    // stream status text -> receipt (not owned)
    const Timings timings;
    std::chrono::steady_clock::time_point lastMediaIdRequest;
    bool mediaIdRequested = false;

    UserManagerListener* users;  // the user manager registered with; not owned
    OwnedThreads retries;
    ThreadPool requestPool{1};
};

}  // namespace zuva
