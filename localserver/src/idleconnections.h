#pragma once

#include <mutex>
#include <set>
#include <string>

namespace httplib {
struct Request;
}  // namespace httplib

namespace orvane {
namespace localserver {

// Ends an HTTP listener's idle kept-alive connections when it stops. httplib's stop() joins every
// worker, and a worker on an idle kept-alive connection waits out the keep-alive time without
// looking at stop(): each stop took that long. Ending the reading side of a connection between
// requests ends its wait at once. One answering a request is left alone (the library writes no
// reply to a connection whose reading side is closed); the library ends it after its reply.
class IdleConnections {
public:
    // From the listener's pre-routing handler and logger (its worker threads).
    void requestStarted(const httplib::Request& request);
    void replyWritten(const httplib::Request& request);
    // Ends every connection accepted on host:port that is between requests.
    void endIdle(const std::string& host, int port);

private:
    std::mutex mutex_;
    // Connections (remote address and port, local port) answering a request.
    std::set<std::string> answering_;
};

}  // namespace localserver
}  // namespace orvane
