#pragma once

#include <cstdint>

namespace zuva::kcp {

// Slow start and congestion avoidance over the segments in flight (unused when nc = 1).
class CongestionWindow {
public:
    uint32_t size() const { return cwnd_; }

    // The oldest unacknowledged segment moved on.
    void onProgress(uint32_t mss, uint32_t remoteWindow);
    void onFastRetransmit(uint32_t inFlight, uint32_t resendTrigger, uint32_t mss);
    void onTimeout(uint32_t mss);

private:
    static constexpr uint32_t kThresholdInit = 2;
    static constexpr uint32_t kThresholdMin = 2;

    uint32_t cwnd_ = 1;
    uint32_t incr_ = 0; // window in bytes during congestion avoidance
    uint32_t ssthresh_ = kThresholdInit;
};

} // namespace zuva::kcp
