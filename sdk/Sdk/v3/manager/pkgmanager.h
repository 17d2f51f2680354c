#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "Sdk/v3/manager/pkgmanagerbase.h"
#include "Sdk/v3/manager/pkgmanagerlistener.h"
#include "Sdk/v3/manager/roomhttpcall.h"
#include "Sdk/v3/manager/secret/secretpkgmanagerlistener.h"
#include "Sdk/v3/manager/sendqueue.h"

namespace zuva {

class SignalManager;

// Sends application packages to the room, over the room HTTP service (on the global pool) or as
// packets on the signalling connection, and hands the packages pushed by the server to every
// PkgListener. A package travels as {"body": "<JSON text of {\"message\",\"type\"}>", ...}.
//
// Every send with a receipt hears exactly one outcome; a send made out of the room hears onError.
class PkgManager : public SecretPkgManagerListener, public PkgManagerBase, public PkgManagerListener {
public:
    static constexpr const char* kBroadcastPath = "room/pkg/broadcast.do";
    static constexpr const char* kUnicastPath = "room/pkg/unicast.do";
    // Error events of a failed HTTP send.
    static constexpr uint32_t kUnicastEvent = 1019;
    static constexpr uint32_t kBroadcastEvent = 1020;

    struct Timings {
        std::chrono::milliseconds roomCallTimeout = RoomHttpCall::kTimeout;
    };

    // Packets go to `signal`, or to SignalManager::getInstance() when it is null.
    explicit PkgManager(SignalManager* signal = nullptr);
    PkgManager(SignalManager* signal, const Timings& timings);
    // Waits for the HTTP sends and the deliveries in flight.
    ~PkgManager() override;

    PkgManager(const PkgManager&) = delete;
    PkgManager& operator=(const PkgManager&) = delete;

    // PkgManagerListener
    void sendBroadcastPkg(const std::string& message, long long type, ReceiptListener* receipt) override;
    void sendTcpBroadcastPkg(const std::string& message, long long type, ReceiptListener* receipt) override;
    void sendUnicastPkg(const std::string& message, long long type, const std::string& receiverSessionId,
                        ReceiptListener* receipt) override;
    void sendTcpUnicastPkg(const std::string& message, long long type, const std::string& receiverSessionId,
                           ReceiptListener* receipt) override;
    void addListener(PkgListener* listener) override;
    void removeListener(PkgListener* listener) override;
    void clearListener() override;
    // The next TCP broadcast carries the exclusion list again.
    void clear() override;

    // SecretPkgManagerListener
    void onSecretPkgReceive(const PkgReceiveBean& bean) override;

private:
    // What differs between the HTTP broadcast and unicast.
    struct HttpSend {
        const char* path;
        uint32_t event;
        const char* successLine;
        const char* failureLine;
    };
    static const HttpSend broadcast;
    static const HttpSend unicast;

    // False (with a line and the receipt's onError) when the room is not joined.
    static bool checkInRoom(const char* operation, ReceiptListener* receipt);
    // The text of {"message","type"} that travels as the string "body".
    static std::string innerBody(const std::string& message, long long type);
    void sendHttp(const HttpSend& kind, const std::string& body, const std::string& token, ReceiptListener* receipt);
    void runHttp(const HttpSend& kind, const std::string& body, const std::string& token, ReceiptListener* receipt);
    // Queues the packet and tells the receipt; true when it was queued.
    bool sendPacket(char type, const std::string& body, ReceiptListener* receipt);

    const Timings timings;
    SignalManager* signal;  // null: the process-wide signal manager
    std::mutex tokenMutex;
    std::string tcpSessionToken;  // guarded by tokenMutex: the token the last exclusion list carried
    SendQueue sendQueue;          // HTTP packages leave in the order they were sent
};

}  // namespace zuva
