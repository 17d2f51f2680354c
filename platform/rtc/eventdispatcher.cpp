/*
 * Keeps the current observer, the trace settings and a job queue behind one mutex, and runs the
 * queued jobs on a single thread. A posted event looks up the observer when it runs, not when it
 * is queued. Observer calls are counted under the generation of their observer, which lets
 * setObserver wait for calls on earlier ones. After stop() new jobs are refused, and the thread
 * empties the queue before it ends.
 */
#include "eventdispatcher.h"

#include <cstdio>
#include <cstdlib>

#include "engineparts.h"

namespace ave {
namespace {
// Depth of observer calls on this thread, so setObserver from inside an event does not wait for itself.
thread_local int observerCallDepth = 0;
}  // namespace

EventDispatcher& EventDispatcher::instance() { return ownedDispatcher(); }

// The thread starts last because run() uses this object at once. An empty ZV_RTC_TRACE, or one
// starting with 0, leaves stderr tracing off.
EventDispatcher::EventDispatcher() {
    const char* toStderr = std::getenv("ZV_RTC_TRACE");
    traceToStderr_ = toStderr && *toStderr && *toStderr != '0';
    thread_ = std::thread([this] { run(); });
}

EventDispatcher::~EventDispatcher() { stop(); }

void EventDispatcher::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    queued_.notify_all();
    if (thread_.joinable()) thread_.join();
}

EventDispatcher::Call::Call(EventDispatcher& owner) : owner(owner) {
    std::lock_guard<std::mutex> lock(owner.mutex_);
    observer = owner.observer_;
    if (!observer) return;
    generation = owner.generation_;
    ++owner.callsInProgress_[generation];
    ++observerCallDepth;
}

EventDispatcher::Call::~Call() {
    if (!observer) return;
    --observerCallDepth;
    std::lock_guard<std::mutex> lock(owner.mutex_);
    auto found = owner.callsInProgress_.find(generation);
    // An entry is erased when its count reaches zero, since setObserver takes the first key in the
    // map as the oldest generation still running.
    if (found != owner.callsInProgress_.end() && --found->second == 0) {
        owner.callsInProgress_.erase(found);
        owner.callsEnded_.notify_all();
    }
}

void EventDispatcher::setObserver(AveObserver* observer) {
    std::unique_lock<std::mutex> lock(mutex_);
    observer_ = observer;
    const uint64_t newGeneration = ++generation_;
    if (observerCallDepth > 0) return;
    // The map is ordered, so its first key is the oldest generation in use. With counts {3: 2, 4:
    // 1} and newGeneration 4, this waits until both calls of generation 3 end; the call on the new
    // observer does not hold it up.
    callsEnded_.wait(lock,
                     [&] { return callsInProgress_.empty() || callsInProgress_.begin()->first >= newGeneration; });
}

void EventDispatcher::setTraceCallback(AveTraceCallback* callback) {
    std::lock_guard<std::mutex> lock(mutex_);
    traceCallback_ = callback;
}

void EventDispatcher::setTraceFilter(int level) {
    std::lock_guard<std::mutex> lock(mutex_);
    traceFilter_ = level;
}

int EventDispatcher::traceFilter() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return traceFilter_;
}

bool EventDispatcher::traceWanted(int level) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return level <= traceFilter_ && (traceCallback_ || traceToStderr_);
}

void EventDispatcher::post(std::function<void(AveObserver&)> event) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return;
        // At the limit the new event is the one lost, and those queued before it stay. An event
        // refused because of stopping_ is not counted.
        if (queue_.size() >= kMaxQueuedEvents) {
            ++droppedEvents_;
            return;
        }
        queue_.push_back([this, event = std::move(event)] { deliver(event); });
    }
    queued_.notify_all();
}

// The job refers to this function's locals, so the function must not return before the job has
// run. Do not call it on the event thread, which would then wait for a job that only it can run.
// The queue limit is not applied here.
bool EventDispatcher::postAndWait(std::function<void(AveObserver&)> event) {
    std::mutex doneMutex;
    std::condition_variable doneChanged;
    bool done = false;
    bool delivered = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return false;
        queue_.push_back([&] {
            bool result = deliver(event);
            std::lock_guard<std::mutex> doneLock(doneMutex);
            delivered = result;
            done = true;
            // Notified under doneMutex, so the waiter cannot return and destroy doneChanged while
            // it is still in use here.
            doneChanged.notify_all();
        });
    }
    queued_.notify_all();
    std::unique_lock<std::mutex> doneLock(doneMutex);
    doneChanged.wait(doneLock, [&] { return done; });
    return delivered;
}

void EventDispatcher::trace(int level, const std::string& text) {
    bool toStderr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (level > traceFilter_ && !traceToStderr_) return;
        toStderr = traceToStderr_;
    }
    if (toStderr) std::fprintf(stderr, "[rtc %d] %s\n", level, text.c_str());
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_ || !traceCallback_ || level > traceFilter_) return;
        if (queue_.size() >= kMaxQueuedEvents) {
            ++droppedEvents_;
            return;
        }
        // The callback is looked up when the job runs, so a line queued before setTraceCallback
        // goes to the new callback, or nowhere if that is null.
        queue_.push_back([this, level, text] {
            AveTraceCallback* callback;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                callback = traceCallback_;
            }
            if (callback) callback->Print(level, text.data(), static_cast<int>(text.size()));
        });
    }
    queued_.notify_all();
}

void EventDispatcher::countDroppedFrame() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++droppedFrames_;
}

long EventDispatcher::droppedFrames() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return droppedFrames_;
}

long EventDispatcher::droppedEvents() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return droppedEvents_;
}

void EventDispatcher::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        queued_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping with nothing left
        auto job = std::move(queue_.front());
        queue_.pop_front();
        // deliver() and the trace job lock mutex_ themselves and it is not recursive, so a job
        // must run with it released.
        lock.unlock();
        job();
        lock.lock();
    }
}

void traceLine(int level, const std::string& text) { EventDispatcher::instance().trace(level, text); }

}  // namespace ave
