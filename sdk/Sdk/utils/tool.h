#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zuva {

// Small text helpers shared by the signalling side and the media side.
class Tool {
public:
    // Every occurrence of `from` replaced by `to`, left to right; text produced by a replacement is
    // never searched again. An empty `from` leaves the text as it is.
    static std::string replaceAll(std::string text, const std::string& from, const std::string& to);

    // Removes every carriage return and line feed, in place.
    static void jsonTrim(std::string& text);

    // Wall-clock milliseconds since 1970-01-01.
    static int64_t getTimeStamp();
    // Milliseconds of the monotonic clock, for measuring intervals (never goes back).
    static int64_t steadyMs();

    // The pieces between occurrences of `separator`, empty pieces kept: "a,,b" -> [a, "", b],
    // "a," -> [a, ""], "" -> [""]. An empty separator gives the whole text as one piece.
    static std::vector<std::string> split(const std::string& text, const std::string& separator);

    // The last maxBytes bytes of a UTF-8 text, or fewer so that the cut splits no character: a
    // text of at most maxBytes bytes comes back whole.
    static std::string utf8Tail(const std::string& text, size_t maxBytes);

    // The id of a stream or media: "<audio id>_<video id>" in unsigned decimal.
    static std::string mediaId(uint32_t audioId, uint32_t videoId);

    // First IPv4 address of the URL's host ("scheme://host/..."), or "" when it cannot be resolved.
    // A "host:port" is looked up as it stands and so fails.
    static std::string getRealIp(const std::string& url);
};

}  // namespace zuva
