#pragma once

#include <functional>

#include "Sdk/utils/threadpool.h"
#include "Sdk/v3/manager/pooltasks.h"

namespace zuva {

// The ordered queue of one manager's requests: they run one at a time on the queue's own worker,
// in the order they were queued, so two calls made back to back reach the server in that order,
// and a call hanging on a dead server holds up only the requests of its own manager. The
// destructor waits until every queued request has run.
class SendQueue {
public:
    SendQueue() = default;
    ~SendQueue() { tasks.waitAll(); }

    SendQueue(const SendQueue&) = delete;
    SendQueue& operator=(const SendQueue&) = delete;

    // Queues task. An exception thrown by the task ends only that task. Throws
    // std::runtime_error when the queue no longer takes tasks.
    void post(std::function<void()> task) { tasks.commit(&worker, std::move(task)); }
    // Waits until every queued task has run.
    void waitAll() { tasks.waitAll(); }

private:
    ThreadPool worker{1};
    PoolTasks tasks;  // after worker: waited for before the worker goes
};

}  // namespace zuva
