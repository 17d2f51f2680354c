#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <type_traits>
#include <typeinfo>

// The owner of the client's long-lived objects that hold a thread, a socket or a file (the media
// bridge, the hardware worker, the media player's threads, the downloader, the log). main makes one
// after the application object and destroys it before; a test program's folders make one.
//
// Each such class's instance() asks service<T>(): the owner's object, made on first use and then kept
// until the owner goes. The owner destroys its objects newest first (the log, made first, goes last),
// each after it has ended its work within what is left of one quit deadline: a class with
// `bool endBy(ClientServices::Clock::time_point)` is asked to end by then, and logs by name what did not
// finish; when it answers false, work it let go still refers to it, and it is left to the process's end
// (the one object not freed, and only when a device or server did not answer). Without an owner (before it, after it)
// instance() gives null; while the owner is ending, no object is made anew. One owner at a time.
class ClientServices {
public:
    using Clock = std::chrono::steady_clock;
    struct Timings {
        int quitDeadlineMs = 5000;  // every owned object ends within it, whatever a device or server does
    };

    ClientServices();
    explicit ClientServices(const Timings& timings);
    ~ClientServices();
    ClientServices(const ClientServices&) = delete;
    ClientServices& operator=(const ClientServices&) = delete;

    static bool exists();
    // The quit's one deadline: fixed by the first call (the quit's start; the owner's destruction at
    // the latest) at the owner's quitDeadlineMs from then. Without an owner: now.
    static Clock::time_point quitDeadline();

    // The owner's T: made by `make` on first use (on the calling thread), null without an owner.
    template <typename T, typename Make>
    static T* service(Make make);
    // The owner's T if it has been made; null otherwise.
    template <typename T>
    static T* existing() {
        return static_cast<T*>(slot<T>().load(std::memory_order_acquire));
    }

private:
    struct Entry;
    struct State;
    using Slot = std::atomic<void*>;
    using End = void (*)(void* object, Clock::time_point deadline);

    template <typename T>
    static Slot& slot() {
        static Slot pointer{nullptr};  // plain data: set by the owner, cleared before the object goes
        return pointer;
    }
    template <typename T, typename = void>
    struct HasEndBy : std::false_type {};
    template <typename T>
    struct HasEndBy<T, std::void_t<decltype(std::declval<T&>().endBy(Clock::time_point()))>> : std::true_type {};
    template <typename T>
    static void end(void* object, Clock::time_point deadline) {
        T* owned = static_cast<T*>(object);
        if constexpr (HasEndBy<T>::value) {
            if (!owned->endBy(deadline)) return leftToTheEnd(typeid(T).name());
        }
        delete owned;
    }
    static void leftToTheEnd(const char* type);
    // Makes (once) and registers the object of `pointer`, under the owner's lock.
    static void* registerMade(Slot& pointer, void* (*create)(void* argument), void* argument, End end);

    const Timings m_timings;
    std::unique_ptr<State> m_state;
};

template <typename T, typename Make>
T* ClientServices::service(Make make) {
    if (T* made = existing<T>()) return made;
    auto create = [](void* argument) -> void* { return (*static_cast<Make*>(argument))(); };
    return static_cast<T*>(registerMade(slot<T>(), create, &make, &ClientServices::end<T>));
}
