/*
 * Sizes the congestion window in segments, growing it as acknowledgements advance and cutting it
 * on loss.
 */
#include "kcpcongestionwindow.h"

#include <algorithm>

namespace zuva::kcp {

void CongestionWindow::onProgress(uint32_t mss, uint32_t remoteWindow)
{
    if (cwnd_ >= remoteWindow) {
        return;
    }
    if (cwnd_ < ssthresh_) {
        ++cwnd_;
        incr_ += mss;
    } else {
        // Example after a timeout, with mss 1376, cwnd_ 2 and incr_ 2752: one step gives 3526, the
        // next 4148, which passes 3 * 1376 = 4128 and rounds up to 4.
        incr_ = std::max(incr_, mss);
        incr_ += (mss * mss) / incr_ + mss / 16;
        if ((cwnd_ + 1) * mss <= incr_) {
            cwnd_ = (incr_ + mss - 1) / mss;
        }
    }
    if (cwnd_ > remoteWindow) {
        cwnd_ = remoteWindow;
        incr_ = remoteWindow * mss;
    }
}

void CongestionWindow::onFastRetransmit(uint32_t inFlight, uint32_t resendTrigger, uint32_t mss)
{
    ssthresh_ = std::max(inFlight / 2, kThresholdMin);
    cwnd_ = ssthresh_ + resendTrigger;
    incr_ = cwnd_ * mss;
}

void CongestionWindow::onTimeout(uint32_t mss)
{
    ssthresh_ = std::max(cwnd_ / 2, kThresholdMin);
    cwnd_ = 1;
    incr_ = mss;
}

} // namespace zuva::kcp
