#include "calljournal.h"

#include <thread>

namespace ave {

CallJournal& CallJournal::instance() {
    // Never destroyed: library threads that are still running while the process exits may record.
    static CallJournal* const journal = new CallJournal;
    return *journal;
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
