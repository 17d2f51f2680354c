#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "transport_test_support.h"

namespace zvtest {

// Header only: the benchmarks build a loopback peer's source file without this folder's library.
// What the TCP and the UDP loopback peer share: the port, the sessions' start times and the frames
// received (behind one mutex), the reading switch, and the thread that serves the port.
class LoopbackPeer : public ScriptablePeer {
public:
    int port() const override { return listenPort; }
    int sessionCount() override {
        std::lock_guard<std::mutex> lock(mutex);
        return static_cast<int>(startTimes.size());
    }
    std::vector<Clock::time_point> sessionStarts() override {
        std::lock_guard<std::mutex> lock(mutex);
        return startTimes;
    }
    bool sendInPieces(const std::string& bytes, size_t pieceSize) override {
        for (size_t offset = 0; offset < bytes.size(); offset += pieceSize) {
            if (!sendRaw(bytes.substr(offset, pieceSize))) {
                return false;
            }
            std::this_thread::sleep_for(pieceGap);
        }
        return true;
    }
    std::vector<PeerFrame> frames() override {
        std::lock_guard<std::mutex> lock(mutex);
        return received;
    }
    size_t dataFrameCount() override {
        std::lock_guard<std::mutex> lock(mutex);
        return dataFramesReceived;
    }
    void setReading(bool reading) override { readingEnabled = reading; }

protected:
    // pieceGap: the pause between the pieces of sendInPieces.
    explicit LoopbackPeer(std::chrono::microseconds pieceGap) : pieceGap(pieceGap) {}

    // Both with `mutex` held: a new session has begun; a frame came on session `session`.
    void recordSessionStart() { startTimes.push_back(Clock::now()); }
    void recordFrame(int session, std::string bytes) {
        if (!isPingFrame(bytes)) {
            ++dataFramesReceived;
        }
        received.push_back({session, std::move(bytes), Clock::now()});
    }
    // Ends the thread; the derived peer calls it first in its destructor.
    void stopThread() {
        stopping = true;
        if (thread.joinable()) {
            thread.join();
        }
    }

    int listenPort = 0;
    std::atomic<bool> stopping{false};
    std::atomic<bool> readingEnabled{true};
    std::mutex mutex;
    std::thread thread;

private:
    const std::chrono::microseconds pieceGap;
    std::vector<Clock::time_point> startTimes;
    std::vector<PeerFrame> received;
    size_t dataFramesReceived = 0;
};

}  // namespace zvtest
