/*
 * Makes, publishes and ends process-wide objects for one owner. registerMade() creates an object
 * under the owner's lock, records it and stores it in its type's slot, where later lookups find it
 * without locking. The destructor takes the records back from the end, clearing each slot before
 * ending its object, and hands the same deadline to all.
 */
#include "common/clientservices.h"

#include <cxxabi.h>

#include <QDebug>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

struct ClientServices::Entry {
    Slot* pointer;
    void* object;
    End end;
};

struct ClientServices::State {
    // Recursive: an object's making may make the objects it uses.
    std::recursive_mutex mutex;
    // In the order in which the makings finished: an object made inside another's create() is
    // pushed first, so it ends after the one that uses it.
    std::vector<Entry> made;
    bool ending = false;
    bool quitting = false;
    // Meaningful only once quitting is true.
    Clock::time_point deadline;
};

namespace {
std::atomic<ClientServices*> g_owner{nullptr};
}  // namespace

ClientServices::ClientServices() : ClientServices(Timings()) {}

ClientServices::ClientServices(const Timings& timings) : m_timings(timings), m_state(std::make_unique<State>()) {
    ClientServices* none = nullptr;
    if (!g_owner.compare_exchange_strong(none, this)) {
        std::fprintf(stderr, "OrvaneClient: a second ClientServices in one process\n");
        std::abort();
    }
}

ClientServices::~ClientServices() {
    const Clock::time_point deadline = quitDeadline();
    for (;;) {
        Entry entry{};
        {
            // Held only while the entry is taken. end() runs unlocked, so a thread it waits for
            // can still call service() or quitDeadline() without a deadlock.
            std::lock_guard<std::recursive_mutex> lock(m_state->mutex);
            m_state->ending = true;
            if (m_state->made.empty()) break;
            entry = m_state->made.back();
            m_state->made.pop_back();
        }
        // Callers that look it up from now on get null; those that hold it are the object's to wait for.
        entry.pointer->store(nullptr, std::memory_order_release);
        entry.end(entry.object, deadline);
    }
    if (Clock::now() > deadline)
        qWarning() << "quit: the client's services took longer than" << m_timings.quitDeadlineMs << "ms to end";
    g_owner = nullptr;
}

void ClientServices::leftToTheEnd(const char* type) {
    int status = 0;
    // Returns a malloc'ed string, or null on failure, when the raw name is logged; free() accepts
    // null.
    char* readable = abi::__cxa_demangle(type, nullptr, nullptr, &status);
    qWarning() << "quit:" << (readable ? readable : type)
               << "is left to the process's end: work it let go still refers to it";
    std::free(readable);
}

bool ClientServices::exists() { return g_owner.load() != nullptr; }

ClientServices::Clock::time_point ClientServices::quitDeadline() {
    ClientServices* owner = g_owner.load();
    if (!owner) return Clock::now();
    std::lock_guard<std::recursive_mutex> lock(owner->m_state->mutex);
    if (!owner->m_state->quitting) {
        owner->m_state->quitting = true;
        // With the default 5000 ms, a first call 1200 ms before the destructor leaves it 3800 ms.
        owner->m_state->deadline = Clock::now() + std::chrono::milliseconds(owner->m_timings.quitDeadlineMs);
    }
    return owner->m_state->deadline;
}

void* ClientServices::registerMade(Slot& pointer, void* (*create)(void*), void* argument, End end) {
    ClientServices* owner = g_owner.load();
    if (!owner) return nullptr;
    std::lock_guard<std::recursive_mutex> lock(owner->m_state->mutex);
    // Looked up again under the lock: two threads may both have found the slot empty, and the
    // second must get the first one's object.
    if (void* made = pointer.load(std::memory_order_acquire)) return made;
    if (owner->m_state->ending) return nullptr;
    void* object = create(argument);
    // A making that failed is tried again on the next use.
    if (!object) return nullptr;
    owner->m_state->made.push_back({&pointer, object, end});
    pointer.store(object, std::memory_order_release);
    return object;
}
