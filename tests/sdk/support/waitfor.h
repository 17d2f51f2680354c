#pragma once

// Waiting in tests: a condition is polled in short steps up to a deadline instead of sleeping.

#include <chrono>
#include <cstdlib>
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

// Upper time bounds of timing checks, multiplied by ZV_TEST_TIME_SCALE (a whole number, default 1):
// the sanitizer passes of scripts/test.sh set it, since instrumented code runs several times slower.
inline long long scaledMs(long long bound) {
    static const long long factor = [] {
        const char* text = std::getenv("ZV_TEST_TIME_SCALE");
        const long long value = text ? std::atoll(text) : 1;
        return value > 0 ? value : 1;
    }();
    return bound * factor;
}

}  // namespace zvtest
