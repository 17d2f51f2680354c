#pragma once

// A raw UDP socket on the loopback that tests drive the media relay with, and the hand-made RTP,
// RTCP and control datagrams they send.

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "media/relayprotocol.h"

namespace orvane {
namespace localserver {

// How long the tests wait for a datagram, and the silence that shows nothing more comes.
constexpr std::chrono::milliseconds kReceiveLimit(5000);
constexpr std::chrono::milliseconds kQuiet(300);

class UdpPeer {
public:
    explicit UdpPeer(const std::string& ip = "127.0.0.1");
    ~UdpPeer();
    UdpPeer(const UdpPeer&) = delete;
    UdpPeer& operator=(const UdpPeer&) = delete;

    bool ok() const { return fd_ >= 0; }
    int port() const { return port_; }

    bool send(const std::string& host, int port, const std::string& datagram);
    // The next datagram within `limit` from an address this peer has sent to (strays from
    // other tests' servers on a reused port are ignored); false when none came.
    bool receive(std::string& datagram, std::chrono::milliseconds limit, sockaddr_in* from = nullptr);
    // Every datagram that arrives until none has come for `quiet`.
    std::vector<std::string> receiveUntilQuiet(std::chrono::milliseconds quiet);

private:
    int fd_ = -1;
    int port_ = 0;
    std::set<std::pair<uint32_t, uint16_t>> talkedTo_;
};

// The parts of a relay answer.
struct RelayAnswer {
    uint8_t type = 0;
    uint32_t requestId = 0;
    uint8_t reason = 0;
    std::string text;
};

relay::SsrcList ssrcs(std::initializer_list<uint32_t> values);
bool readAnswer(const std::string& datagram, RelayAnswer& answer);
// Sends a control request and waits for the answer carrying its request id.
bool request(UdpPeer& peer, const std::string& host, int port, uint8_t type, uint32_t requestId,
             const relay::SsrcList& list, RelayAnswer& answer);

std::string rtpPacket(uint32_t ssrc, uint16_t sequence, size_t payloadBytes = 100);
std::string rtcpSenderReport(uint32_t senderSsrc);
std::string rtcpReceiverReport(uint32_t senderSsrc, uint32_t mediaSsrc);
std::string rtcpPictureLossIndication(uint32_t senderSsrc, uint32_t mediaSsrc);
// A generic NACK (RTCP 205, format 1) with one entry per lost id (bitmask 0).
std::string rtcpNack(uint32_t senderSsrc, uint32_t mediaSsrc, const std::vector<uint16_t>& lost);
// An empty receiver report followed by a full intra request naming `mediaSsrc` in its entry.
std::string rtcpEmptyReportAndFir(uint32_t senderSsrc, uint32_t mediaSsrc);
// The speed test's datagrams: zero bytes, then 1, the index (little-endian) and 0xFF.
std::string speedDatagram(size_t size, int32_t index);

}  // namespace localserver
}  // namespace orvane
