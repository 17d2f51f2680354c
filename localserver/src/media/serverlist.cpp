#include "serverlist.h"

#include "socketaddress.h"

namespace orvane {
namespace localserver {

namespace {

constexpr const char* kAllRelays = "relays";
constexpr size_t kMaxNamespaces = 64;
constexpr size_t kMaxHostsPerList = 64;

bool isHostAddress(const Json::Value& value) {
    sockaddr_in address{};
    return value.isString() && ipv4Address(value.asString(), 0, address);
}

}  // namespace

void ServerList::setRelays(const std::vector<std::string>& relayHosts, int relayPort) {
    std::lock_guard<std::mutex> lock(mutex_);
    relayHosts_ = relayHosts;
    relayPort_ = relayPort;
}

bool ServerList::readSpec(const Json::Value& value, const char* name, ListSpec& spec, std::string& error) const {
    spec = ListSpec();
    if (value.isString() && value.asString() == kAllRelays) return true;
    if (value.isBool() && !value.asBool()) {
        spec.kind = ListSpec::Kind::Omitted;
        return true;
    }
    if (value.isArray() && value.size() <= kMaxHostsPerList) {
        spec.kind = ListSpec::Kind::Hosts;
        for (const Json::Value& host : value) {
            if (!isHostAddress(host)) {
                error = std::string(name) + ": every host must be a dotted IPv4 address";
                return false;
            }
            spec.hosts.push_back(host.asString());
        }
        return true;
    }
    if (value.isObject() && value.size() <= kMaxHostsPerList) {
        for (const std::string& host : value.getMemberNames()) {
            const Json::Value& port = value[host];
            if (!port.isString() && !port.isIntegral()) {
                error = std::string(name) + ": each port must be a number or a text";
                return false;
            }
        }
        spec.kind = ListSpec::Kind::Verbatim;
        spec.verbatim = value;
        return true;
    }
    error = std::string(name) + ": \"relays\", false, an array of hosts or an object of host to port";
    return false;
}

bool ServerList::configure(const Json::Value& request, std::string& error) {
    std::set<std::string> namespaces;
    const bool setNamespaces = request.isMember("namespaces");
    if (setNamespaces) {
        const Json::Value& names = request["namespaces"];
        if (!names.isArray() || names.size() > kMaxNamespaces) {
            error = "namespaces: an array of texts";
            return false;
        }
        for (const Json::Value& name : names) {
            if (!name.isString() || name.asString().empty()) {
                error = "namespaces: every namespace is a non-empty text";
                return false;
            }
            namespaces.insert(name.asString());
        }
    }
    struct Change {
        const char* name;
        ListSpec* target;
        ListSpec spec;
        bool given;
    };
    Change changes[] = {{kPublish, &publish_, ListSpec(), false},
                        {kPlay, &play_, ListSpec(), false},
                        {kLive, &live_, ListSpec(), false}};
    for (Change& change : changes) {
        change.given = request.isMember(change.name);
        if (change.given && !readSpec(request[change.name], change.name, change.spec, error)) return false;
    }
    std::set<std::string> textPorts;
    bool allTextPorts = false;
    const bool setTextPorts = request.isMember("text_ports");
    if (setTextPorts) {
        const Json::Value& value = request["text_ports"];
        if (value.isBool()) {
            allTextPorts = value.asBool();
        } else if (value.isArray() && value.size() <= kMaxHostsPerList) {
            for (const Json::Value& host : value) {
                if (!isHostAddress(host)) {
                    error = "text_ports: true, false or an array of dotted IPv4 addresses";
                    return false;
                }
                textPorts.insert(host.asString());
            }
        } else {
            error = "text_ports: true, false or an array of dotted IPv4 addresses";
            return false;
        }
    }

    std::lock_guard<std::mutex> lock(mutex_);
    if (setNamespaces) namespaces_ = namespaces;
    for (Change& change : changes) {
        if (change.given) *change.target = change.spec;
    }
    if (setTextPorts) {
        textPorts_ = textPorts;
        allTextPorts_ = allTextPorts;
    }
    return true;
}

bool ServerList::knowsNamespace(const std::string& name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return namespaces_.count(name) > 0;
}

Json::Value ServerList::portValue(const std::string& host, int port) const {
    if (allTextPorts_ || textPorts_.count(host) > 0) return Json::Value(std::to_string(port));
    return Json::Value(port);
}

Json::Value ServerList::build(const ListSpec& spec, bool live) const {
    if (spec.kind == ListSpec::Kind::Verbatim) return spec.verbatim;
    const std::vector<std::string>& hosts = spec.kind == ListSpec::Kind::Hosts ? spec.hosts : relayHosts_;
    Json::Value list(Json::objectValue);
    for (const std::string& host : hosts) list[host] = portValue(host, live ? kLivePort : relayPort_);
    return list;
}

Json::Value ServerList::serverMap() const {
    std::lock_guard<std::mutex> lock(mutex_);
    Json::Value map(Json::objectValue);
    if (publish_.kind != ListSpec::Kind::Omitted) map[kPublish] = build(publish_, false);
    if (play_.kind != ListSpec::Kind::Omitted) map[kPlay] = build(play_, false);
    if (live_.kind != ListSpec::Kind::Omitted) map[kLive] = build(live_, true);
    return map;
}

Json::Value ServerList::describeSpec(const ListSpec& spec) {
    switch (spec.kind) {
        case ListSpec::Kind::AllRelays:
            return Json::Value(kAllRelays);
        case ListSpec::Kind::Omitted:
            return Json::Value(false);
        case ListSpec::Kind::Verbatim:
            return spec.verbatim;
        case ListSpec::Kind::Hosts:
            break;
    }
    Json::Value hosts(Json::arrayValue);
    for (const std::string& host : spec.hosts) hosts.append(host);
    return hosts;
}

Json::Value ServerList::describe() const {
    std::lock_guard<std::mutex> lock(mutex_);
    Json::Value out(Json::objectValue);
    Json::Value names(Json::arrayValue);
    for (const std::string& name : namespaces_) names.append(name);
    out["namespaces"] = names;
    out[kPublish] = describeSpec(publish_);
    out[kPlay] = describeSpec(play_);
    out[kLive] = describeSpec(live_);
    if (allTextPorts_) {
        out["text_ports"] = true;
    } else {
        Json::Value hosts(Json::arrayValue);
        for (const std::string& host : textPorts_) hosts.append(host);
        out["text_ports"] = hosts;
    }
    return out;
}

}  // namespace localserver
}  // namespace orvane
