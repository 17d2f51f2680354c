/*
 * Keeps lost-packet requests in one ring shared by all streams and players, and uses them to sort
 * a publisher's packets into new media and retransmissions. Asking fills slots and a matching
 * packet spends them; age alone retires the rest, so no sweep is needed. The caller keeps each
 * stream's sequence state and passes it in.
 */
#include "retransmitrequests.h"

#include "socketaddress.h"

namespace orvane {
namespace localserver {

bool RetransmitRequests::ask(uint32_t ssrc, const sockaddr_in& player, const uint16_t* sequences, int count,
                             Clock::time_point now) {
    size_t held = 0;
    for (const Request& request : requests_) {
        if (live(request, now) && request.ssrc == ssrc && sameAddress(request.player, player)) ++held;
    }
    // Checked before any write, so a refusal notes nothing: 120 held plus 9 asked is 129, over
    // 128.
    if (count < 0 || held + static_cast<size_t>(count) > kMaxPerPlayer) return false;
    for (int i = 0; i < count; ++i) {
        bool already = false;
        for (const Request& request : requests_) {
            already = already || (live(request, now) && request.ssrc == ssrc && request.sequence == sequences[i] &&
                                  sameAddress(request.player, player));
        }
        // The earlier request keeps its time, so asking again does not prolong it.
        if (already) continue;
        requests_[next_] = Request{true, ssrc, sequences[i], player, now};
        next_ = (next_ + 1) % kCapacity;
    }
    return true;
}

bool RetransmitRequests::retransmission(uint32_t ssrc, uint16_t sequence, Sequence& state, sockaddr_in* askers,
                                        size_t capacity, size_t& askerCount, Clock::time_point now) {
    askerCount = 0;
    // The signed 16-bit difference survives wraparound: with newest 65535, number 2 gives 3,
    // ahead; with newest 2, number 65530 gives -8, behind.
    const int16_t ahead = static_cast<int16_t>(sequence - state.newest);
    if (!state.started || ahead > 0 || -ahead > kWindow) {
        state.started = true;
        state.newest = sequence;
        state.unaskedRun = 0;
        return false;
    }
    for (Request& request : requests_) {
        if (!live(request, now) || request.ssrc != ssrc || request.sequence != sequence) continue;
        if (askerCount < capacity) askers[askerCount++] = request.player;
        request.used = false;
    }
    if (askerCount > 0) {
        state.unaskedRun = 0;
        return true;
    }
    // Nobody asked for a run of "old" packets: the publisher began again below its last number.
    if (++state.unaskedRun >= kUnaskedRestart) {
        state.newest = sequence;
        state.unaskedRun = 0;
        return false;
    }
    return true;
}

size_t RetransmitRequests::pending(Clock::time_point now) const {
    size_t count = 0;
    for (const Request& request : requests_) count += live(request, now) ? 1 : 0;
    return count;
}

}  // namespace localserver
}  // namespace orvane
