/*
 * Converts between text and IPv4 socket addresses, keeping ports in network byte order inside the
 * structure.
 */
#include "socketaddress.h"

#include <arpa/inet.h>

namespace orvane {
namespace localserver {

bool ipv4Address(const std::string& host, int port, sockaddr_in& address) {
    address = sockaddr_in{};
    address.sin_family = AF_INET;
    // The caller must have checked the port's range: the cast keeps 16 bits, so 65536 would become
    // 0.
    address.sin_port = htons(static_cast<uint16_t>(port));
    return inet_pton(AF_INET, host.c_str(), &address.sin_addr) == 1;
}

std::string peerText(const sockaddr_in& address) {
    char ip[INET_ADDRSTRLEN] = {0};
    inet_ntop(AF_INET, &address.sin_addr, ip, sizeof ip);
    return std::string(ip) + ":" + std::to_string(ntohs(address.sin_port));
}

bool sameAddress(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

}  // namespace localserver
}  // namespace orvane
