#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "loopback_peer.h"

namespace zvtest {

// The header of one KCP segment as it went over the wire.
struct KcpSegmentHeader {
    uint32_t conv = 0;
    uint8_t cmd = 0;
    uint8_t frg = 0;
    uint16_t wnd = 0;
    uint32_t ts = 0;
    uint32_t sn = 0;
    uint32_t una = 0;
    uint32_t len = 0;
};

constexpr uint8_t kKcpPush = 81;
constexpr uint8_t kKcpAck = 82;
constexpr uint8_t kKcpWindowAsk = 83;

// One datagram the peer received from a transport.
struct PeerDatagram {
    int session;
    size_t size;
    int tos;  // the IP type-of-service byte it carried
    std::vector<KcpSegmentHeader> segments;
    Clock::time_point at;
    bool dropped;
};

// A KCP server on 127.0.0.1 for the UDP transport tests. A thread of its own reads every datagram:
// each new (conversation, client address) is a session (the newest is the current one), each KCP
// message it takes from a session is one frame. Uses the client's KCP settings.
class UdpLoopbackPeer : public LoopbackPeer {
public:
    UdpLoopbackPeer();
    ~UdpLoopbackPeer() override;

    // One KCP message of the given bytes to the current session.
    bool sendRaw(const std::string& bytes) override;

    // Every datagram received so far.
    std::vector<PeerDatagram> datagrams();
    // Datagrams for which the filter returns true are recorded but not given to KCP (lost).
    void setDropFilter(std::function<bool(const PeerDatagram&)> filter);
    // A datagram straight to the current session's client, outside KCP.
    bool sendDatagram(const std::string& bytes);
    // Closes the port: later datagrams of the client meet "port unreachable".
    void closePort();

private:
    struct Session;

    void loop();
    void receiveDatagrams();
    void driveSessions();
    std::shared_ptr<Session> sessionFor(uint32_t conv, const sockaddr_in& from);

    int fd = -1;
    std::atomic<bool> closeRequested{false};
    std::atomic<bool> closed{false};
    // Guarded by the mutex, the sessions' KCP state included.
    std::vector<std::shared_ptr<Session>> sessions;
    std::shared_ptr<Session> current;
    std::vector<PeerDatagram> datagramLog;
    std::function<bool(const PeerDatagram&)> dropFilter;
};

// A UDP port on 127.0.0.1 with nobody behind it.
int closedUdpPort();

// Parses the KCP segments of a datagram; stops at the first malformed one.
std::vector<KcpSegmentHeader> parseKcpSegments(const char* data, size_t size);

}  // namespace zvtest
