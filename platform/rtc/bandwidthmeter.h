// Bytes sent and received by the whole engine, reported once a second as OutAveBandwidth.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

namespace ave {

class BandwidthMeter {
public:
    static BandwidthMeter& instance();
    void sent(size_t bytes) { sent_ += bytes; }
    void received(size_t bytes) { received_ += bytes; }
    // Called by every stream's tick; the first caller after a second has passed reports.
    void maybeReport();

private:
    BandwidthMeter() = default;

    std::atomic<uint64_t> sent_{0}, received_{0};
    // The report's own state, kept by the stream that reports.
    std::mutex reportMutex_;
    int64_t lastReportMs_ = 0;
    uint64_t lastSent_ = 0, lastReceived_ = 0;
};

inline long kbpsOf(uint64_t bytes, int64_t ms) { return ms > 0 ? static_cast<long>(bytes * 8 / ms) : 0; }

}  // namespace ave
