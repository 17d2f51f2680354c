/*
 * Reads small text files below a configurable root and picks single values out of them. The public
 * queries build on read(), which asks path() for the full name; path() takes a fresh copy of the
 * root, so setRoot() applies from the next read and the lock is not held during file access. No
 * file content is cached. The queries that fill an output parameter return false on failure and
 * leave it as it was, while those that return text or a list give an empty one.
 */
#include "private/system/systemfiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

namespace zuva {

namespace {

std::string trim(const std::string& text) {
    const auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return std::string();
    const auto end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

// The digit check comes first because strtoull itself would accept leading blanks and a sign,
// turning "-1" into a huge value. A number too large for the type sets errno and is refused. On
// failure `out` keeps its value.
bool toUnsigned(const std::string& text, uint64_t& out) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    if (errno != 0 || !end || *end != '\0') return false;
    out = value;
    return true;
}

// Value of an os-release assignment: quotes removed, backslash escapes resolved.
std::string unquote(const std::string& raw) {
    const std::string value = trim(raw);
    // Text without an opening quote is returned as it stands, backslashes included.
    if (value.empty() || (value[0] != '"' && value[0] != '\'')) return value;
    const char quote = value[0];
    std::string out;
    for (size_t i = 1; i < value.size(); ++i) {
        const char c = value[i];
        // The closing quote ends the value, so whatever follows it on the line is dropped.
        if (c == quote) break;
        // Escapes count only inside double quotes: "a\"b" gives a"b, while single quotes keep the
        // backslash. A backslash as the very last character has nothing to escape and is kept.
        if (c == '\\' && quote == '"' && i + 1 < value.size()) {
            out += value[++i];
            continue;
        }
        out += c;
    }
    return out;
}

}  // namespace

SystemFiles::SystemFiles(std::string root) : root_(std::move(root)) {}

// The static local is built on the first call, and the language makes that safe when several
// threads arrive together.
SystemFiles& SystemFiles::instance() {
    static SystemFiles files;
    return files;
}

void SystemFiles::setRoot(const std::string& root) {
    std::lock_guard<std::mutex> guard(lock_);
    root_ = root;
}

std::string SystemFiles::root() const {
    std::lock_guard<std::mutex> guard(lock_);
    return root_;
}

// Adds the slash only where the root lacks one, so "/" and "/tmp/copy" both work; an empty root
// becomes "/". `relativePath` must not begin with a slash of its own.
std::string SystemFiles::path(const std::string& relativePath) const {
    std::string base = root();
    if (base.empty() || base.back() != '/') base += '/';
    return base + relativePath;
}

bool SystemFiles::read(const std::string& relativePath, std::string& out) const {
    std::ifstream in(path(relativePath), std::ios::binary);
    if (!in) return false;
    // Reads to the end of the stream rather than by file size, since files under /proc report a
    // size of 0. An empty file counts as a success with empty text.
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return false;
    out = text.str();
    return true;
}

std::string SystemFiles::cpuBrand() const {
    std::string text;
    if (!read("proc/cpuinfo", text)) return std::string();
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        if (trim(line.substr(0, colon)) == "model name") return trim(line.substr(colon + 1));
    }
    return std::string();
}

bool SystemFiles::memInfo(MemInfo& out) const {
    std::string text;
    if (!read("proc/meminfo", text)) return false;
    MemInfo info;
    bool hasTotal = false;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string key, number;
        fields >> key >> number;
        uint64_t value = 0;
        // Lines without a plain number in second place are skipped, so one odd line does not spoil
        // the rest. Keys are compared whole, with their colon, which keeps "SwapCached:" from
        // being taken for "Cached:".
        if (!toUnsigned(number, value)) continue;
        if (key == "MemTotal:") {
            info.totalKb = value;
            hasTotal = true;
        } else if (key == "MemFree:") {
            info.freeKb = value;
        } else if (key == "MemAvailable:") {
            info.availableKb = value;
            info.hasAvailable = true;
        } else if (key == "Buffers:") {
            info.buffersKb = value;
        } else if (key == "Cached:") {
            info.cachedKb = value;
        }
    }
    // The total is the one figure that must be present; the other fields stay 0 when their line is
    // missing.
    if (!hasTotal) return false;
    out = info;
    return true;
}

bool SystemFiles::cpuTicks(CpuTicks& out) const {
    std::string text;
    if (!read("proc/stat", text)) return false;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string label;
        fields >> label;
        // The per-processor lines are labelled "cpu0", "cpu1" and so on, so the exact comparison
        // picks the aggregate.
        if (label != "cpu") continue;
        // user nice system idle iowait irq softirq steal (guest time is already inside user).
        uint64_t counters[8] = {0};
        int read = 0;
        std::string number;
        while (read < 8 && fields >> number) {
            if (!toUnsigned(number, counters[read])) return false;
            ++read;
        }
        // The first four counters reach up to idle and are required; later ones that are absent
        // stay 0 and add nothing. For "cpu 100 0 50 800 50 0 0 0" the total is 1000 and idle is
        // 850.
        if (read < 4) return false;
        CpuTicks ticks;
        for (uint64_t c : counters) ticks.total += c;
        ticks.idle = counters[3] + counters[4];
        out = ticks;
        return true;
    }
    return false;
}

bool SystemFiles::processTimes(ProcessTimes& out) const {
    std::string text;
    if (!read("proc/self/stat", text)) return false;
    // The command name in parentheses may itself hold spaces and parentheses.
    const auto close = text.rfind(')');
    if (close == std::string::npos) return false;
    std::istringstream fields(text.substr(close + 1));
    std::vector<std::string> after;
    std::string field;
    while (fields >> field) after.push_back(field);
    // after[0] is field 3 (state): utime is field 14, stime 15, starttime 22.
    uint64_t utime = 0, stime = 0, start = 0;
    // Field n sits at after[n - 3], so starttime, field 22, is after[19] and at least 20 entries
    // are needed. The values go into locals first, so a bad field leaves `out` untouched.
    if (after.size() < 20 || !toUnsigned(after[11], utime) || !toUnsigned(after[12], stime) ||
        !toUnsigned(after[19], start)) {
        return false;
    }
    out.cpuTicks = utime + stime;
    out.startTicks = start;
    return true;
}

bool SystemFiles::processResidentKb(uint64_t& out) const {
    std::string text;
    if (!read("proc/self/status", text)) return false;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string key, number;
        fields >> key >> number;
        if (key == "VmRSS:") return toUnsigned(number, out);
    }
    return false;
}

bool SystemFiles::uptimeSeconds(double& out) const {
    std::string text;
    if (!read("proc/uptime", text)) return false;
    std::istringstream fields(text);
    double seconds = -1;
    // The file holds two numbers, and the first is the uptime.
    if (!(fields >> seconds) || seconds < 0) return false;
    out = seconds;
    return true;
}

std::string SystemFiles::osReleaseValue(const std::string& key) const {
    std::string text;
    // The second file is a fallback for an unreadable first one, not for a key the first one
    // lacks.
    if (!read("etc/os-release", text) && !read("usr/lib/os-release", text)) return std::string();
    std::istringstream lines(text);
    std::string line;
    // Including "=" in the prefix keeps a search for VERSION from stopping at VERSION_ID.
    const std::string prefix = key + "=";
    while (std::getline(lines, line)) {
        const std::string entry = trim(line);
        if (entry.rfind(prefix, 0) == 0) return unquote(entry.substr(prefix.size()));
    }
    return std::string();
}

std::string SystemFiles::osPrettyName() const { return osReleaseValue("PRETTY_NAME"); }

std::string SystemFiles::osVersionId() const { return osReleaseValue("VERSION_ID"); }

std::string SystemFiles::productName() const {
    std::string text;
    if (!read("sys/class/dmi/id/product_name", text)) return std::string();
    return trim(text);
}

std::vector<DisplayMode> SystemFiles::connectedDisplays() const {
    namespace fs = std::filesystem;
    std::vector<std::string> connectors;
    std::error_code error;
    // The error code overloads keep a missing folder from throwing; the loop then simply ends and
    // the list is empty.
    for (fs::directory_iterator it(path("sys/class/drm"), error), end; !error && it != end; it.increment(error)) {
        connectors.push_back(it->path().filename().string());
    }
    // Directory order is unspecified, so sorting gives callers a stable order. It is plain text
    // order: "DP-10" comes before "DP-2".
    std::sort(connectors.begin(), connectors.end());

    std::vector<DisplayMode> displays;
    for (const auto& name : connectors) {
        std::string status, modes;
        // Entries that are not connectors, such as the card itself, have no status file and drop
        // out here.
        if (!read("sys/class/drm/" + name + "/status", status) || trim(status) != "connected") continue;
        if (!read("sys/class/drm/" + name + "/modes", modes)) continue;
        std::istringstream lines(modes);
        std::string first;
        std::getline(lines, first);
        DisplayMode mode;
        char x = 0;
        std::istringstream size(trim(first));
        // "1920x1080" gives 1920 and 1080, and a suffix as in "1920x1080i" is ignored. A connected
        // output with an empty mode list fails the parse and is left out.
        if (size >> mode.width >> x >> mode.height && x == 'x' && mode.width > 0 && mode.height > 0) {
            displays.push_back(mode);
        }
    }
    return displays;
}

}  // namespace zuva
