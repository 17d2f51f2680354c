#pragma once

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "echoresponder.h"
#include "relaybatch.h"
#include "relaycounters.h"
#include "relayloss.h"
#include "relayroutes.h"
#include "retransmitrequests.h"
#include "serverlog.h"
#include "wakeup.h"

namespace orvane {
namespace localserver {

// One media relay on one UDP address: forwards RTP/RTCP by SSRC between the publisher and the
// players that asked for it, answers control datagrams, echoes everything else. One thread waits
// in poll() on the socket and the wake-up; it wakes early only for the next silence deadline,
// delayed echo or renewal of its plays at the other relays of its group.
//
// The relays of one server form a group, as the school's media servers do: publishers and players
// each pick their relay by their own ranking, so a player's relay plays every stream nobody
// publishes to it at the other relays of the group (one hop: what comes from the group goes only to
// this relay's own players, so nothing loops).
class MediaRelay {
public:
    using Clock = std::chrono::steady_clock;

    // A publisher or player that sends nothing for this long is forgotten.
    static constexpr std::chrono::milliseconds kSilenceLimit{5000};
    static_assert(kSilenceLimit.count() == 5000, "a relay forgets who has been silent for 5 s");
    // Longest datagram the relay takes; longer ones are dropped.
    static constexpr size_t kMaxDatagramBytes = 1500;
    // A relay renews its plays at the others of its group this often, as the engine's players do.
    static constexpr std::chrono::milliseconds kGroupRenewal{1000};

    // A stream as the admin listing shows it.
    struct StreamView {
        uint32_t ssrc = 0;
        std::string publisher;  // "ip:port", empty when nobody publishes
        std::vector<std::string> players;
    };

    struct Timings {
        std::chrono::milliseconds silenceLimit = kSilenceLimit;
    };

    explicit MediaRelay(ServerLog& log) : MediaRelay(log, Timings()) {}
    MediaRelay(ServerLog& log, const Timings& timings);
    ~MediaRelay();
    MediaRelay(const MediaRelay&) = delete;
    MediaRelay& operator=(const MediaRelay&) = delete;

    // Binds host:port (0: a free port) and starts the thread.
    bool start(const std::string& host, int port, std::string& error);
    // Ends the thread and closes the socket; idempotent.
    void stop();

    const std::string& host() const { return host_; }
    int port() const { return port_; }
    bool running() const { return running_; }

    // The other relays of the group (their address and port); none by default.
    void setGroup(const std::vector<sockaddr_in>& others);

    uint64_t count(RelayCounter counter) const { return counters_.get(counter); }
    const RelayCounters& counters() const { return counters_; }
    std::vector<StreamView> streams() const;

    // Forward: the relay works. Drop: every datagram arriving at this host is dropped (the relay
    // seems gone to everyone). Refuse: publish and play requests get REFUSE(5), the rest works.
    enum class Mode { Forward, Drop, Refuse };
    void setMode(Mode mode) { mode_ = mode; }
    Mode mode() const { return mode_; }
    void setEchoFault(const EchoFault& fault) { echo_.setFault(fault); }
    EchoFault echoFault() const { return echo_.fault(); }
    // Loses a seeded share of the RTP copies of `ssrc` forwarded to its players (retransmissions
    // too): every player's, or only those to `player` when given. Percent 0 removes the rule.
    void setLoss(uint32_t ssrc, const LossFault& fault, const sockaddr_in* player = nullptr);
    void clearLoss();
    struct LossView {
        uint32_t ssrc = 0;
        std::string player;  // "ip:port", empty: every player
        LossFault fault;
    };
    std::vector<LossView> losses() const;

private:
    void run();
    int pollTimeoutMs(Clock::time_point now) const;
    void receiveAll();
    void handle(const uint8_t* data, size_t size, const sockaddr_in& from, Clock::time_point now);
    void handleControl(const uint8_t* data, size_t size, const sockaddr_in& from, Clock::time_point now);
    void handleRtp(const uint8_t* data, size_t size, const sockaddr_in& from, Clock::time_point now);
    void handleRtcp(const uint8_t* data, size_t size, const sockaddr_in& from, Clock::time_point now);
    void forgetSilent(Clock::time_point now);
    // Plays at the group every stream that has players here and no publisher here, and stops the
    // plays no longer needed.
    void renewGroupPlays(Clock::time_point now);
    void tellGroup(uint8_t type, const std::vector<uint32_t>& ssrcs, const std::vector<sockaddr_in>& group);
    // With routesMutex_ held.
    bool inGroup(const sockaddr_in& address) const;
    bool hasOwnPlayer(const RelayRoutes::Stream& stream) const;
    // The copies of a packet to the stream's players; what came from the group goes only to this
    // relay's own players.
    void forwardRtpToPlayers(const RelayRoutes::Stream& stream, const uint8_t* data, size_t size, bool fromGroup);
    void answer(const sockaddr_in& to, uint8_t type, uint32_t requestId, uint8_t reason = 0,
                const char* text = nullptr);
    void forward(const uint8_t* data, size_t size, const sockaddr_in& to, RelayCounter counter);
    // A copy of an RTP packet to one player, unless the stream's loss fault takes it.
    void forwardRtp(const uint8_t* data, size_t size, uint32_t ssrc, const sockaddr_in& to, RelayCounter counter);
    // A player's NACKs for a stream it plays: noted so that the retransmission reaches it; false when
    // they asked for more than the player's share (the feedback is then dropped).
    bool noteRetransmitRequests(const uint8_t* data, size_t size, uint32_t ssrc, const sockaddr_in& from,
                                Clock::time_point now);
    void drop(RelayCounter reason, const sockaddr_in& from);

    ServerLog& log_;
    Wakeup wakeup_;
    RelayCounters counters_;
    EchoResponder echo_;
    std::string host_;
    std::string name_;  // "media relay 127.0.0.2:port" for log lines
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> running_{false};
    std::atomic<Mode> mode_{Mode::Forward};
    const Timings timings_;
    std::thread thread_;

    // Guarded by routesMutex_: the thread changes them, the admin listing reads them.
    mutable std::mutex routesMutex_;
    RelayRoutes routes_;
    RelayLoss loss_;
    RetransmitRequests retransmits_;
    std::vector<sockaddr_in> group_;
    std::atomic<bool> groupChanged_{false};

    // Relay thread only.
    ReceiveBatch received_{kMaxDatagramBytes};
    // The copies of the datagrams in received_, sent before the next receive.
    SendBatch copies_{counters_};
    Clock::time_point nextExpiry_ = Clock::time_point::max();
    Clock::time_point nextGroupRenewal_ = Clock::time_point::max();
    std::vector<uint32_t> playedAtGroup_;  // sorted
    uint32_t groupRequestId_ = 0;
    Clock::time_point lastDropLine_{};
    uint8_t answer_[relay::kControlHeaderBytes + 64] = {};
    sockaddr_in askers_[RelayRoutes::kMaxPlayersPerStream] = {};
    // Sequence numbers one feedback datagram may ask for: a longest datagram of NACK entries.
    static constexpr int kMaxNackedSequences = (kMaxDatagramBytes / 4) * 17;
    uint16_t nacked_[kMaxNackedSequences] = {};
};

}  // namespace localserver
}  // namespace orvane
