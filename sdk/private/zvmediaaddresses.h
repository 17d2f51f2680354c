#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace zuva {

// The addresses of the media web service: base addresses (the first is used, the list rotates on
// failures) and complete server-list addresses (the first, when there is one, replaces base plus
// path).
//
// TLS is always verified. Going from https to plain http (rotating onto a plain-http base address,
// rewriting the lists after a TLS connect failure, switching https off) happens only while plain
// http is allowed, and each such downgrade writes one warning line; while it is not allowed,
// nothing that was https is ever sent over plain http.
class ZvMediaAddresses {
public:
    // Deployment defaults of the media web service: its https host, then a plain-http address.
    static constexpr const char* kDefaultMediaHost = "media.orvane.example";
    static constexpr const char* kDefaultMediaFallbackAddress = "http://192.0.2.20";
    static constexpr const char* kServerGroupPath = "/v1/server/group";
    // Whether plain http may replace https, as the service's contract has it by default.
    static constexpr bool kDefaultAllowPlainHttp = true;

    ZvMediaAddresses();

    // The base list becomes this one address; the full list becomes this one address.
    void setServerAddr(const std::string& address);
    void setFullServerAddr(const std::string& address);
    // The same with several addresses, in the order they are tried.
    void setServerAddrList(const std::vector<std::string>& addresses);
    void setFullServerAddrList(const std::vector<std::string>& addresses);
    // The first base address; the first full address or "".
    std::string getMediaUrl() const;
    std::string getAllMediaUrl() const;

    // Every "https:" of both lists becomes "http:" (refused while plain http is not allowed).
    void changeToHttp();
    // Each list of more than one entry moves its first entry to the end; while plain http is not
    // allowed, it goes on past plain-http entries that would replace an https one.
    void changeUrl();

    // Where the server-list request goes: the first full address when there is a non-empty one,
    // else the first base address and kServerGroupPath; its http form while https is switched off.
    std::string serverListUrl() const;

    void setAllowPlainHttp(bool allow);
    bool allowsPlainHttp() const;
    // false: the media addresses are sent over plain http (only while that is allowed).
    void setUseHttps(bool use);
    bool usesHttps() const;

    std::vector<std::string> baseAddresses() const;
    std::vector<std::string> fullAddresses() const;

private:
    void rotateLocked(std::vector<std::string>& list, std::vector<std::string>& lines);

    mutable std::mutex mutex;
    std::vector<std::string> base;
    std::vector<std::string> full;
    bool allowPlainHttp = kDefaultAllowPlainHttp;
    bool useHttps = true;
};

// The http form of an https address; any other address as it is.
std::string plainHttpForm(const std::string& address);
bool isHttps(const std::string& address);

}  // namespace zuva
