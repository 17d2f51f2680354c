// Journal of the engine calls received, for the test control. It records only once the test control
// asked for it: the product never does, so its engine calls cost no argument texts.
#pragma once

#include <atomic>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "avetestcontrol.h"

namespace ave {

class CallJournal {
public:
    static CallJournal& instance();

    void add(const char* name, std::vector<std::string> arguments);
    std::vector<avetest::JournalEntry> entries() const;
    void clear();
    void setRecording(bool on) { recording_.store(on); }
    bool recording() const { return recording_.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> recording_{false};
    // Bounded so a long-running process that never clears it keeps a fixed footprint.
    static constexpr size_t kMaxEntries = 20000;
    mutable std::mutex mutex_;
    std::vector<avetest::JournalEntry> entries_;
};

// Text of one call argument.
inline std::string argText(const char* text) { return text ? std::string(text) : std::string("(null)"); }
inline std::string argText(bool value) { return value ? "1" : "0"; }
inline std::string argText(const void* pointer) {
    if (!pointer) return "(null)";
    std::ostringstream out;
    out << pointer;
    return out.str();
}
inline std::string argText(int* value) { return value ? std::to_string(*value) : std::string("(null)"); }
inline std::string argText(unsigned int* value) { return value ? std::to_string(*value) : std::string("(null)"); }
inline std::string argText(float value) {
    std::ostringstream out;
    out << value;
    return out.str();
}
template <class T>
std::string argText(T value) {
    return std::to_string(value);
}

template <class... Args>
void journalCall(const char* name, const Args&... args) {
    CallJournal& journal = CallJournal::instance();
    if (journal.recording()) journal.add(name, std::vector<std::string>{argText(args)...});
}

}  // namespace ave
