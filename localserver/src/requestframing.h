#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace orvane {
namespace localserver {

// Guards the framing of requests before any handler reads a body. The HTTP library takes
// "abc", "0x10", "+10" or "1, 2" as a Content-Length and keeps reading a connection after a reply
// that left its body unread (it ignores a handler's "Connection: close"), so the unread bytes would
// be served as a request of their own. Such requests are refused, and so is every later request on
// their connection until it has been idle for the keep-alive time, after which the library has
// closed it.
class RequestFraming {
public:
    explicit RequestFraming(std::chrono::seconds keepAlive) : keepAlive_(keepAlive) {}

    // True when the request may be served; false with `response` set to 400.
    bool admit(const httplib::Request& request, httplib::Response& response);
    // Refuses every later request on the connection `request` came on (its body was left unread).
    void refuseRestOfConnection(const httplib::Request& request);

    // One run of decimal digits, the only Content-Length the web services take.
    static bool isLengthText(const std::string& text);

private:
    static std::string connectionOf(const httplib::Request& request);
    void refuseLocked(const std::string& connection, std::chrono::steady_clock::time_point now);

    const std::chrono::seconds keepAlive_;
    std::mutex mutex_;
    // Connection (remote address and port, local port) -> refused until.
    std::map<std::string, std::chrono::steady_clock::time_point> refused_;
};

}  // namespace localserver
}  // namespace orvane
