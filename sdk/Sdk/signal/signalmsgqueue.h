#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

// One queued outgoing frame.
struct CMsg {
    std::vector<char> data;
    int length = 0;
    unsigned int msgId = 0;
    int64_t queuedAt = 0;  // seconds on a monotonic clock
    int level = 0;
};

// The outgoing frame queue of a signalling transport: callers queue copies of frames from any
// thread, the transport thread takes them one at a time. Every operation is thread-safe.
class SignalMsgQueue {
public:
    // Queues a copy of a frame; -1 (nothing queued) when it is empty or longer than the largest frame.
    int put(const char* data, int len, unsigned int msgId, int level);
    // Queues a copy of a frame at the front, but only when nothing else waits (the keep-alive ping).
    void pushFrontIfEmpty(const char* data, int len, unsigned int msgId, int level);
    // Takes the frame at the front; null when the queue is empty.
    std::shared_ptr<CMsg> popFront();
    // Drops every queued frame whose level is below `level`.
    void clearBelow(int level);
    void clearAll();
    // The number of queued frames and how many seconds the oldest of them has waited (0 when empty).
    void status(int& size, int& delay);

private:
    std::list<std::shared_ptr<CMsg>> msgQueue;
    std::mutex queueMutex;
};
