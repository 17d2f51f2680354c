/*
 * Records text entries with the thread and time of each, and lets a test search them or wait for
 * them. The list is touched directly only by add(), clear(), entries() and size(), each under the
 * mutex. The other queries filter a copy from entries(), so they search without blocking writers,
 * and two queries in a row may see different states.
 */
#include "journal.h"

#include <algorithm>

namespace zvtest {

void Journal::add(const std::string& entry) {
    std::lock_guard<std::mutex> lock(mutex);
    // The thread stored is the one calling add(), and the time is read under the lock, so no other
    // entry gets in between stamp and push.
    list.push_back({entry, std::this_thread::get_id(), Clock::now()});
}

void Journal::clear() {
    std::lock_guard<std::mutex> lock(mutex);
    list.clear();
}

std::vector<Journal::Entry> Journal::entries() const {
    std::lock_guard<std::mutex> lock(mutex);
    return list;
}

std::vector<std::string> Journal::all() const {
    std::vector<std::string> texts;
    for (const Entry& entry : entries()) texts.push_back(entry.text);
    return texts;
}

std::vector<std::thread::id> Journal::threads() const {
    std::vector<std::thread::id> found;
    for (const Entry& entry : entries()) found.push_back(entry.thread);
    return found;
}

size_t Journal::size() const {
    std::lock_guard<std::mutex> lock(mutex);
    return list.size();
}

std::string Journal::text() const {
    std::string joined;
    // Entries are joined with no separator: "ab" and "c" give "abc", so a match in the result may
    // span two entries.
    for (const Entry& entry : entries()) joined += entry.text;
    return joined;
}

size_t Journal::count(const std::string& entry) const {
    const std::vector<std::string> texts = all();
    // Only whole entries match: "open" does not count "open door".
    return static_cast<size_t>(std::count(texts.begin(), texts.end(), entry));
}

std::vector<std::string> Journal::starting(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const Entry& entry : entries()) {
        // compare() clips to the entry's length, so an entry shorter than the prefix just fails to
        // match.
        if (entry.text.compare(0, prefix.size(), prefix) == 0) found.push_back(entry.text);
    }
    return found;
}

bool Journal::contains(const std::string& text) const { return !timesOf(text).empty(); }

std::vector<std::string> Journal::containing(const std::string& text) const {
    std::vector<std::string> texts;
    for (const Entry& entry : entriesContaining(text)) texts.push_back(entry.text);
    return texts;
}

std::vector<Clock::time_point> Journal::timesOf(const std::string& text) const {
    std::vector<Clock::time_point> times;
    for (const Entry& entry : entriesContaining(text)) times.push_back(entry.at);
    return times;
}

std::vector<Journal::Entry> Journal::entriesContaining(const std::string& text) const {
    std::vector<Entry> found;
    for (const Entry& entry : entries()) {
        if (entry.text.find(text) != std::string::npos) found.push_back(entry);
    }
    return found;
}

bool Journal::waitContains(const std::string& text, milliseconds limit) const {
    return waitFor([&] { return contains(text); }, limit);
}

bool Journal::waitCount(const std::string& entry, size_t n, milliseconds limit) const {
    return waitFor([&] { return count(entry) >= n; }, limit);
}

bool Journal::waitSize(size_t n, milliseconds limit) const {
    // Counts all entries since the last clear(): with 3 already present, waiting for two more
    // takes n = 5.
    return waitFor([&] { return size() >= n; }, limit);
}

}  // namespace zvtest
