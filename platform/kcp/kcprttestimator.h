#pragma once

#include <cstdint>

namespace zuva::kcp {

constexpr uint32_t kRtoDefault = 200;  // ms, before the first round-trip sample
constexpr uint32_t kRtoMinNormal = 100;
constexpr uint32_t kRtoMinNoDelay = 30;
constexpr uint32_t kRtoMax = 60000;

// Smoothed round-trip time and the retransmission time-out derived from it.
class RttEstimator {
public:
    void sample(int32_t rtt, uint32_t interval);
    void setMinimum(uint32_t minRto) { minRto_ = minRto; }
    uint32_t rto() const { return rto_; }
    int32_t smoothed() const { return srtt_; }

private:
    int32_t srtt_ = 0;
    int32_t rttVar_ = 0;
    uint32_t rto_ = kRtoDefault;
    uint32_t minRto_ = kRtoMinNormal;
};

} // namespace zuva::kcp
