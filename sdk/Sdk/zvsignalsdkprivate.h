#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <string>

#include "Sdk/v3/entity/stream.h"
#include "Sdk/v3/entity/user.h"
#include "Sdk/v3/manager/ownedthreads.h"
#include "Sdk/v3/manager/receiptlistener.h"
#include "Sdk/v3/manager/userlistener.h"

namespace zuva {

// What the signalling facade keeps of its own: the log-in user id, the room, the own role, and the
// own published streams and RTMP entries, which it publishes again once a re-join has succeeded
// (it listens to the user manager for onLoginResult). The managers are reached through
// ZuvaSDKManager; no manager is called while the mutex is held.
class ZvSignalSdkPrivate : public UserListener {
public:
    // After a successful join the own streams are published again this much later.
    static constexpr std::chrono::milliseconds kRepublishDelay{1000};
    static_assert(kRepublishDelay.count() == 1000, "own streams again 1 s after a re-join");
    struct Timings {
        std::chrono::milliseconds republishDelay = kRepublishDelay;
    };
    // Media ids asked for at a time.
    static constexpr int kMediaIdCount = 20;
    // "sdk" of the own member record sent with a join.
    static constexpr const char* kJoinSdk = "5";
    // The own role before any join.
    static constexpr int kDefaultRole = 2;

    ZvSignalSdkPrivate();
    explicit ZvSignalSdkPrivate(const Timings& timings);
    // Stops the re-publishing workers, waiting for them.
    ~ZvSignalSdkPrivate() override;
    ZvSignalSdkPrivate(const ZvSignalSdkPrivate&) = delete;
    ZvSignalSdkPrivate& operator=(const ZvSignalSdkPrivate&) = delete;

    // False when initSdk has not created the managers an operation needs (`present` false) or the
    // SDK is shut down; the receipt (may be null) then hears onError.
    static bool managersReady(bool present, const char* operation, ReceiptListener* receipt = nullptr);
    // Runs `registration` now when initSdk has made the managers, else right after it does (on the
    // thread of initSdk): the media side registers its listeners only with a started SDK.
    static void whenStarted(std::function<void()> registration);
    // Called by initSdk once the managers exist: runs the registrations waiting for it.
    static void markStarted();
    // Set once by ZvSignalSdk::shutdown(): every later operation is refused.
    static bool shutDown();
    static void markShutDown();

    void login(const std::string& userId, ReceiptListener* receipt);
    std::string getUserId() const;
    int getSelfRole() const;
    void setRole(int role);
    std::string getCurrentRoomId() const;
    std::string getCurrentRoomName() const;

    void joinRoom(const User& user, const std::string& roomId, const std::string& roomName, ReceiptListener* receipt);
    void leaveRoom(ReceiptListener* receipt);
    void getMediaIds();
    std::string getMediaIdsJson() const;
    void startPublishStream(const Stream& stream, ReceiptListener* receipt);
    void stopPublishStream(const Stream& stream, ReceiptListener* receipt);
    void updateStream(const Stream& stream, ReceiptListener* receipt);
    void startRtmp(const std::string& streamId, const std::string& json, ReceiptListener* receipt);
    void updateRtmp(const std::string& streamId, const std::string& json, ReceiptListener* receipt);
    void stopRtmp(const std::string& streamId, ReceiptListener* receipt);

    // UserListener: a successful join publishes the own streams again.
    void onLoginResult(bool success, const std::string& message) override;

    // Ends the running re-publishing passes and refuses new ones (process exit).
    void stopRepublishing();

    // Test-only: what is kept.
    std::list<Stream> ownStreams() const;
    std::map<std::string, std::string> rtmpEntries() const;
    size_t runningRepublishers() const;

private:
    // The RTMP text for a stream id "<aid>_<vid>" and a JSON object text; false (with the reason in
    // `why`) when the id or the text has another shape.
    static bool buildRtmpText(const std::string& streamId, const std::string& json, std::string& text,
                              std::string& why);
    static void refuse(const char* operation, const std::string& why, ReceiptListener* receipt);
    void republish();

    const Timings timings;
    mutable std::mutex mutex;  // guards every field below
    std::string userId;
    std::list<Stream> streams;
    std::map<std::string, std::string> rtmps;  // stream id -> RTMP JSON text
    std::string roomId;
    std::string roomName;
    int role = kDefaultRole;

    OwnedThreads republishers;
};

}  // namespace zuva
