#pragma once

#include <functional>
#include <mutex>
#include <string>

namespace orvane {
namespace localserver {

// One line per request, push and notable event. Lines go to standard error unless a sink is set;
// callers never put a session token or a cipher into a line (see redact()).
class ServerLog {
public:
    using Sink = std::function<void(const std::string& line)>;

    void line(const std::string& text);
    // Quiet drops every line (the benchmark pushes tens of thousands per second).
    void setQuiet(bool quiet);
    bool quiet() const;
    // Replaces standard error as the destination (tests collect the lines).
    void setSink(Sink sink);

    // A peer-supplied text made safe for a log line: secrets masked, cut to a readable length.
    static std::string redact(const std::string& text);

private:
    mutable std::mutex mutex_;
    bool quiet_ = false;
    Sink sink_;
};

}  // namespace localserver
}  // namespace orvane
