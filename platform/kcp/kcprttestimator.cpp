#include "kcprttestimator.h"

#include <algorithm>
#include <cstdlib>

namespace zuva::kcp {

void RttEstimator::sample(int32_t rtt, uint32_t interval)
{
    // A forged or stale timestamp must not push the estimate into overflow.
    rtt = std::clamp<int32_t>(rtt, 0, static_cast<int32_t>(kRtoMax));
    if (srtt_ == 0) {
        srtt_ = rtt;
        rttVar_ = rtt / 2;
    } else {
        const int32_t delta = std::abs(rtt - srtt_);
        rttVar_ = (3 * rttVar_ + delta) / 4;
        srtt_ = (7 * srtt_ + rtt) / 8;
        srtt_ = std::max<int32_t>(srtt_, 1);
    }
    const uint32_t rto = static_cast<uint32_t>(srtt_) + std::max<uint32_t>(interval, 4 * static_cast<uint32_t>(rttVar_));
    rto_ = std::clamp(rto, minRto_, kRtoMax);
}

} // namespace zuva::kcp
