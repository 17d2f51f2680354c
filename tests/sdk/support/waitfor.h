#pragma once

// Waiting in tests: a condition is polled in short steps up to a deadline instead of sleeping.

#include <chrono>
#include <thread>

namespace zvtest {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kWaitLimit{5000};

// Polls condition every 2 ms until it holds or the time is up; returns its last value.
template <class Condition>
bool waitFor(Condition condition, milliseconds limit = kWaitLimit) {
    const auto deadline = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() >= deadline) return condition();
        std::this_thread::sleep_for(milliseconds(2));
    }
    return true;
}

inline long long msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration_cast<milliseconds>(to - from).count();
}

inline long long msSince(Clock::time_point start) { return msBetween(start, Clock::now()); }

}  // namespace zvtest
