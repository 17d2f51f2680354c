/*
 * Opens IPv4 UDP sockets for tests, builds RTP, RTCP and control datagrams byte by byte, and
 * matches relay answers to requests. A peer records the address of each destination it sends to,
 * and receiving drops datagrams from other senders, so a peer must send to a relay before it can
 * hear from it. The request helper ties the two halves together: it sends a control datagram, then
 * reads until an answer carries the same request id. The packet builders hold no state, so equal
 * arguments give equal bytes and tests can compare whole datagrams.
 */
#include "udppeer.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "socketaddress.h"

namespace orvane {
namespace localserver {

// On failure the descriptor stays -1, which ok() reports. Binding to port 0 lets the kernel pick a
// free port, so the number has to be read back with getsockname.
UdpPeer::UdpPeer(const std::string& ip) {
    sockaddr_in address{};
    if (!ipv4Address(ip, 0, address)) return;
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    const int bufferBytes = 1 << 20;
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    socklen_t length = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
}

UdpPeer::~UdpPeer() {
    if (fd_ >= 0) ::close(fd_);
}

bool UdpPeer::send(const std::string& host, int port, const std::string& datagram) {
    sockaddr_in address{};
    if (!ipv4Address(host, port, address)) return false;
    // Address and port stay in network byte order, as recvfrom also fills them in, so the lookup
    // in receive needs no conversion.
    talkedTo_.insert({address.sin_addr.s_addr, address.sin_port});
    return sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof address) ==
           static_cast<ssize_t>(datagram.size());
}

bool UdpPeer::receive(std::string& datagram, std::chrono::milliseconds limit, sockaddr_in* from) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // The wait is worked out again on each pass, so a dropped stray does not extend the limit.
        // Once the deadline has passed it is clamped to 0, because a negative poll timeout would
        // block forever; a limit of 0 thus still returns a datagram already queued.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd fd = {fd_, POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(std::max<int64_t>(left.count(), 0))) <= 0) return false;
        char buffer[65536];
        sockaddr_in sender{};
        socklen_t length = sizeof sender;
        const ssize_t got = recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&sender), &length);
        if (got < 0) return false;
        if (talkedTo_.count({sender.sin_addr.s_addr, sender.sin_port}) == 0) continue;
        datagram.assign(buffer, static_cast<size_t>(got));
        if (from) *from = sender;
        return true;
    }
}

// The quiet period restarts after each accepted datagram. With 0 it just drains what is already
// queued.
std::vector<std::string> UdpPeer::receiveUntilQuiet(std::chrono::milliseconds quiet) {
    std::vector<std::string> all;
    std::string datagram;
    while (receive(datagram, quiet)) all.push_back(datagram);
    return all;
}

relay::SsrcList ssrcs(std::initializer_list<uint32_t> values) {
    relay::SsrcList list;
    for (uint32_t value : values) list.ssrc[list.count++] = value;
    return list;
}

bool readAnswer(const std::string& datagram, RelayAnswer& answer) {
    const auto* data = reinterpret_cast<const uint8_t*>(datagram.data());
    relay::ControlHeader header;
    if (relay::classify(data, datagram.size()) != relay::DatagramKind::Control ||
        !relay::readControlHeader(data, datagram.size(), header)) {
        return false;
    }
    answer.type = header.type;
    answer.requestId = header.requestId;
    // An empty body gives reason 0 and no text; a one-byte body gives a reason alone.
    answer.reason = header.bodySize > 0 ? header.body[0] : 0;
    answer.text = header.bodySize > 1 ? std::string(reinterpret_cast<const char*>(header.body) + 1, header.bodySize - 1)
                                      : std::string();
    return true;
}

bool request(UdpPeer& peer, const std::string& host, int port, uint8_t type, uint32_t requestId,
             const relay::SsrcList& list, RelayAnswer& answer) {
    if (!peer.send(host, port, relay::controlRequest(type, requestId, list))) return false;
    std::string datagram;
    // Datagrams read before the matching answer are discarded, media included, and each one read
    // restarts the five seconds. True means only that an answer came; the caller checks its type
    // for acceptance.
    while (peer.receive(datagram, std::chrono::milliseconds(5000))) {
        if (readAnswer(datagram, answer) && answer.requestId == requestId) return true;
    }
    return false;
}

namespace {

void put16(std::string& out, size_t at, uint16_t value) {
    out[at] = static_cast<char>(value >> 8);
    out[at + 1] = static_cast<char>(value);
}

void put32(std::string& out, size_t at, uint32_t value) {
    relay::writeU32(reinterpret_cast<uint8_t*>(&out[at]), value);
}

// One RTCP packet, zero-filled: its header (version 2, count or format, type, length in words
// after the first) and its sender SSRC.
std::string rtcpPacket(uint8_t countOrFormat, uint8_t type, uint16_t lengthWords, uint32_t senderSsrc) {
    // The length field leaves out the first word: 6 gives 4 * 7 = 28 bytes.
    std::string packet(4 * (lengthWords + 1u), '\0');
    packet[0] = static_cast<char>(0x80 | countOrFormat);
    packet[1] = static_cast<char>(type);
    put16(packet, 2, lengthWords);
    put32(packet, 4, senderSsrc);
    return packet;
}

}  // namespace

std::string rtpPacket(uint32_t ssrc, uint16_t sequence, size_t payloadBytes) {
    std::string packet(relay::kRtpHeaderBytes + payloadBytes, '\0');
    packet[0] = static_cast<char>(0x80);
    packet[1] = 96;  // dynamic payload type
    put16(packet, 2, sequence);
    put32(packet, 4, sequence * 3000u);
    put32(packet, 8, ssrc);
    // The payload starts at the low byte of the sequence number and counts up, wrapping at 256, so
    // sequence 4 begins 4, 5, 6 and neighbouring packets differ in content too.
    for (size_t i = 0; i < payloadBytes; ++i) packet[relay::kRtpHeaderBytes + i] = static_cast<char>(sequence + i);
    return packet;
}

std::string rtcpSenderReport(uint32_t senderSsrc) { return rtcpPacket(0, 200, 6, senderSsrc); }

std::string rtcpReceiverReport(uint32_t senderSsrc, uint32_t mediaSsrc) {
    std::string packet = rtcpPacket(1, 201, 7, senderSsrc);
    put32(packet, 8, mediaSsrc);
    return packet;
}

std::string rtcpPictureLossIndication(uint32_t senderSsrc, uint32_t mediaSsrc) {
    std::string packet = rtcpPacket(1, 206, 2, senderSsrc);
    put32(packet, 8, mediaSsrc);
    return packet;
}

std::string rtcpNack(uint32_t senderSsrc, uint32_t mediaSsrc, const std::vector<uint16_t>& lost) {
    std::string packet = rtcpPacket(1, 205, static_cast<uint16_t>(2 + lost.size()), senderSsrc);
    put32(packet, 8, mediaSsrc);
    // The lost id fills the upper 16 bits and leaves the bitmask 0: id 4 becomes 0x00040000 at
    // byte 12.
    for (size_t i = 0; i < lost.size(); ++i) put32(packet, 12 + 4 * i, uint32_t(lost[i]) << 16);
    return packet;
}

std::string rtcpEmptyReportAndFir(uint32_t senderSsrc, uint32_t mediaSsrc) {
    std::string fir = rtcpPacket(4, 206, 4, senderSsrc);
    put32(fir, 12, mediaSsrc);  // the entry; the header's media source stays 0
    // The empty report takes 8 bytes, so the entry's SSRC lands at byte 20 of the 28-byte
    // datagram.
    return rtcpPacket(0, 201, 1, senderSsrc) + fir;
}

// The size must be at least 6 to hold the trailer. Index 258 ends the datagram with 01 02 01 00 00
// FF.
std::string speedDatagram(size_t size, int32_t index) {
    std::string datagram(size, '\0');
    datagram[size - 6] = 1;
    const uint32_t value = static_cast<uint32_t>(index);
    for (int i = 0; i < 4; ++i) datagram[size - 5 + i] = static_cast<char>(value >> (8 * i));
    datagram[size - 1] = static_cast<char>(0xFF);
    return datagram;
}

}  // namespace localserver
}  // namespace orvane
