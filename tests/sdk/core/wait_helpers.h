#pragma once

#include <chrono>
#include <thread>

namespace zvtest {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Polls pred in short steps until it holds or the timeout passes; returns its last value.
template <class Pred>
bool waitUntil(Pred pred, milliseconds timeout = milliseconds(5000)) {
    const auto deadline = Clock::now() + timeout;
    while (!pred()) {
        if (Clock::now() >= deadline) {
            return pred();
        }
        std::this_thread::sleep_for(milliseconds(2));
    }
    return true;
}

inline long long msSince(Clock::time_point start) {
    return std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
}

}  // namespace zvtest
