// Delivers engine events to the registered observer and trace lines to the trace callback.
// Frame and PCM events run on the engine's streaming threads; every other event and every trace
// line is queued to one event thread, so no engine thread waits on a slow observer and no API
// call runs observer code on the caller's thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "avesdk.h"

namespace ave {

class EventDispatcher {
public:
    static EventDispatcher& instance();

    // Replaces the observer; unless called from inside an event, returns once every event that
    // started on an earlier observer has returned.
    void setObserver(AveObserver* observer);
    void setTraceCallback(AveTraceCallback* callback);
    void setTraceFilter(int level);
    int traceFilter() const;

    // Runs the event with the observer on the calling engine thread; false when there is none.
    template <class Event>
    bool deliver(Event&& event) {
        Call call(*this);
        if (!call.observer) return false;
        event(*call.observer);
        return true;
    }
    // Queues the event for the event thread; a full queue drops it and counts the drop.
    void post(std::function<void(AveObserver&)> event);
    // Queues the event and waits until it ran; false when no observer took it.
    bool postAndWait(std::function<void(AveObserver&)> event);

    // A trace line at a level (AveTraceLevel); lines above the filter are not built at all.
    void trace(int level, const std::string& text);
    bool traceWanted(int level) const;

    void countDroppedFrame();
    long droppedFrames() const;
    long droppedEvents() const;

    // Delivers what is queued, refuses what comes later, and ends the event thread (the owner's
    // end, aveowner.h).
    void stop();
    ~EventDispatcher();

private:
    friend EventDispatcher& ownedDispatcher();
    EventDispatcher();
    void run();

    // Marks an observer call in progress so setObserver can wait for it.
    struct Call {
        explicit Call(EventDispatcher& owner);
        ~Call();
        EventDispatcher& owner;
        AveObserver* observer = nullptr;
        uint64_t generation = 0;
    };

    static constexpr size_t kMaxQueuedEvents = 4096;

    mutable std::mutex mutex_;
    // The event thread waits on queued_ alone: a frame or PCM event ending on a streaming thread tells
    // callsEnded_, which only setObserver waits on, so it never wakes the idle event thread.
    std::condition_variable queued_;
    std::condition_variable callsEnded_;
    AveObserver* observer_ = nullptr;
    AveTraceCallback* traceCallback_ = nullptr;
    uint64_t generation_ = 0;
    std::map<uint64_t, int> callsInProgress_;
    int traceFilter_ = AVE_TRACE_INFO;
    bool traceToStderr_ = false;

    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    long droppedFrames_ = 0;
    long droppedEvents_ = 0;
    std::thread thread_;
};

// Shorthands for trace lines.
void traceLine(int level, const std::string& text);
inline void traceError(const std::string& text) { traceLine(AVE_TRACE_ERROR, text); }
inline void traceWarning(const std::string& text) { traceLine(AVE_TRACE_WARNING, text); }
inline void traceInfo(const std::string& text) { traceLine(AVE_TRACE_INFO, text); }
inline void traceDebug(const std::string& text) { traceLine(AVE_TRACE_DEBUG, text); }

}  // namespace ave
