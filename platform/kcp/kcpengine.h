#pragma once

#include <climits>
#include <cstdint>
#include <vector>

#include "kcpcongestionwindow.h"
#include "kcpdatagramwriter.h"
#include "kcpreceiver.h"
#include "kcprttestimator.h"
#include "kcpsender.h"

namespace zuva::kcp {

// One reliable conversation: parses datagrams, schedules acknowledgements, probes and
// retransmissions, and writes datagrams through the output.
class Engine {
public:
    static constexpr uint32_t kDefaultMtu = 1400;
    static constexpr uint32_t kMinMtu = 50;
    static constexpr uint32_t kDefaultSendWindow = 32;
    static constexpr uint32_t kMaxWindow = 0xFFFF;
    static constexpr uint32_t kDefaultInterval = 100;  // ms
    static constexpr uint32_t kMinInterval = 10;
    static constexpr uint32_t kMaxInterval = 5000;
    // A closed remote window is asked about this soon, then at growing gaps up to the limit:
    // if the peer's window tell is lost with nothing in flight, only the ask restarts sending,
    // and a link that stays silent for seconds is taken for dead by the signalling above.
    static constexpr uint32_t kProbeInitial = 500;  // ms
    static constexpr uint32_t kProbeLimit = 3000;
    // A clock jump beyond this resets the update schedule.
    static constexpr int32_t kClockJumpLimit = 10000;

    Engine(uint32_t conv, DatagramOutput output);

    int send(const char* data, int len);
    int peekSize() const { return receiver_.peekSize(); }
    // A negative len peeks: the next message is copied into buffer (at most -len bytes) and stays.
    int recv(char* buffer, int len) {
        return len < 0 ? receiver_.take(buffer, len == INT_MIN ? INT_MAX : -len, true) : receiver_.take(buffer, len);
    }
    int input(const char* data, long size);
    // Does nothing before the first update, which starts the clock.
    void flush();
    void update(uint32_t now);
    uint32_t check(uint32_t now) const;
    int waitSend() const { return static_cast<int>(sender_.waiting()); }

    void setNoDelay(int nodelay, int interval, int resend, int nc);
    void setWindow(int sendWindow, int receiveWindow);
    int setMtu(int mtu);

    uint32_t mtu() const { return mtu_; }
    uint32_t mss() const { return mss_; }
    uint32_t interval() const { return interval_; }
    uint32_t noDelay() const { return policy_.nodelay; }

    void setClock(uint32_t now) { current_ = now; }
    uint32_t clock() const { return current_; }
    void setStreamMode(bool stream) { stream_ = stream; }

private:
    // The reasons a datagram is refused, as ikcp_input reports them.
    enum InputError { kShort = -1, kBadLength = -2, kBadCommand = -3, kBadFragment = -4 };

    int validate(const unsigned char* data, size_t size) const;
    void applySegment(const SegmentHeader& header, const char* payload);
    void scheduleProbe();
    uint32_t sendWindow() const;

    const uint32_t conv_;
    DatagramOutput output_;
    std::vector<unsigned char> datagram_;

    uint32_t current_ = 0;
    bool stream_ = false;
    uint32_t mtu_ = kDefaultMtu;
    uint32_t mss_ = kDefaultMtu - kOverhead;
    uint32_t interval_ = kDefaultInterval;
    bool updated_ = false;
    uint32_t nextFlush_ = 0;

    Sender sender_;
    Receiver receiver_{kMinReceiveWindow};
    RttEstimator rtt_;
    CongestionWindow congestion_;
    RetransmitPolicy policy_;
    bool noCongestionWindow_ = false;
    uint32_t sendWindow_ = kDefaultSendWindow;
    uint32_t remoteWindow_ = kMinReceiveWindow;

    uint32_t probeWait_ = 0;
    uint32_t probeAt_ = 0;
    bool askWindow_ = false;
    bool tellWindow_ = false;

    // Latest acknowledgement seen in the datagram being applied, for fast retransmission.
    bool sawAck_ = false;
    uint32_t maxAckSn_ = 0;
    uint32_t maxAckTs_ = 0;
};

}  // namespace zuva::kcp
