/*
 * Counts the requests that reach each web call and keeps the parameters and headers of the latest
 * one, in memory only. journalHeaders turns a request's headers into the masked object meant for
 * record, which overwrites what the previous request left; describe later builds a filtered copy
 * as JSON. record, describe and clear take the same mutex, so a reader sees no half-written entry.
 */
#include "requestjournal.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>

namespace orvane {
namespace localserver {

Json::Value journalHeaders(const httplib::Request& request) {
    Json::Value headers(Json::objectValue);
    for (const auto& header : request.headers) {
        std::string name = header.first;
        // Lowering comes before the comparison, so "Cookie" is masked like "cookie"; tolower needs
        // a value in the unsigned char range.
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const bool secret = name == "authorization" || name == "cookie" || name == "proxy-authorization";
        // A header sent twice keeps one value, the one met last.
        headers[name] = secret ? std::string("***") : header.second;
    }
    return headers;
}

void RequestJournal::record(const std::string& call, const Json::Value& maskedParams, const Json::Value& headers) {
    std::lock_guard<std::mutex> lock(mutex_);
    Entry& entry = entries_[call];
    ++entry.count;
    entry.lastParams = maskedParams;
    entry.lastHeaders = headers;
}

Json::Value RequestJournal::describe(const std::string& call, const std::vector<std::string>& headerNames) const {
    std::lock_guard<std::mutex> lock(mutex_);
    Json::Value calls(Json::objectValue);
    for (const auto& item : entries_) {
        if (!call.empty() && item.first != call) continue;
        Json::Value entry(Json::objectValue);
        entry["count"] = Json::UInt64(item.second.count);
        entry["last_params"] = item.second.lastParams;
        Json::Value headers(Json::objectValue);
        for (const std::string& name : item.second.lastHeaders.getMemberNames()) {
            if (headerNames.empty() || std::find(headerNames.begin(), headerNames.end(), name) != headerNames.end()) {
                headers[name] = item.second.lastHeaders[name];
            }
        }
        entry["last_headers"] = headers;
        calls[item.first] = entry;
    }
    return calls;
}

void RequestJournal::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
}

}  // namespace localserver
}  // namespace orvane
