#pragma once

#include <string>
#include <vector>

#include "private/zvserverinfo.h"

namespace zuva {

// A reply of the media web service's server-list call, read leniently: members of the wrong type
// count as missing, and an entry whose port is no whole number in 1..65535 is skipped with a log
// line.
struct ZvServerListReply {
    static constexpr const char* kRtmpPrefix = "rtmp://";
    static constexpr const char* kRtmpSuffix = "/live";

    // The text parses as a JSON object whose "Code" is 0.
    static bool isSuccessed(const std::string& text);
    // Reads a reply that isSuccessed.
    static ZvServerListReply parse(const std::string& text);

    // "rtppub" and "rtpsub" are both objects: the reply carries server lists.
    bool hasServers = false;
    ZvServerList publish;              // from "rtppub", in member-name order
    ZvServerList play;                 // from "rtpsub"
    ZvAddressList rtmp;                // "rtmp://host:port/live" from "rtppub_live"
    std::vector<std::string> skipped;  // what was dropped, for the log
};

}  // namespace zuva
