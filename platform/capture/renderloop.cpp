#include "renderloop.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "cpuvideo.h"
#include "logfilter.h"
#include "zuvashowmodule.h"

namespace zvcapture {
namespace {

using Clock = std::chrono::steady_clock;

// A parked loop looks again this often, in case a user came by a way that did not wake it.
constexpr std::chrono::milliseconds kParkedRecheck{250};

struct Gate {
    std::mutex mutex;
    std::condition_variable wake;
    bool hooked = false;                       // guarded by mutex
    bool parked = false;                       // guarded by mutex
    int holds = 0;                             // guarded by mutex
    int displays = 0;                          // guarded by mutex
    bool woken = false;                        // guarded by mutex
    Clock::time_point lastUse;                 // guarded by mutex
    std::chrono::milliseconds idleDelay{500};  // guarded by mutex
};

Gate& gate() {
    static Gate instance;
    return instance;
}

// Called with the gate's mutex held.
bool inUse(const Gate& g) {
    if (g.holds > 0 || g.displays > 0 || g.woken) return true;
    video_t* video = cpuVideo();
    return video && video_output_active(video);
}

// On the graphics thread, before the sources tick. Parks here: libobs holds its callback lock
// meanwhile. Besides the graphics thread only changes of the tick and main render callbacks take it
// (no loaded module makes them), and those go through the layer, which lets the loop go first.
void onTick(void*, float) {
    Gate& g = gate();
    std::unique_lock<std::mutex> lock(g.mutex);
    const Clock::time_point now = Clock::now();
    if (inUse(g)) {
        g.woken = false;
        g.lastUse = now;
        return;
    }
    if (now - g.lastUse < g.idleDelay) return;
    lock.unlock();
    blog(LOG_INFO, "capture: nothing uses the engine's pictures; rendering paused");
    logFailedReadBacks();
    logRepeatCounts();
    lock.lock();
    // Idle is reported only once the pause's lines are written: whoever waits for it may read them,
    // or take its log handler away.
    g.parked = true;
    while (g.hooked && !inUse(g)) g.wake.wait_for(lock, kParkedRecheck);
    g.parked = false;
    g.woken = false;
    g.lastUse = Clock::now();
    lock.unlock();
    blog(LOG_INFO, "capture: rendering resumed");
}

void wakeUp(Gate& g) {
    g.woken = true;
    g.lastUse = Clock::now();
    g.wake.notify_all();
}

}  // namespace

void startRenderGate() {
    Gate& g = gate();
    {
        std::lock_guard<std::mutex> lock(g.mutex);
        if (g.hooked) return;
        g.hooked = true;
        g.lastUse = Clock::now();
    }
    obs_add_tick_callback(onTick, nullptr);
}

void stopRenderGate() {
    Gate& g = gate();
    {
        std::lock_guard<std::mutex> lock(g.mutex);
        if (!g.hooked) return;
        g.hooked = false;
        g.wake.notify_all();
    }
    // Takes libobs's callback lock: the loop has left the gate by now.
    obs_remove_tick_callback(onTick, nullptr);
}

RenderGateHold::RenderGateHold() {
    Gate& g = gate();
    std::lock_guard<std::mutex> lock(g.mutex);
    ++g.holds;
    g.wake.notify_all();
}

RenderGateHold::~RenderGateHold() {
    Gate& g = gate();
    std::lock_guard<std::mutex> lock(g.mutex);
    --g.holds;
    g.lastUse = Clock::now();
}

void noteRenderUse() {
    Gate& g = gate();
    std::lock_guard<std::mutex> lock(g.mutex);
    wakeUp(g);
}

void noteDisplay(int change) {
    Gate& g = gate();
    std::lock_guard<std::mutex> lock(g.mutex);
    g.displays += change;
    if (g.displays < 0) g.displays = 0;
    wakeUp(g);
}

bool renderIdle() {
    Gate& g = gate();
    std::lock_guard<std::mutex> lock(g.mutex);
    return g.parked;
}

void setIdleDelayMs(int ms) {
    Gate& g = gate();
    std::lock_guard<std::mutex> lock(g.mutex);
    g.idleDelay = std::chrono::milliseconds(ms);
}

}  // namespace zvcapture
