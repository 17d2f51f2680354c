/*
 * Holds outgoing frames as heap copies in a linked list under one mutex. put() appends at the back
 * and popFront() takes from the front, so frames leave in the order they were queued. Nothing here
 * waits for a frame to arrive: an empty queue gives null, and waking the consumer is left to the
 * caller.
 */
#include "Sdk/signal/signalmsgqueue.h"

#include <algorithm>
#include <chrono>

#include "Sdk/signal/packagebean.h"

namespace {

int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::shared_ptr<CMsg> makeMsg(const char* data, int len, unsigned int msgId, int level) {
    auto msg = std::make_shared<CMsg>();
    msg->data.assign(data, data + len);
    msg->length = len;
    msg->msgId = msgId;
    msg->queuedAt = nowSeconds();
    msg->level = level;
    return msg;
}

}  // namespace

int SignalMsgQueue::put(const char* data, int len, unsigned int msgId, int level) {
    if (data == nullptr || len <= 0 || len > zuva::kMaxPackageSize) {
        return -1;
    }
    // Copied and stamped before the lock is taken, so two callers may append in a different order
    // than their stamps.
    auto msg = makeMsg(data, len, msgId, level);
    std::lock_guard<std::mutex> lock(queueMutex);
    msgQueue.push_back(std::move(msg));
    return 0;
}

void SignalMsgQueue::pushFrontIfEmpty(const char* data, int len, unsigned int msgId, int level) {
    std::lock_guard<std::mutex> lock(queueMutex);
    if (msgQueue.empty()) {
        msgQueue.push_front(makeMsg(data, len, msgId, level));
    }
}

std::shared_ptr<CMsg> SignalMsgQueue::popFront() {
    std::lock_guard<std::mutex> lock(queueMutex);
    if (msgQueue.empty()) {
        return nullptr;
    }
    std::shared_ptr<CMsg> msg = std::move(msgQueue.front());
    msgQueue.pop_front();
    return msg;
}

void SignalMsgQueue::clearBelow(int level) {
    std::lock_guard<std::mutex> lock(queueMutex);
    // Strictly below: with level 1, frames of level 0 go and those of level 1 stay.
    msgQueue.remove_if([level](const std::shared_ptr<CMsg>& msg) { return msg->level < level; });
}

void SignalMsgQueue::clearAll() {
    std::lock_guard<std::mutex> lock(queueMutex);
    msgQueue.clear();
}

void SignalMsgQueue::status(int& size, int& delay) {
    std::lock_guard<std::mutex> lock(queueMutex);
    size = static_cast<int>(msgQueue.size());
    delay = 0;
    if (!msgQueue.empty()) {
        // The front need not be the oldest, since put() stamps outside the lock: stamps 12 and 10
        // at time 15 give 5, not 3.
        int64_t oldest = msgQueue.front()->queuedAt;
        for (const auto& msg : msgQueue) {
            oldest = std::min(oldest, msg->queuedAt);
        }
        delay = static_cast<int>(nowSeconds() - oldest);
    }
}
