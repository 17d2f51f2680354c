#pragma once

#include <netinet/in.h>

#include <string>

namespace orvane {
namespace localserver {

// Fills `address` with host and port; false when host is not a dotted IPv4 address.
bool ipv4Address(const std::string& host, int port, sockaddr_in& address);
// "ip:port", the way log lines and the session listing name a peer.
std::string peerText(const sockaddr_in& address);
// Same IPv4 address and port.
bool sameAddress(const sockaddr_in& a, const sockaddr_in& b);

}  // namespace localserver
}  // namespace orvane
