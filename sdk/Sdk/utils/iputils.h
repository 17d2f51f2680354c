#pragma once

#include <string>


namespace zuva {

// Tells private (intranet) IPv4 addresses from public ones. Each test needs the whole text to be
// a dotted quad of the range; octets are 0 to 255 with up to three digits, leading zeros allowed.
class IpUtils {
public:
    // 10.x.x.x
    static bool isLocalAIp(const std::string& ip);
    // 172.16.x.x to 172.31.x.x
    static bool isLocalBIp(const std::string& ip);
    // 192.168.x.x
    static bool isLocalCIp(const std::string& ip);
    // One of the three private ranges.
    static bool isLocalIp(const std::string& ip);
};

}  // namespace zuva
