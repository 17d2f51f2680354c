#pragma once

// A journal of what happened during a test, written from any thread and read by the test thread.

#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "waitfor.h"

namespace zvtest {

// One entry per event, in the order they happened, each with the thread and the time it came.
class Journal {
public:
    void add(const std::string& entry);
    void clear();

    std::vector<std::string> all() const;
    std::vector<std::thread::id> threads() const;
    size_t size() const;
    // The entries joined into one text.
    std::string text() const;

    size_t count(const std::string& entry) const;
    // The entries that start with the prefix, in order.
    std::vector<std::string> starting(const std::string& prefix) const;
    // Whether an entry contains the text, the entries that do and when each came, in order.
    bool contains(const std::string& text) const;
    std::vector<std::string> containing(const std::string& text) const;
    std::vector<Clock::time_point> timesOf(const std::string& text) const;

    // For lines written by worker threads after the outcome the test waited for.
    bool waitContains(const std::string& text, milliseconds limit = kWaitLimit) const;
    bool waitCount(const std::string& entry, size_t n, milliseconds limit = kWaitLimit) const;
    bool waitSize(size_t n, milliseconds limit = kWaitLimit) const;

private:
    struct Entry {
        std::string text;
        std::thread::id thread;
        Clock::time_point at;
    };
    std::vector<Entry> entries() const;
    std::vector<Entry> entriesContaining(const std::string& text) const;

    mutable std::mutex mutex;
    std::vector<Entry> list;
};

}  // namespace zvtest
