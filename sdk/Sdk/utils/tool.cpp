/*
 * Stateless helpers for text, clocks and IPv4 lookup; no call depends on an earlier one. The text
 * helpers work on bytes, and only utf8Tail looks at how UTF-8 characters are built. getRealIp can
 * block its caller, since it asks the system resolver.
 */
#include "Sdk/utils/tool.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>

namespace zuva {

std::string Tool::replaceAll(std::string text, const std::string& from, const std::string& to) {
    if (from.empty()) return text;
    std::string::size_type pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        // Stepping past the inserted text lets `to` contain `from`: with "a" replaced by "aa",
        // "aba" becomes "aabaa", while searching again from the same place would never end.
        pos += to.size();
    }
    return text;
}

void Tool::jsonTrim(std::string& text) {
    std::string::size_type out = 0;
    for (char c : text) {
        // The write index never passes the read position, so compacting in place overwrites no
        // unread byte.
        if (c != '\r' && c != '\n') text[out++] = c;
    }
    text.resize(out);
}

int64_t Tool::getTimeStamp() {
    using namespace std::chrono;
    const auto micros = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    return static_cast<int64_t>(micros / 1000);
}

std::string Tool::mediaId(uint32_t audioId, uint32_t videoId) {
    return std::to_string(audioId) + "_" + std::to_string(videoId);
}

std::string Tool::utf8Tail(const std::string& text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    size_t start = text.size() - maxBytes;
    // Step over the continuation bytes (10xxxxxx) of a character cut in two; a character has at
    // most three, so text that is not UTF-8 is still cut near maxBytes.
    const auto isContinuation = [&](size_t at) { return (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80; };
    // With "aéb" (4 bytes) and maxBytes 2, start is 2, the second byte of "é"; one step moves it
    // to 3 and the result is "b".
    for (int skipped = 0; skipped < 3 && start < text.size() && isContinuation(start); ++skipped) ++start;
    return text.substr(start);
}

int64_t Tool::steadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::vector<std::string> Tool::split(const std::string& text, const std::string& separator) {
    if (separator.empty()) return {text};
    std::vector<std::string> pieces;
    // The appended separator ends the last piece inside the loop too: "a,b" is searched as "a,b,".
    const std::string source = text + separator;
    std::string::size_type start = 0;
    std::string::size_type found;
    while ((found = source.find(separator, start)) != std::string::npos) {
        pieces.push_back(source.substr(start, found - start));
        start = found + separator.size();
    }
    return pieces;
}

std::string Tool::getRealIp(const std::string& url) {
    std::string host = url;
    const auto scheme = host.find("://");
    if (scheme != std::string::npos) host.erase(0, scheme + 3);
    const auto slash = host.find('/');
    if (slash != std::string::npos) host.erase(slash);
    if (host.empty()) return std::string();

    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return std::string();

    std::string ip;
    for (addrinfo* a = found; a; a = a->ai_next) {
        if (a->ai_family != AF_INET || !a->ai_addr) continue;
        char text[INET_ADDRSTRLEN] = {0};
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
        if (inet_ntop(AF_INET, &v4->sin_addr, text, sizeof(text))) {
            ip = text;
            // Leaving by break, not return, keeps the way through freeaddrinfo, which releases the
            // whole list.
            break;
        }
    }
    freeaddrinfo(found);
    return ip;
}

}  // namespace zuva
