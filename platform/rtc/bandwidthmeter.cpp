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
    // No thread of its own; the streams that tick it end with the engine's owner, before main returns.
    static BandwidthMeter meter;
    return meter;
}

void BandwidthMeter::maybeReport() {
    std::unique_lock<std::mutex> lock(reportMutex_, std::try_to_lock);
    if (!lock.owns_lock()) return;  // another stream reports
    const int64_t now = nowMs();
    const int64_t last = lastReportMs_;
    if (now - last < kReportIntervalMs * 9 / 10) return;
    lastReportMs_ = now;
    const uint64_t sent = sent_, received = received_;
    const long up = last ? kbpsOf(sent - lastSent_, now - last) : 0;
    const long down = last ? kbpsOf(received - lastReceived_, now - last) : 0;
    lastSent_ = sent;
    lastReceived_ = received;
    EventDispatcher::instance().post([up, down](AveObserver& observer) { observer.OutAveBandwidth(up, down); });
}

}  // namespace ave
