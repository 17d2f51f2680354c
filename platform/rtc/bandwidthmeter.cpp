#include "bandwidthmeter.h"

#include "eventdispatcher.h"

namespace ave {
namespace {
constexpr int64_t kReportIntervalMs = 1000;
int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

BandwidthMeter& BandwidthMeter::instance() {
    static BandwidthMeter meter;
    return meter;
}

void BandwidthMeter::maybeReport() {
    const int64_t now = nowMs();
    int64_t last = lastReportMs_;
    if (now - last < kReportIntervalMs * 9 / 10) return;
    if (!lastReportMs_.compare_exchange_strong(last, now)) return;  // another stream reports
    const uint64_t sent = sent_, received = received_;
    const long up = last ? kbpsOf(sent - lastSent_, now - last) : 0;
    const long down = last ? kbpsOf(received - lastReceived_, now - last) : 0;
    lastSent_ = sent;
    lastReceived_ = received;
    EventDispatcher::instance().post([up, down](AveObserver& observer) { observer.OutAveBandwidth(up, down); });
}

}  // namespace ave
