/*
 * Keeps two ordered address lists and decides which address a request uses and when https may give
 * way to http. The front entry of a list is the one in use; changeUrl moves on to another, and
 * serverListUrl builds the request address from the fronts. One mutex guards the lists and both
 * switches, and methods that log collect their text under it and write after letting it go.
 */
#include "private/zvmediaaddresses.h"

#include <algorithm>

#include "Sdk/utils/tool.h"
#include "private/zvmedialog.h"

namespace zuva {

namespace {

constexpr const char* kHttps = "https:";
constexpr const char* kHttp = "http:";

std::string downgradeWarning(const std::string& what) { return "warning: media addresses use plain http: " + what; }

std::string downgradeRefusal(const std::string& what) {
    return "media addresses stay on https (plain http not allowed): " + what;
}

// Written after the address lock is let go.
void logLines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) ZV_MEDIA_LOG(line);
}

// Only leaving https counts: going from http to http, or from http to https, is no downgrade.
bool downgrades(const std::string& from, const std::string& to) { return isHttps(from) && !isHttps(to); }

}  // namespace

// Searching backwards from position 0 can match only at the start, so an "https:" further along
// the address does not count.
bool isHttps(const std::string& address) { return address.rfind(kHttps, 0) == 0; }

std::string plainHttpForm(const std::string& address) {
    return isHttps(address) ? kHttp + address.substr(std::string(kHttps).size()) : address;
}

ZvMediaAddresses::ZvMediaAddresses()
    : base{std::string("https://") + kDefaultMediaHost, kDefaultMediaFallbackAddress} {}

void ZvMediaAddresses::setServerAddr(const std::string& address) {
    std::lock_guard<std::mutex> lock(mutex);
    base = {address};
}

void ZvMediaAddresses::setFullServerAddr(const std::string& address) {
    std::lock_guard<std::mutex> lock(mutex);
    // An empty string still makes a list of one entry; serverListUrl treats such a front entry as
    // absent and falls back to the base list.
    full = {address};
}

void ZvMediaAddresses::setServerAddrList(const std::vector<std::string>& addresses) {
    std::lock_guard<std::mutex> lock(mutex);
    base = addresses;
}

void ZvMediaAddresses::setFullServerAddrList(const std::vector<std::string>& addresses) {
    std::lock_guard<std::mutex> lock(mutex);
    full = addresses;
}

std::string ZvMediaAddresses::getMediaUrl() const {
    std::lock_guard<std::mutex> lock(mutex);
    return base.empty() ? std::string() : base.front();
}

std::string ZvMediaAddresses::getAllMediaUrl() const {
    std::lock_guard<std::mutex> lock(mutex);
    return full.empty() ? std::string() : full.front();
}

void ZvMediaAddresses::changeToHttp() {
    std::string line;
    {
        std::lock_guard<std::mutex> lock(mutex);
        const bool anyHttps =
            std::any_of(base.begin(), base.end(), isHttps) || std::any_of(full.begin(), full.end(), isHttps);
        if (!anyHttps) return;
        if (allowPlainHttp) {
            for (auto* list : {&base, &full}) {
                // This changes the stored entries themselves. Switching https on again does not
                // bring them back; only setting the addresses anew does.
                for (std::string& address : *list) address = Tool::replaceAll(address, kHttps, kHttp);
            }
            line = downgradeWarning("every media address switched to http after a TLS connect failure");
        } else {
            line = downgradeRefusal("no switch to http after a TLS connect failure");
        }
    }
    ZV_MEDIA_LOG(line);
}

void ZvMediaAddresses::changeUrl() {
    std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Both lists turn under one lock, so no reader sees one rotated and the other not.
        rotateLocked(base, lines);
        rotateLocked(full, lines);
    }
    logLines(lines);
}

void ZvMediaAddresses::rotateLocked(std::vector<std::string>& list, std::vector<std::string>& lines) {
    if (list.size() < 2) return;
    // A copy, because the rotation moves the strings and the front is compared on every turn.
    const std::string before = list.front();
    // With https A, http B and https C and plain http not allowed, the first turn skips B and the
    // second stops at C. If no other entry is acceptable, the last turn brings the original front
    // back, so the order ends unchanged.
    for (size_t turn = 0; turn < list.size(); ++turn) {
        std::rotate(list.begin(), list.begin() + 1, list.end());
        if (!downgrades(before, list.front())) return;
        if (allowPlainHttp) {
            lines.push_back(downgradeWarning("rotated from " + before + " to " + list.front()));
            return;
        }
        lines.push_back(downgradeRefusal("skipped " + list.front()));
    }
}

std::string ZvMediaAddresses::serverListUrl() const {
    std::lock_guard<std::mutex> lock(mutex);
    std::string url;
    if (!full.empty() && !full.front().empty()) {
        url = full.front();
    } else if (!base.empty()) {
        url = base.front() + kServerGroupPath;
    }
    return useHttps ? url : plainHttpForm(url);
}

void ZvMediaAddresses::setAllowPlainHttp(bool allow) {
    std::lock_guard<std::mutex> lock(mutex);
    allowPlainHttp = allow;
    // Forbidding plain http also undoes an earlier switch-off of https; allowing it again later
    // does not switch https off.
    if (!allow) useHttps = true;
}

bool ZvMediaAddresses::allowsPlainHttp() const {
    std::lock_guard<std::mutex> lock(mutex);
    return allowPlainHttp;
}

void ZvMediaAddresses::setUseHttps(bool use) {
    std::string line;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Switching on, or switching off what is already off, needs no permission and writes no
        // line.
        if (use || !useHttps) {
            useHttps = use ? true : useHttps;
            return;
        }
        if (allowPlainHttp) {
            useHttps = false;
            line = downgradeWarning("https switched off, media addresses are sent as http");
        } else {
            line = downgradeRefusal("https cannot be switched off");
        }
    }
    ZV_MEDIA_LOG(line);
}

bool ZvMediaAddresses::usesHttps() const {
    std::lock_guard<std::mutex> lock(mutex);
    return useHttps;
}

std::vector<std::string> ZvMediaAddresses::baseAddresses() const {
    std::lock_guard<std::mutex> lock(mutex);
    return base;
}

std::vector<std::string> ZvMediaAddresses::fullAddresses() const {
    std::lock_guard<std::mutex> lock(mutex);
    return full;
}

}  // namespace zuva
