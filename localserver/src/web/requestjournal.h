#pragma once

#include <json/json.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace httplib {
struct Request;
}

namespace orvane {
namespace localserver {

// What reached the web services, per call ("client/order_list", "signon/client_sign", ...):
// how often, and the parameters (secrets masked) and headers of the last request. Tests read it
// through the admin API instead of the log.
class RequestJournal {
public:
    void record(const std::string& call, const Json::Value& maskedParams, const Json::Value& headers);
    // {"call": {"count": n, "last_params": {...}, "last_headers": {...}}}; `call` empty: every
    // call. `headerNames` (lower case) limits the headers shown; empty shows all.
    Json::Value describe(const std::string& call, const std::vector<std::string>& headerNames) const;
    void clear();

private:
    struct Entry {
        uint64_t count = 0;
        Json::Value lastParams;
        Json::Value lastHeaders;
    };
    mutable std::mutex mutex_;
    std::map<std::string, Entry> entries_;
};

// A request's headers for the journal: names in lower case; credentials (authorization, cookies)
// masked.
Json::Value journalHeaders(const httplib::Request& request);

}  // namespace localserver
}  // namespace orvane
