#pragma once

#include <cstdint>
#include <functional>
#include <queue>
#include <random>
#include <vector>

namespace kcptest {

struct LinkConditions {
    double lossRate = 0.0;      // share of datagrams dropped
    double duplicateRate = 0.0; // share of datagrams delivered twice
    uint32_t minDelayMs = 0;    // one-way delay, drawn per datagram (different delays reorder)
    uint32_t maxDelayMs = 0;
};

// One direction of a lossy, duplicating, reordering datagram link on a simulated clock.
class SimulatedLink {
public:
    SimulatedLink(const LinkConditions& conditions, uint32_t seed);

    void send(const char* data, int len, uint32_t now);
    // Hands every datagram due by now to deliver, earliest first.
    void deliverDue(uint32_t now, const std::function<void(const std::vector<char>&)>& deliver);
    bool empty() const { return inTransit_.empty(); }
    uint64_t sent() const { return sent_; }
    uint64_t dropped() const { return dropped_; }

private:
    struct Datagram {
        uint32_t dueAt;
        uint64_t order;
        std::vector<char> bytes;
        bool operator>(const Datagram& other) const
        {
            return dueAt != other.dueAt ? dueAt > other.dueAt : order > other.order;
        }
    };

    void schedule(const char* data, int len, uint32_t now);

    LinkConditions conditions_;
    std::mt19937 random_;
    std::priority_queue<Datagram, std::vector<Datagram>, std::greater<Datagram>> inTransit_;
    uint64_t order_ = 0;
    uint64_t sent_ = 0;
    uint64_t dropped_ = 0;
};

} // namespace kcptest
