#pragma once

#include <json/json.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace orvane {
namespace localserver {

// What the media-server list answers: the known namespaces and, for each of its three lists,
// which hosts it names with which ports. Thread-safe.
class ServerList {
public:
    static constexpr const char* kPublish = "rtppub";
    static constexpr const char* kPlay = "rtpsub";
    static constexpr const char* kLive = "rtppub_live";
    // The port the live list gives a relay host (nothing listens there; clients only build addresses).
    static constexpr int kLivePort = 1935;

    // `relayHosts` and `relayPort`: the relays the lists name by default.
    void setRelays(const std::vector<std::string>& relayHosts, int relayPort);

    // Changes the settings named in an admin request (see localserver/README.md); on bad input
    // returns false with a message and changes nothing.
    bool configure(const Json::Value& request, std::string& error);

    bool knowsNamespace(const std::string& name) const;
    // The reply's "server_map".
    Json::Value serverMap() const;
    // The settings, for the admin listing.
    Json::Value describe() const;

private:
    // One list: every relay host, the given relay hosts, or an object given as it is; or left out.
    struct ListChoice {
        enum class Kind { AllRelays, Hosts, Verbatim, Omitted };
        Kind kind = Kind::AllRelays;
        std::vector<std::string> hosts;
        Json::Value verbatim;
    };

    bool readChoice(const Json::Value& value, const char* name, ListChoice& choice, std::string& error) const;
    Json::Value build(const ListChoice& choice, bool live) const;
    Json::Value portValue(const std::string& host, int port) const;
    static Json::Value describeChoice(const ListChoice& choice);

    mutable std::mutex mutex_;
    std::vector<std::string> relayHosts_;
    int relayPort_ = 0;
    std::set<std::string> namespaces_{"zuva", "orvane"};
    ListChoice publish_, play_, live_;
    std::set<std::string> textPorts_;  // hosts whose port is given as text
    bool allTextPorts_ = false;
};

}  // namespace localserver
}  // namespace orvane
