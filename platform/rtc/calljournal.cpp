#include "calljournal.h"

#include <thread>

namespace ave {

CallJournal& CallJournal::instance() {
    // No thread of its own; the library threads that record end with their owners, before main returns.
    static CallJournal journal;
    return journal;
}

void CallJournal::add(const char* name, std::vector<std::string> arguments) {
    avetest::JournalEntry entry{name, std::move(arguments), std::this_thread::get_id()};
    std::lock_guard<std::mutex> lock(mutex_);
    if (entries_.size() >= kMaxEntries) entries_.erase(entries_.begin(), entries_.begin() + kMaxEntries / 2);
    entries_.push_back(std::move(entry));
}

std::vector<avetest::JournalEntry> CallJournal::entries() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
}

void CallJournal::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
}

}  // namespace ave
