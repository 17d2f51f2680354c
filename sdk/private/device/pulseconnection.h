#pragma once

// One connection to a PulseAudio server on a threaded main loop of its own. Requests wait for
// their answer at most a time-out and fail at once when the server has gone, so no caller ever
// hangs on the sound server. A lost connection is made again by the next request; anything bound
// to a context (a change subscription) has to be made again on the new one.

#include <pulse/pulseaudio.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>

#include "private/device/systemaudio.h"

namespace zuva {

// The state one request shares with its callbacks on the loop thread: they call complete()
// once with the outcome; later calls change nothing.
class PulseRequest {
public:
    void complete(AudioStatus status);
    // Maps the context's last error to a status (no entity: no device; anything else: failed).
    void completeWithError(pa_context* context);

private:
    friend class PulseConnection;
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    AudioStatus status = kAudioRequestFailed;
};

class PulseConnection {
public:
    // How long a request (and the connect before it) may wait for the server.
    static constexpr std::chrono::milliseconds kRequestTimeout{2000};
    // After the server left a wait unanswered, requests fail at once for this long: one operation
    // of a caller asks several times, and should wait about one time-out in all, not one per ask.
    static constexpr std::chrono::milliseconds kQuietAfterTimeout{2000};
    static_assert(kRequestTimeout.count() == 2000 && kQuietAfterTimeout.count() == 2000,
                  "a sound-server request waits at most 2 s, then requests fail at once for 2 s");

    struct Timings {
        std::chrono::milliseconds requestTimeout = kRequestTimeout;
        std::chrono::milliseconds quietAfterTimeout = kQuietAfterTimeout;
    };

    // server: a PulseAudio server address ("unix:/path"); empty: the user's default server.
    explicit PulseConnection(std::string server = "") : PulseConnection(std::move(server), Timings()) {}
    PulseConnection(std::string server, const Timings& timings);
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // Connects unless connected; false when the server does not answer in time or after stop().
    bool connect();
    // Ends the waits under way at once and makes every later request fail at once (the process is
    // stopping: nobody should wait for the sound server any more).
    void stop();

    // Starts a request through `start` (called with the ready context under the loop's lock; it
    // returns the operation, null when the request could not be made) and waits until a callback
    // completes `request`, the operation ends without an answer, or the time-out passes.
    AudioStatus run(PulseRequest& request, const std::function<pa_operation*(pa_context*)>& start);

    // The server's change events of `mask` go to `handler` from now on, also on every context made
    // later: it runs on the loop thread under the loop's lock, so it may start requests with the
    // context it is given but must not wait for them. A null handler stops the events; once watch
    // returns the previous handler is neither running nor called any more.
    using EventHandler = std::function<void(pa_context*, pa_subscription_event_type_t, uint32_t index)>;
    AudioStatus watch(pa_subscription_mask_t mask, EventHandler handler);

private:
    static void onContextState(pa_context* context, void* self);
    static void onOperationState(pa_operation* operation, void* request);
    static void onEvent(pa_context* context, pa_subscription_event_type_t type, uint32_t index, void* self);
    // Under the loop's lock: subscribes the context to the watched events, without waiting.
    void armWatchLocked();
    // Under the loop's lock: forgets the context (the server's end of it is closed).
    void dropContext();
    bool inQuietTime() const;
    void startQuietTime();

    const std::string server;
    const Timings timings;
    std::atomic<bool> stopped{false};
    std::mutex waitingMutex;
    std::set<PulseRequest*> waiting;  // requests whose callers wait; guarded by waitingMutex
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;  // guarded by the loop's lock
    std::mutex connectMutex;        // one connect at a time
    std::mutex stateMutex;
    std::condition_variable stateChanged;
    pa_context_state_t contextState = PA_CONTEXT_UNCONNECTED;      // guarded by stateMutex
    std::atomic<int64_t> quietUntilMs{0};                          // steady clock
    pa_subscription_mask_t eventMask = PA_SUBSCRIPTION_MASK_NULL;  // guarded by the loop's lock
    EventHandler eventHandler;                                     // guarded by the loop's lock
};

}  // namespace zuva
