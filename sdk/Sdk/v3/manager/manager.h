#pragma once

#include <algorithm>
#include <exception>
#include <string>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "Sdk/zuvasdk.h"

namespace zuva {

// A list of listener pointers in the order of addition. The list never owns its listeners.
//
// Listeners are called without the list's lock held, so a callback may add or remove listeners
// of the same list. Removing a listener waits until every delivery that other threads had in
// progress has finished; after removeListener returns the listener is never called again and
// its owner may destroy it. Deliveries from several threads may run at the same time.
// Hence the contract of every listener: a callback must not block waiting for another thread,
// since that thread may be waiting in removeListener for the callback to return.
template <typename T>
class Manager {
public:
    Manager() = default;
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;

    // Appends the listener unless it is already in the list.
    void addListener(T listener) {
        std::lock_guard<std::mutex> lock(listenerMutex);
        if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end()) listeners.push_back(listener);
    }

    // Removes every entry equal to the listener; an absent one is no error.
    void removeListener(T listener) {
        std::unique_lock<std::mutex> lock(listenerMutex);
        listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
        waitForOtherDeliveries(lock);
    }

    void clearListener() {
        std::unique_lock<std::mutex> lock(listenerMutex);
        listeners.clear();
        waitForOtherDeliveries(lock);
    }

    size_t listenerCount() const {
        std::lock_guard<std::mutex> lock(listenerMutex);
        return listeners.size();
    }

    // Calls call(listener) for every listener in list order on the calling thread. A listener
    // removed meanwhile is skipped.
    template <typename Call>
    void forEachListener(Call&& call) {
        std::vector<T> snapshot;
        uint64_t delivery = 0;
        {
            std::lock_guard<std::mutex> lock(listenerMutex);
            if (listeners.empty()) return;
            snapshot = listeners;
            delivery = ++lastDelivery;
            inFlight.emplace_back(delivery, std::this_thread::get_id());
        }
        struct Finish {
            Manager* owner;
            uint64_t delivery;
            ~Finish() { owner->finishDelivery(delivery); }
        } finish{this, delivery};
        for (T listener : snapshot) {
            if (!isRegistered(listener)) continue;
            call(listener);
        }
    }

protected:
    ~Manager() = default;

    // Delivers call(listener) later on the given pool's worker; a pool that refuses work (closed at
    // shut-down) drops the notification with a log line under the owner's name.
    template <typename Pool, typename Call>
    void postToListeners(Pool& pool, const char* owner, Call call) {
        try {
            pool.commit([this, call] { forEachListener(call); });
        } catch (const std::exception& error) {
            ZV_INFO(std::string(owner) + ":notification dropped:" + error.what());
        }
    }

private:
    bool isRegistered(T listener) const {
        std::lock_guard<std::mutex> lock(listenerMutex);
        return std::find(listeners.begin(), listeners.end(), listener) != listeners.end();
    }

    void finishDelivery(uint64_t delivery) {
        std::lock_guard<std::mutex> lock(listenerMutex);
        inFlight.erase(std::remove_if(inFlight.begin(), inFlight.end(),
                                      [delivery](const auto& entry) { return entry.first == delivery; }),
                       inFlight.end());
        // Under the lock: a waiter that clears the list may destroy the list's owner next.
        deliveryDone.notify_all();
    }

    // Waits for the deliveries of other threads that were in progress when called. Those of the
    // calling thread are skipped: a listener removing itself from inside its callback must not wait
    // for its own delivery.
    void waitForOtherDeliveries(std::unique_lock<std::mutex>& lock) {
        const std::thread::id self = std::this_thread::get_id();
        std::vector<uint64_t> pending;
        for (const auto& entry : inFlight) {
            if (entry.second != self) pending.push_back(entry.first);
        }
        deliveryDone.wait(lock, [this, &pending] {
            return std::none_of(pending.begin(), pending.end(), [this](uint64_t delivery) {
                return std::any_of(inFlight.begin(), inFlight.end(),
                                   [delivery](const auto& entry) { return entry.first == delivery; });
            });
        });
    }

    mutable std::mutex listenerMutex;
    std::condition_variable deliveryDone;
    std::vector<T> listeners;
    std::vector<std::pair<uint64_t, std::thread::id>> inFlight;
    uint64_t lastDelivery = 0;
};

}  // namespace zuva
