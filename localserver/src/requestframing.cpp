/*
 * Decides from its headers alone whether a request's body has one clear length, and answers 400
 * where it does not. admit() first looks the connection up among those already refused and then
 * checks the headers, while refuseRestOfConnection() lets a caller mark a connection itself. Both
 * record a refusal through refuseLocked(), which needs mutex_ held.
 */
#include "requestframing.h"

#include <httplib.h>

namespace orvane {
namespace localserver {

namespace {

constexpr const char* kLengthHeader = "Content-Length";
constexpr const char* kEncodingHeader = "Transfer-Encoding";

void refuse(httplib::Response& response, const std::string& why) {
    response.status = 400;
    response.set_content(why + "\n", "text/plain");
    response.set_header("Connection", "close");
}

}  // namespace

// The empty text needs its own test, because find_first_not_of() finds nothing wrong in it. "12"
// passes; "+12", " 12" and "0x10" do not.
bool RequestFraming::isLengthText(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

std::string RequestFraming::connectionOf(const httplib::Request& request) {
    // The spaces keep the fields apart: without them ports 12 and 345 would give the same key as
    // 123 and 45.
    return request.remote_addr + " " + std::to_string(request.remote_port) + " " + std::to_string(request.local_port);
}

void RequestFraming::refuseLocked(const std::string& connection, std::chrono::steady_clock::time_point now) {
    // Expired marks are swept out before a new one is added, so old refusals do not pile up in the
    // map. erase() returns the next iterator, which keeps the loop valid.
    for (auto it = refused_.begin(); it != refused_.end();) {
        it = it->second <= now ? refused_.erase(it) : std::next(it);
    }
    refused_[connection] = now + keepAlive_;
}

void RequestFraming::refuseRestOfConnection(const httplib::Request& request) {
    std::lock_guard<std::mutex> lock(mutex_);
    refuseLocked(connectionOf(request), std::chrono::steady_clock::now());
}

bool RequestFraming::admit(const httplib::Request& request, httplib::Response& response) {
    const auto now = std::chrono::steady_clock::now();
    const std::string connection = connectionOf(request);
    std::lock_guard<std::mutex> lock(mutex_);
    const auto marked = refused_.find(connection);
    // A mark that has run out counts as none, though it stays in the map until the next refusal
    // sweeps it.
    if (marked != refused_.end() && marked->second > now) {
        // Still idle time to go: each refused request restarts it.
        refuseLocked(connection, now);
        refuse(response, "an earlier request on this connection was refused");
        return false;
    }
    const size_t count = request.get_header_value_count(kLengthHeader);
    const bool chunked = request.has_header(kEncodingHeader);
    // Without a length (an empty value does not reach the headers) the library would read a body
    // until the connection ends; beside a transfer encoding, the length is ambiguous.
    const bool wantsBody = request.method == "POST" || request.method == "PUT" || request.method == "PATCH";
    // A GET without a length passes, and so does a chunked POST; a POST with neither header is
    // refused.
    if ((count == 0 && wantsBody && !chunked) || (count > 0 && chunked)) {
        refuseLocked(connection, now);
        refuse(response, count == 0 ? "Content-Length is required" : "Content-Length and Transfer-Encoding together");
        return false;
    }
    std::string first;
    for (size_t i = 0; i < count; ++i) {
        const std::string value = request.get_header_value(kLengthHeader, i);
        if (i == 0) first = value;
        // Repeated headers pass when their texts are equal: 5 and 5 is accepted, 5 and 6 is not,
        // nor is 5 and 05.
        if (!isLengthText(value) || value != first) {
            refuseLocked(connection, now);
            refuse(response, count > 1 ? "the Content-Length headers are not one length"
                                       : "Content-Length is not a number of bytes");
            return false;
        }
    }
    return true;
}

}  // namespace localserver
}  // namespace orvane
