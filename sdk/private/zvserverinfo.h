#pragma once

#include <cstdint>
#include <list>
#include <string>

namespace zuva {

// One media server: a host name or address and its port.
class ZvServerInfo {
public:
    ZvServerInfo() = default;
    ZvServerInfo(std::string host, int32_t port) : host(std::move(host)), port(port) {}

    bool operator==(const ZvServerInfo& other) const { return host == other.host && port == other.port; }
    bool operator!=(const ZvServerInfo& other) const { return !(*this == other); }

    std::string host;
    int32_t port = 0;
};

using ZvServerList = std::list<ZvServerInfo>;
using ZvAddressList = std::list<std::string>;

// The three ordered lists publishes, plays and RTMP queries use.
struct ZvServerSet {
    ZvServerList play;
    ZvServerList publish;
    ZvAddressList rtmp;
};

}  // namespace zuva
