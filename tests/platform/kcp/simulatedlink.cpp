/*
 * Carries datagrams one way on a simulated clock: send draws loss, duplication and delay from one
 * seeded generator and queues copies by due time, and deliverDue hands over those whose time has
 * come. The same seed and calls repeat the same run.
 */
#include "simulatedlink.h"

#include <utility>

namespace kcptest {

SimulatedLink::SimulatedLink(const LinkConditions& conditions, uint32_t seed)
    : conditions_(conditions), random_(seed)
{
}

void SimulatedLink::send(const char* data, int len, uint32_t now)
{
    ++sent_;
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    if (chance(random_) < conditions_.lossRate) {
        ++dropped_;
        return;
    }
    schedule(data, len, now);
    // The second copy draws its own delay, so it may arrive before the first.
    if (chance(random_) < conditions_.duplicateRate) {
        schedule(data, len, now);
    }
}

void SimulatedLink::schedule(const char* data, int len, uint32_t now)
{
    std::uniform_int_distribution<uint32_t> delay(conditions_.minDelayMs, conditions_.maxDelayMs);
    inTransit_.push(Datagram{now + delay(random_), order_++, std::vector<char>(data, data + len)});
}

void SimulatedLink::deliverDue(uint32_t now, const std::function<void(const std::vector<char>&)>& deliver)
{
    while (!inTransit_.empty() && static_cast<int32_t>(now - inTransit_.top().dueAt) >= 0) {
        // Only the bytes are moved out; the fields that order the heap stay intact for pop().
        Datagram datagram = std::move(const_cast<Datagram&>(inTransit_.top()));
        // Popped before the callback runs, so deliver may itself call send on this link.
        inTransit_.pop();
        deliver(datagram.bytes);
    }
}

} // namespace kcptest
