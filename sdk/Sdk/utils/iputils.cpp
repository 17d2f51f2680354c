/*
 * Sorts IPv4 texts into private ranges by matching them against one regular expression per range.
 * Each pattern is compiled on first use and then only read, so threads can share it; isLocalIp
 * tries the three ranges in turn.
 */
#include "Sdk/utils/iputils.h"

#include <regex>

namespace zuva {

namespace {

// One number from 0 to 255: "255" and "007" match, "256" does not.
#define ZV_OCTET "(25[0-5]|2[0-4][0-9]|[0-1]?[0-9]?[0-9])"

bool matchesWhole(const std::string& ip, const std::regex& pattern) { return std::regex_match(ip, pattern); }

// Never freed: a background job of the signalling side may still check an address while the
// process exits.
const std::regex& lasting(const char* text) { return *new std::regex(text, std::regex::ECMAScript); }

}  // namespace

bool IpUtils::isLocalAIp(const std::string& ip) {
    static const std::regex& pattern = lasting("^10\\." ZV_OCTET "\\." ZV_OCTET "\\." ZV_OCTET "$");
    return matchesWhole(ip, pattern);
}

bool IpUtils::isLocalBIp(const std::string& ip) {
    static const std::regex& pattern = lasting("^172\\.(1[6-9]|3[0-1]|2[0-9])\\." ZV_OCTET "\\." ZV_OCTET "$");
    return matchesWhole(ip, pattern);
}

bool IpUtils::isLocalCIp(const std::string& ip) {
    static const std::regex& pattern = lasting("^192\\.168\\." ZV_OCTET "\\." ZV_OCTET "$");
    return matchesWhole(ip, pattern);
}

#undef ZV_OCTET

bool IpUtils::isLocalIp(const std::string& ip) { return isLocalAIp(ip) || isLocalBIp(ip) || isLocalCIp(ip); }

}  // namespace zuva
