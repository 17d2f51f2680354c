#include "Sdk/v3/manager/ownedthreads.h"

#include <algorithm>
#include <vector>

namespace zuva {

// An owner that is never destroyed is stopped by its SDK's shutdown: its finished jobs are joined
// there.
OwnedThreads::~OwnedThreads() { stop(); }

bool OwnedThreads::start(std::function<void()> job) {
    std::unique_lock<std::mutex> lock(mutex);
    joinFinishedLocked(lock);
    // Checked after the reaping, which lets the lock go for a moment.
    if (stopped) return false;
    auto entry = std::make_shared<Job>();
    // The thread starts only after it is listed, so stop() always finds it.
    entry->thread = std::thread([this, entry, job = std::move(job)] {
        job();
        std::lock_guard<std::mutex> guard(mutex);
        entry->finished = true;
    });
    jobs.push_back(entry);
    return true;
}

bool OwnedThreads::adopt(std::thread& thread, std::function<bool()> ended) {
    std::unique_lock<std::mutex> lock(mutex);
    joinFinishedLocked(lock);
    if (stopped) return false;
    auto entry = std::make_shared<Job>();
    entry->thread = std::move(thread);
    entry->ended = std::move(ended);
    jobs.push_back(entry);
    return true;
}

void OwnedThreads::joinFinishedLocked(std::unique_lock<std::mutex>& lock) {
    std::vector<std::shared_ptr<Job>> done;
    for (auto it = jobs.begin(); it != jobs.end();) {
        if ((*it)->finished || ((*it)->ended && (*it)->ended())) {
            done.push_back(*it);
            it = jobs.erase(it);
        } else {
            ++it;
        }
    }
    if (done.empty()) return;
    // A finished job's thread only has to leave its last statement; join without holding the lock.
    // Counted, so that stop() also waits for these joins: no thread of a job outlives it.
    ++reapersJoining;
    lock.unlock();
    for (auto& entry : done) entry->thread.join();
    lock.lock();
    if (--reapersJoining == 0) reaped.notify_all();
}

bool OwnedThreads::sleepFor(std::chrono::milliseconds duration) {
    std::unique_lock<std::mutex> lock(mutex);
    return !wake.wait_for(lock, duration, [this] { return stopped; });
}

bool OwnedThreads::stopping() const {
    std::lock_guard<std::mutex> lock(mutex);
    return stopped;
}

void OwnedThreads::stop() {
    std::list<std::shared_ptr<Job>> all;
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopped = true;
        all.swap(jobs);
    }
    wake.notify_all();
    for (auto& entry : all) {
        if (entry->thread.joinable()) entry->thread.join();
    }
    // Finished jobs a start() took off the list are joined by that caller.
    std::unique_lock<std::mutex> lock(mutex);
    reaped.wait(lock, [this] { return reapersJoining == 0; });
}

size_t OwnedThreads::runningCount() const {
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<size_t>(std::count_if(jobs.begin(), jobs.end(), [](const auto& e) { return !e->finished; }));
}

}  // namespace zuva
