/*
 * Writes time-stamped log lines to a sink or to standard error, and prepares peer texts for them.
 * One mutex guards the quiet flag, the sink and the writes to standard error, so settings can
 * change while other threads log.
 */
#include "serverlog.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "Sdk/utils/redact.h"

namespace orvane {
namespace localserver {

namespace {

// Peer texts longer than this are cut in log lines.
constexpr size_t kMaxLoggedText = 400;

std::string timeStamp() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    const long millis = static_cast<long>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm parts{};
    // localtime_r() fills the caller's own struct; localtime() would share one between the threads
    // that log.
    localtime_r(&seconds, &parts);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03ld", parts.tm_hour, parts.tm_min, parts.tm_sec, millis);
    return text;
}

}  // namespace

void ServerLog::line(const std::string& text) {
    // The sink is copied under the lock but called outside it, so it may itself call line() or
    // setSink() without a deadlock. In return, calls to a sink can overlap, and an old sink may
    // still get a line just after setSink().
    Sink sink;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (quiet_) return;
        sink = sink_;
    }
    const std::string full = timeStamp() + " localserver: " + text;
    if (sink) {
        sink(full);
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    std::fprintf(stderr, "%s\n", full.c_str());
}

void ServerLog::setQuiet(bool quiet) {
    std::lock_guard<std::mutex> lock(mutex_);
    quiet_ = quiet;
}

bool ServerLog::quiet() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return quiet_;
}

void ServerLog::setSink(Sink sink) {
    std::lock_guard<std::mutex> lock(mutex_);
    sink_ = std::move(sink);
}

std::string ServerLog::redact(const std::string& text) {
    // Masking comes before the cut, so a secret lying across the limit is still whole when it is
    // looked for. The size added below is that of the text as given.
    std::string safe = zuva::redactSecrets(text);
    if (safe.size() > kMaxLoggedText) {
        safe = safe.substr(0, kMaxLoggedText) + "... (" + std::to_string(text.size()) + " bytes)";
    }
    return safe;
}

}  // namespace localserver
}  // namespace orvane
