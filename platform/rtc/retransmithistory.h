// The last RTP packets a publish sent of one SSRC, kept so that a player's NACK can be answered
// with the very packet (same SSRC and sequence number). Bounded: a fixed ring of packets, each
// resent at most once in a while however often it is asked for. Thread-safe: the media's streaming
// thread stores, the link's thread takes.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace ave {

class RetransmitHistory {
public:
    using Clock = std::chrono::steady_clock;
    // About 5 s of 640x360 video at its bit rate, or one second of a 5 Mbit/s stream.
    static constexpr size_t kPackets = 512;
    static constexpr size_t kMaxPacketBytes = 1500;
    // A packet is resent again only after this: the jitter buffer's retries of one loss ask
    // several times, and a storm of requests must not turn into a storm of copies.
    static constexpr std::chrono::milliseconds kResendGap{10};

    void store(const uint8_t* data, size_t size);
    // The packet with this sequence number when it is held and not resent within the gap; copied
    // into `out`.
    bool take(uint16_t sequence, std::vector<uint8_t>& out, Clock::time_point now);

private:
    struct Entry {
        bool used = false;
        uint16_t sequence = 0;
        uint16_t size = 0;
        Clock::time_point resentAt{};
        std::array<uint8_t, kMaxPacketBytes> bytes{};
    };
    mutable std::mutex mutex_;
    std::vector<Entry> entries_ = std::vector<Entry>(kPackets);
};

}  // namespace ave
