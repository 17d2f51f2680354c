#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <mutex>

namespace zuva {

// The media ids not yet handed out, as pairs: audio id in the low 32 bits, video id in the high 32
// bits, in arrival order. It asks for more (through `askForMore`, never with its lock held) when a
// query finds kRefillAtSize or fewer pairs, or a take leaves kRefillAfterTake or fewer.
class ZvMediaIdPool {
public:
    static constexpr int kRefillAtSize = 4;
    static constexpr int kRefillAfterTake = 6;

    explicit ZvMediaIdPool(std::function<void()> askForMore);

    // Pairs the ids two at a time (audio, video); an odd last id is dropped with a log line.
    void add(const std::list<unsigned int>& ids);
    // The number of pairs, asking for more when they run low.
    int idSize();
    // The first pair, or 0 when the pool is empty.
    uint64_t getId();
    // Empties the pool; clearAndAsk then asks for new ids.
    void clear();
    void clearAndAsk();

    static uint64_t pair(uint32_t audioId, uint32_t videoId) {
        return static_cast<uint64_t>(audioId) | (static_cast<uint64_t>(videoId) << 32);
    }
    static uint32_t audioOf(uint64_t pair) { return static_cast<uint32_t>(pair & 0xFFFFFFFFu); }
    static uint32_t videoOf(uint64_t pair) { return static_cast<uint32_t>(pair >> 32); }

private:
    const std::function<void()> askForMore;
    std::mutex mutex;
    std::deque<uint64_t> pairs;
};

}  // namespace zuva
