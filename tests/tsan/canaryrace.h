#pragma once

// The race every canary of the thread sanitizer pass plants: `racy` written without synchronisation
// on a library's thread (through writeFromLibraryThread) and on a thread of the canary's own
// (raceWithLibraryThread). The report must name both functions.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace canary {

// Written by both threads without synchronisation: the race to be reported.
inline int racy = 0;
// How often the library's thread wrote it. Relaxed only, so that it orders nothing between them.
inline std::atomic<int> libraryWrites{0};

constexpr int kEnoughWrites = 30;
constexpr auto kBound = std::chrono::seconds(20);

// Not inlined: the report must name it.
[[gnu::noinline]] inline void writeFromLibraryThread() {
    ++racy;
    libraryWrites.fetch_add(1, std::memory_order_relaxed);
}

// Writes `racy` on this thread until the library's thread has written it often enough.
[[gnu::noinline]] inline bool raceWithLibraryThread() {
    const auto end = std::chrono::steady_clock::now() + kBound;
    while (libraryWrites.load(std::memory_order_relaxed) < kEnoughWrites) {
        ++racy;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Said on stderr, which fails the test whatever else was printed.
inline int setUpFailed(const char* what) {
    std::fprintf(stderr, "canary set-up failed: %s\n", what);
    return 1;
}

}  // namespace canary
