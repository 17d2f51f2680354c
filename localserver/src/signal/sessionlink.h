#pragma once

#include <cstdint>
#include <string>

namespace orvane {
namespace localserver {

// Counters of one link, shown by the admin session listing.
struct LinkStats {
    uint64_t framesIn = 0;
    uint64_t framesOut = 0;
    uint64_t datagramsDropped = 0;  // UDP loss fault only
    bool frozen = false;
    int lossPercent = 0;
};

// Which sessions an admin request means: one session id, every session of one user id, or all.
struct SessionSelector {
    std::string sessionId;
    std::string userId;
    bool all = false;

    bool empty() const { return sessionId.empty() && userId.empty() && !all; }
    bool matches(const std::string& otherSessionId, const std::string& otherUserId) const {
        if (all) return true;
        if (!sessionId.empty()) return sessionId == otherSessionId;
        return !userId.empty() && userId == otherUserId;
    }
};

// One signalling connection (a TCP socket or a KCP conversation) as the session model sees it.
// Every operation may be called from any thread and never blocks on the network: the transport's
// own thread does the socket work.
class SessionLink {
public:
    virtual ~SessionLink() = default;

    virtual uint64_t id() const = 0;
    virtual const char* transport() const = 0;  // "tcp" or "udp"
    virtual std::string peer() const = 0;        // "ip:port"

    // Queues one frame; frames leave in the order queued.
    virtual void sendPacket(char type, const std::string& body) = 0;
    // Ends the connection at the transport's next step; queued frames are dropped.
    virtual void close() = 0;
    // Ends the connection once the frames queued so far have left.
    virtual void closeAfterFlush() = 0;
    // A frozen link keeps its socket but neither reads nor writes anything.
    virtual void setFrozen(bool frozen) = 0;
    // Loses `percent` of the datagrams in both directions, chosen by a generator seeded with `seed`.
    // Returns false when the transport has no datagrams (TCP).
    virtual bool setDatagramLoss(int percent, uint32_t seed) = 0;
    virtual LinkStats stats() const = 0;
};

}  // namespace localserver
}  // namespace orvane
