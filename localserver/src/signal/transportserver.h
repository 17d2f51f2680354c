#pragma once

#include <netinet/in.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "serverlog.h"
#include "sessionlink.h"
#include "signalservice.h"
#include "wakeup.h"

namespace orvane {
namespace localserver {

// What the TCP and the KCP server share: the session model and log they report to, the one thread
// that runs their socket work, and the wake-up that interrupts its poll().
class TransportServer {
public:
    TransportServer(const TransportServer&) = delete;
    TransportServer& operator=(const TransportServer&) = delete;

    int port() const { return port_; }

protected:
    // `transport` ("tcp" or "udp") starts the server's error lines.
    TransportServer(SignalService& service, ServerLog& log, std::string transport);
    // A derived server stops the thread in its own destructor: run() uses its members.
    virtual ~TransportServer() = default;

    // Checks the wake-up and reads host:port into `address`; otherwise fills `error`.
    bool readAddress(const std::string& host, int port, sockaddr_in& address, std::string& error) const;
    // "<transport>: <what> host:port: <errno text>".
    std::string socketError(const std::string& what, const std::string& host, int port) const;
    // Notes the port the bound socket got and starts the thread in run().
    void startThread(int boundFd);
    // Ends run() and joins the thread; the caller then lets go of its links and sockets.
    void stopThread();
    bool running() const { return running_; }

    // Logs "<transport>: <what>: <errno text>".
    void logSystemError(const std::string& what);
    // Logs the end of a link the transport has let go of and tells the session model.
    void reportClosed(const SessionLink& link, const std::string& reason);

    // Removes the link under `key` from `links` and returns it, or null when there is none.
    template <typename Links>
    static typename Links::mapped_type takeLink(Links& links, const typename Links::key_type& key) {
        auto it = links.find(key);
        if (it == links.end()) return nullptr;
        typename Links::mapped_type link = it->second;
        links.erase(it);
        return link;
    }

    SignalService& service_;
    ServerLog& log_;
    const std::shared_ptr<Wakeup> wakeup_;

private:
    virtual void run() = 0;

    const std::string transport_;
    int port_ = 0;
    std::atomic<bool> running_{false};
    std::thread thread_;
};

}  // namespace localserver
}  // namespace orvane
