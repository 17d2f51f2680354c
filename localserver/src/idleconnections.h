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
//
// It also ends a connection right after a reply that says "Connection: close", which httplib does
// not: it would go on reading the refused request's unread body as requests of their own (a body
// without line ends grows one line in memory). The end is graceful, so the sender reads the reply
// even while it is sending a body: the reply is followed by the end of the sending side, what the
// sender still sends is read and dropped (bounded in bytes and time), then the connection's
// descriptor is turned into one that reads nothing, so the library's next read ends it.
class IdleConnections {
public:
    // From the listener's pre-routing handler and logger (its worker threads).
    void requestStarted(const httplib::Request& request);
    void replyWritten(const httplib::Request& request);
    // Ends every connection accepted on host:port that is between requests.
    void endIdle(const std::string& host, int port);
    // From the logger, on the worker that wrote the reply to `request` (so the connection stays
    // its own meanwhile): ends that connection.
    static void endAfterReply(const httplib::Request& request, const std::string& host, int port);

private:
    std::mutex mutex_;
    // Connections (remote address and port, local port) answering a request.
    std::set<std::string> answering_;
};

}  // namespace localserver
}  // namespace orvane
