#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "serverlog.h"
#include "signalservice.h"
#include "wakeup.h"

namespace orvane {
namespace localserver {

// Signalling sessions over TCP: one thread accepts, reads and writes every connection with poll().
// Frames are cut from the byte stream; a header announcing more than the frame limit, or a negative
// length, ends the connection before anything of the frame is kept.
class TcpSignalServer {
public:
    TcpSignalServer(SignalService& service, ServerLog& log);
    ~TcpSignalServer();
    TcpSignalServer(const TcpSignalServer&) = delete;
    TcpSignalServer& operator=(const TcpSignalServer&) = delete;

    // Binds host:port (0 picks a free port) and starts the thread.
    bool start(const std::string& host, int port, std::string& error);
    int port() const { return port_; }
    // Closes every connection (their sessions end) and joins the thread.
    void stop();

private:
    class Link;

    void run();
    void acceptConnections();
    bool readFrom(Link& link, std::string& reason);
    bool writeTo(Link& link, std::string& reason);
    void closeLink(int fd, const std::string& reason);

    SignalService& service_;
    ServerLog& log_;
    std::shared_ptr<Wakeup> wakeup_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> running_{false};
    std::thread thread_;
    std::map<int, std::shared_ptr<Link>> links_;  // by socket; touched only by the thread
};

}  // namespace localserver
}  // namespace orvane
