#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "loopback_peer.h"

namespace zvtest {

// A TCP server on 127.0.0.1 for the transport tests. A thread of its own accepts connections (the
// newest one is the current session) and cuts the bytes it reads into frames.
class TcpLoopbackPeer : public LoopbackPeer {
public:
    TcpLoopbackPeer();
    ~TcpLoopbackPeer() override;

    bool sendRaw(const std::string& bytes) override;

    // Close every new connection right after accepting it.
    void setCloseOnAccept(bool close) { closeOnAccept = close; }
    // Ends the current session with FIN.
    void closeSession();
    // Ends the current session with a reset (close with SO_LINGER 0).
    void abortSession();
    // Sends FIN on the current session but keeps it open.
    void shutdownWrite();
    // Whether the transport closed session n (end of stream seen by the peer), and when.
    bool clientClosed(int session);
    bool waitForClientClosed(int session, milliseconds timeout = milliseconds(5000)) {
        return waitFor([&] { return clientClosed(session); }, timeout);
    }
    Clock::time_point clientClosedAt(int session);

private:
    struct Session;

    void loop();
    void acceptOne();
    void readFrom(const std::shared_ptr<Session>& session);
    std::shared_ptr<Session> currentSession();

    int listenFd = -1;
    std::atomic<bool> closeOnAccept{false};
    std::atomic<bool> abortRequested{false};
    std::vector<std::shared_ptr<Session>> sessions;  // guarded by the mutex
    std::shared_ptr<Session> current;
};

// A TCP port on 127.0.0.1 that answers no connect at all: its backlog is full, so new SYNs are
// dropped and a connect stays pending.
class SilentTcpServer {
public:
    SilentTcpServer();
    ~SilentTcpServer();
    int port() const { return listenPort; }

private:
    int listenFd = -1;
    int fillerFd = -1;
    int listenPort = 0;
};

// A port on 127.0.0.1 with nobody listening: connects are refused.
int refusingPort();

}  // namespace zvtest
