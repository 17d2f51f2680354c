#include "aveowner.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "engine.h"
#include "engineparts.h"
#include "eventdispatcher.h"

namespace ave {

namespace {

std::atomic<EngineOwner::Parts*> currentParts{nullptr};

}  // namespace

struct EngineOwner::Parts {
    std::once_flag dispatcherMade;
    std::unique_ptr<EventDispatcher> dispatcher;
    std::once_flag engineMade;
    std::unique_ptr<Engine> engine;
};

EngineOwner::EngineOwner() : parts_(std::make_unique<Parts>()) {
    Parts* none = nullptr;
    if (!currentParts.compare_exchange_strong(none, parts_.get())) {
        std::fprintf(stderr, "zvrtc: a second engine owner in one process\n");
        std::abort();
    }
}

EngineOwner::~EngineOwner() {
    // The engine first: its streams' threads trace and post events until they are joined.
    if (parts_->engine) parts_->engine->stop();
    parts_->engine.reset();
    if (parts_->dispatcher) parts_->dispatcher->stop();
    parts_->dispatcher.reset();
    currentParts = nullptr;
}

namespace {

EngineOwner::Parts& ownerParts() {
    EngineOwner::Parts* parts = currentParts.load(std::memory_order_acquire);
    if (!parts) {
        std::fprintf(stderr, "zvrtc: the engine was used while no ave::EngineOwner exists\n");
        std::abort();
    }
    return *parts;
}

}  // namespace

EventDispatcher& ownedDispatcher() {
    EngineOwner::Parts& parts = ownerParts();
    std::call_once(parts.dispatcherMade, [&] { parts.dispatcher.reset(new EventDispatcher); });
    return *parts.dispatcher;
}

Engine& ownedEngine() {
    EngineOwner::Parts& parts = ownerParts();
    // The dispatcher is made first: the engine's threads post to it until the engine has stopped.
    ownedDispatcher();
    std::call_once(parts.engineMade, [&] { parts.engine.reset(new Engine); });
    return *parts.engine;
}

}  // namespace ave
