/*
 * Checks the listener list behind Manager: who is called, in what order, and what removal promises
 * while a delivery is running. Removal from another thread has to wait for the callback in
 * progress, yet a callback may edit its own list without hanging. Most tests build a Listeners
 * list, register listeners by address and send one Log through deliver(). The last two check that
 * LogManagerBase works as such a list and what the text overloads of ReceiptListener do by
 * default.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "Sdk/v3/manager/logmanagerbase.h"
#include "Sdk/v3/manager/manager.h"
#include "Sdk/v3/manager/receiptlistener.h"

using namespace zuva;
using namespace std::chrono_literals;

namespace {

// The count is atomic but the text is a plain string, so use this listener from one thread at a
// time.
class CountingLogListener : public LogListener {
public:
    void onLogRecv(const Log& log) override {
        ++calls;
        last = log.getLog();
    }
    std::atomic<int> calls{0};
    std::string last;
};

// Safe to call from several threads at once.
class AtomicCountingListener : public LogListener {
public:
    void onLogRecv(const Log&) override { ++calls; }
    std::atomic<int> calls{0};
};

class Listeners : public Manager<LogListener*> {};

// The callback holds a reference to a local Log, so this relies on forEachListener making its
// calls before it returns.
void deliver(Listeners& list, const std::string& text) {
    const Log log(text);
    list.forEachListener([&log](LogListener* listener) { listener->onLogRecv(log); });
}

// Polls about once a millisecond and tests the condition before the deadline, so a condition that
// already holds succeeds under any limit. The steady clock keeps changes of the system time out of
// the wait.
template <typename Condition>
bool waitFor(Condition condition, std::chrono::milliseconds limit = 5000ms) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

}  // namespace

TEST(ListenerList, AddRemoveTable) {
    struct Case {
        const char* name;
        std::vector<std::string> steps;  // "add a", "remove b", "clear"
        int expectA;
        int expectB;
    };
    // Registration is not counted: after two adds, one remove is enough to stop delivery.
    const Case cases[] = {
        {"added twice delivers once", {"add a", "add a"}, 1, 0},
        {"removed once after two adds stops", {"add a", "add a", "remove a"}, 0, 0},
        {"remove absent is a no-op", {"add a", "remove b"}, 1, 0},
        {"remove from empty list", {"remove a"}, 0, 0},
        {"two listeners", {"add a", "add b"}, 1, 1},
        {"clear", {"add a", "add b", "clear"}, 0, 0},
        {"re-add after remove", {"add a", "remove a", "add a"}, 1, 0},
    };
    for (const Case& c : cases) {
        Listeners list;
        CountingLogListener a, b;
        for (const std::string& step : c.steps) {
            // The last letter picks the listener, so "remove b" acts on b. "clear" picks one too,
            // but no branch uses it.
            LogListener* target = step.back() == 'a' ? static_cast<LogListener*>(&a) : &b;
            // rfind with position 0 matches at the start of the step only, which makes it a prefix
            // test.
            if (step.rfind("add", 0) == 0) list.addListener(target);
            if (step.rfind("remove", 0) == 0) list.removeListener(target);
            if (step == "clear") list.clearListener();
        }
        deliver(list, "x");
        EXPECT_EQ(a.calls, c.expectA) << c.name;
        EXPECT_EQ(b.calls, c.expectB) << c.name;
    }
}

TEST(ListenerList, DeliversInRegistrationOrder) {
    struct Recorder : LogListener {
        Recorder(std::vector<int>& order, int id) : order(order), id(id) {}
        void onLogRecv(const Log&) override { order.push_back(id); }
        std::vector<int>& order;
        int id;
    };
    std::vector<int> order;
    Recorder r1(order, 1), r2(order, 2), r3(order, 3);
    Listeners list;
    list.addListener(&r2);
    list.addListener(&r1);
    list.addListener(&r3);
    // A second add keeps the first position, so the order stays 2, 1, 3.
    list.addListener(&r2);
    deliver(list, "x");
    EXPECT_EQ(order, (std::vector<int>{2, 1, 3}));
}

TEST(ListenerList, RemoveFromAnotherThreadWaitsForDeliveryInProgress) {
    struct Blocking : LogListener {
        void onLogRecv(const Log&) override {
            entered = true;
            while (!release) std::this_thread::sleep_for(1ms);
            finished = true;
        }
        std::atomic<bool> entered{false}, release{false}, finished{false};
    };
    Listeners list;
    Blocking listener;
    list.addListener(&listener);
    std::thread deliverer([&] { deliver(list, "x"); });
    // The remover may start only once the callback is running; otherwise it could remove the
    // listener before any call.
    ASSERT_TRUE(waitFor([&] { return listener.entered.load(); }));

    std::atomic<bool> removed{false};
    std::thread remover([&] {
        list.removeListener(&listener);
        removed = true;
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(removed) << "remove returned while the listener was still being called";
    // Must come before the join: the remover waits for the callback, and the callback waits for
    // release.
    listener.release = true;
    remover.join();
    EXPECT_TRUE(listener.finished) << "remove returned before the delivery finished";
    deliverer.join();
    // Cleared so that a call made by the second delivery would show.
    listener.entered = false;
    deliver(list, "y");
    EXPECT_FALSE(listener.entered);
}

TEST(ListenerList, ListenerMayRemoveItselfAndOthersFromItsCallback) {
    struct SelfRemoving : LogListener {
        explicit SelfRemoving(Listeners& list) : list(list) {}
        void onLogRecv(const Log&) override {
            ++calls;
            // This runs on the delivering thread, so a removal that waited for the current
            // delivery would wait for itself.
            list.removeListener(this);
            if (other) list.removeListener(other);
        }
        Listeners& list;
        LogListener* other = nullptr;
        int calls = 0;
    };
    Listeners list;
    SelfRemoving first(list);
    CountingLogListener second;
    first.other = &second;
    list.addListener(&first);
    list.addListener(&second);
    // A separate thread lets the test put a time limit on the delivery.
    auto done = std::async(std::launch::async, [&] { deliver(list, "x"); });
    ASSERT_EQ(done.wait_for(5s), std::future_status::ready) << "a callback editing its own list hung";
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 0);  // removed before its turn: not called
    EXPECT_EQ(list.listenerCount(), 0u);
}

TEST(ListenerList, ConcurrentAddRemoveAndDelivery) {
    Listeners list;
    // Built at full size because atomics can be neither copied nor moved, and the list keeps the
    // elements' addresses.
    std::vector<AtomicCountingListener> listeners(8);
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&] {
            while (!stop) deliver(list, "x");
        });
    }
    for (int round = 0; round < 200; ++round) {
        for (auto& l : listeners) list.addListener(&l);
        for (auto& l : listeners) list.removeListener(&l);
    }
    stop = true;
    for (auto& t : threads) t.join();
    EXPECT_EQ(list.listenerCount(), 0u);
    // After removal no listener is called again.
    std::vector<int> before;
    // How often each was called depends on timing, so the counts are noted after the joins and
    // compared with themselves.
    for (auto& l : listeners) before.push_back(l.calls);
    deliver(list, "y");
    for (size_t i = 0; i < listeners.size(); ++i) EXPECT_EQ(listeners[i].calls, before[i]);
}

TEST(ListenerList, LogManagerBaseIsTheLogList) {
    LogManagerBase logs;
    CountingLogListener listener;
    logs.addListener(&listener);
    logs.forEachListener([](LogListener* l) { l->onLogRecv(Log("t")); });
    EXPECT_EQ(listener.calls, 1);
    EXPECT_EQ(listener.last, "t");
}

TEST(ReceiptDefaults, DefaultErrorWithTextCallsOnError) {
    struct Minimal : ReceiptListener {
        void onSuccess() override { ++successes; }
        void onError() override { ++errors; }
        int successes = 0;
        int errors = 0;
    };
    Minimal minimal;
    // The base reference is needed: Minimal's overrides hide the overloads that take a text.
    ReceiptListener& receipt = minimal;
    receipt.onError("server said no");
    EXPECT_EQ(minimal.errors, 1);
    receipt.onSuccess("reply");  // empty default: no success counted
    EXPECT_EQ(minimal.successes, 0);
    receipt.onSuccess();
    EXPECT_EQ(minimal.successes, 1);
}
