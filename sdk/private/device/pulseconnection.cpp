/*
 * Makes PulseAudio's asynchronous calls look blocking. A caller in run() gets a ready context from
 * connect(), starts an operation under the loop's lock, then sleeps on the request's own condition
 * variable until a callback on the loop thread completes it. Locks nest in one direction: the
 * loop's lock comes before stateMutex or a request's mutex, and waits happen without the loop's
 * lock, because the callbacks that end them need it.
 */
#include "private/device/pulseconnection.h"

namespace zuva {

namespace {

constexpr const char* kClientName = "ZvMediaSdk";

// A steady clock keeps changes of the system time from stretching or cutting the quiet time.
int64_t steadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool isFinal(pa_context_state_t state) {
    return state == PA_CONTEXT_READY || state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED;
}

}  // namespace

// The first outcome wins. After a normal answer has set kAudioOk, the operation also leaves the
// running state and onOperationState offers kAudioNoServer, which is dropped here.
void PulseRequest::complete(AudioStatus outcome) {
    std::lock_guard<std::mutex> lock(mutex);
    if (finished) return;
    finished = true;
    status = outcome;
    done.notify_all();
}

void PulseRequest::completeWithError(pa_context* context) {
    complete(pa_context_errno(context) == PA_ERR_NOENTITY ? kAudioNoDevice : kAudioRequestFailed);
}

PulseConnection::PulseConnection(std::string serverAddress, const Timings& timings)
    : server(std::move(serverAddress)), timings(timings) {
    // A loop that cannot be created or started leaves loop null. The constructor reports nothing;
    // connect() then returns false and watch() kAudioNoServer.
    loop = pa_threaded_mainloop_new();
    if (loop && pa_threaded_mainloop_start(loop) < 0) {
        pa_threaded_mainloop_free(loop);
        loop = nullptr;
    }
}

PulseConnection::~PulseConnection() {
    if (!loop) return;
    pa_threaded_mainloop_lock(loop);
    dropContext();
    // The lock has to be released before the stop, which joins the loop thread; that thread needs
    // the lock to finish.
    pa_threaded_mainloop_unlock(loop);
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
}

void PulseConnection::onContextState(pa_context* changed, void* self) {
    auto* connection = static_cast<PulseConnection*>(self);
    std::lock_guard<std::mutex> lock(connection->stateMutex);
    connection->contextState = pa_context_get_state(changed);
    connection->stateChanged.notify_all();
}

void PulseConnection::onOperationState(pa_operation* operation, void* request) {
    // An operation that ends without its answer was cancelled because the connection broke.
    if (pa_operation_get_state(operation) != PA_OPERATION_RUNNING)
        static_cast<PulseRequest*>(request)->complete(kAudioNoServer);
}

void PulseConnection::onEvent(pa_context* context, pa_subscription_event_type_t type, uint32_t index, void* self) {
    auto* connection = static_cast<PulseConnection*>(self);
    if (connection->eventHandler) connection->eventHandler(context, type, index);
}

// Nobody waits for this subscription's result, since connect() calls it on behalf of some other
// request. Without a handler it does nothing.
void PulseConnection::armWatchLocked() {
    if (!context || !eventHandler) return;
    pa_context_set_subscribe_callback(context, &PulseConnection::onEvent, this);
    if (pa_operation* operation = pa_context_subscribe(context, eventMask, nullptr, nullptr))
        pa_operation_unref(operation);
}

AudioStatus PulseConnection::watch(pa_subscription_mask_t mask, EventHandler handler) {
    if (!loop) return kAudioNoServer;
    if (!handler) {
        // Callbacks run with this lock held, so getting it means a running handler has returned.
        // For the same reason watch must not be called from the loop thread.
        pa_threaded_mainloop_lock(loop);
        eventHandler = nullptr;
        eventMask = PA_SUBSCRIPTION_MASK_NULL;
        if (context) {
            pa_context_set_subscribe_callback(context, nullptr, nullptr);
            if (pa_context_get_state(context) == PA_CONTEXT_READY) {
                if (pa_operation* operation = pa_context_subscribe(context, eventMask, nullptr, nullptr))
                    pa_operation_unref(operation);
            }
        }
        pa_threaded_mainloop_unlock(loop);
        return kAudioOk;
    }
    pa_threaded_mainloop_lock(loop);
    // Stored before run(), because run() may make a new context and connect() arms that from these
    // two fields. They also stay stored when the request fails, so a later connect subscribes
    // them.
    eventHandler = std::move(handler);
    eventMask = mask;
    pa_threaded_mainloop_unlock(loop);
    PulseRequest request;
    return run(request, [&](pa_context* ready) {
        pa_context_set_subscribe_callback(ready, &PulseConnection::onEvent, this);
        return pa_context_subscribe(
            ready, mask,
            [](pa_context* answered, int success, void* userdata) {
                auto* subscribed = static_cast<PulseRequest*>(userdata);
                if (success)
                    subscribed->complete(kAudioOk);
                else
                    subscribed->completeWithError(answered);
            },
            &request);
    });
}

void PulseConnection::dropContext() {
    if (!context) return;
    // The state callback goes first, otherwise disconnecting would report a terminated context to
    // onContextState.
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);
    context = nullptr;
    std::lock_guard<std::mutex> lock(stateMutex);
    // Without this reset the next connect() could take the old context's final state for its own
    // and end its wait at once.
    contextState = PA_CONTEXT_UNCONNECTED;
}

bool PulseConnection::inQuietTime() const { return stopped || steadyMs() < quietUntilMs.load(); }

void PulseConnection::startQuietTime() { quietUntilMs = steadyMs() + timings.quietAfterTimeout.count(); }

void PulseConnection::stop() {
    stopped = true;
    // Each waiter checks the mark under its own mutex, so taking it here means none misses the wake-up.
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        stateChanged.notify_all();
    }
    // Held over the whole loop: run() must take this mutex to remove its request, so no pointer in
    // the set can dangle here.
    std::lock_guard<std::mutex> lock(waitingMutex);
    for (PulseRequest* request : waiting) {
        std::lock_guard<std::mutex> requestLock(request->mutex);
        request->done.notify_all();
    }
}

bool PulseConnection::connect() {
    if (!loop || inQuietTime()) return false;
    std::lock_guard<std::mutex> connecting(connectMutex);
    pa_threaded_mainloop_lock(loop);
    if (context && pa_context_get_state(context) == PA_CONTEXT_READY) {
        pa_threaded_mainloop_unlock(loop);
        return true;
    }
    dropContext();
    context = pa_context_new(pa_threaded_mainloop_get_api(loop), kClientName);
    bool started = context != nullptr;
    if (started) {
        pa_context_set_state_callback(context, &PulseConnection::onContextState, this);
        started = pa_context_connect(context, server.empty() ? nullptr : server.c_str(), PA_CONTEXT_NOAUTOSPAWN,
                                     nullptr) >= 0;
        if (!started) dropContext();
    }
    // Released before the wait, as the loop thread needs the lock to move the connection forward.
    pa_threaded_mainloop_unlock(loop);
    if (!started) return false;

    bool ready = false;
    {
        std::unique_lock<std::mutex> lock(stateMutex);
        // Only a wait that runs out starts the quiet time. A refused connection reaches
        // PA_CONTEXT_FAILED, ends the wait early and leaves the next request free to try again.
        if (!stateChanged.wait_for(lock, timings.requestTimeout, [this] { return stopped || isFinal(contextState); }))
            startQuietTime();
        ready = contextState == PA_CONTEXT_READY;
    }
    pa_threaded_mainloop_lock(loop);
    if (ready)
        armWatchLocked();  // a new context: the events watched on the old one are wanted here too
    else
        dropContext();
    pa_threaded_mainloop_unlock(loop);
    return ready;
}

AudioStatus PulseConnection::run(PulseRequest& request, const std::function<pa_operation*(pa_context*)>& start) {
    if (inQuietTime()) return kAudioTimedOut;
    if (!connect()) return kAudioNoServer;
    pa_threaded_mainloop_lock(loop);
    // Checked again because the lock was free since connect() returned, and the context may have
    // failed or been replaced meanwhile.
    const bool ready = context && pa_context_get_state(context) == PA_CONTEXT_READY;
    pa_operation* operation = ready ? start(context) : nullptr;
    // Callbacks need the loop's lock, so none runs before this is in place.
    if (operation) pa_operation_set_state_callback(operation, &PulseConnection::onOperationState, &request);
    pa_threaded_mainloop_unlock(loop);
    if (!operation) return ready ? kAudioRequestFailed : kAudioNoServer;

    {
        std::lock_guard<std::mutex> lock(waitingMutex);
        waiting.insert(&request);
    }
    {
        std::unique_lock<std::mutex> lock(request.mutex);
        request.done.wait_for(lock, timings.requestTimeout, [this, &request] { return request.finished || stopped; });
    }
    {
        std::lock_guard<std::mutex> lock(waitingMutex);
        waiting.erase(&request);
    }
    pa_threaded_mainloop_lock(loop);
    // With the loop's lock held no callback runs: after this none will ever reach the request.
    pa_operation_set_state_callback(operation, nullptr, nullptr);
    // The request usually lives on the caller's stack, so an unanswered operation is cancelled
    // before run() returns and its answer callback cannot write there later.
    if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) pa_operation_cancel(operation);
    pa_operation_unref(operation);
    pa_threaded_mainloop_unlock(loop);

    std::lock_guard<std::mutex> lock(request.mutex);
    // An answer that came in after the wait ended but before the callbacks were cut off still
    // counts.
    if (request.finished) return request.status;
    startQuietTime();
    return kAudioTimedOut;
}

}  // namespace zuva
