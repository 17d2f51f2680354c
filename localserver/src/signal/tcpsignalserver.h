#pragma once

#include <map>
#include <memory>
#include <string>

#include "transportserver.h"

namespace orvane {
namespace localserver {

// Signalling sessions over TCP: one thread accepts, reads and writes every connection with poll().
// Frames are cut from the byte stream; a header announcing more than the frame limit, or a negative
// length, ends the connection before anything of the frame is kept.
class TcpSignalServer : public TransportServer {
public:
    TcpSignalServer(SignalService& service, ServerLog& log);
    ~TcpSignalServer() override;

    // Binds host:port (0 picks a free port) and starts the thread.
    bool start(const std::string& host, int port, std::string& error);
    // Closes every connection (their sessions end) and joins the thread.
    void stop();

private:
    class Link;

    void run() override;
    void acceptConnections();
    bool readFrom(Link& link, std::string& reason);
    bool writeTo(Link& link, std::string& reason);
    void closeLink(int fd, const std::string& reason);

    int listenFd_ = -1;
    std::map<int, std::shared_ptr<Link>> links_;  // by socket; touched only by the thread
};

}  // namespace localserver
}  // namespace orvane
