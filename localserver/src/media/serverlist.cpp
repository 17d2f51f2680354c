/*
 * Turns admin settings into the JSON lists of media hosts and ports. A request is parsed
 * completely into local values and only then stored under the mutex, so readers see all of it or
 * none. The map is built afresh from the settings on each call, and the admin listing gives them
 * back in a form `configure` accepts. The private helpers that read members take no lock
 * themselves; their callers hold it.
 */
#include "serverlist.h"

#include "socketaddress.h"

namespace orvane {
namespace localserver {

namespace {

constexpr const char* kAllRelays = "relays";
constexpr size_t kMaxNamespaces = 64;
constexpr size_t kMaxHostsPerList = 64;

// Only whether the text parses matters here; the port 0 and the filled address are discarded.
bool isHostAddress(const Json::Value& value) {
    sockaddr_in address{};
    return value.isString() && ipv4Address(value.asString(), 0, address);
}

}  // namespace

// Hosts and port change under one lock, so a map never pairs new hosts with the old port.
void ServerList::setRelays(const std::vector<std::string>& relayHosts, int relayPort) {
    std::lock_guard<std::mutex> lock(mutex_);
    relayHosts_ = relayHosts;
    relayPort_ = relayPort;
}

// Touches no settings, only `choice` and `error`, and so can run before the lock is taken. On
// failure `choice` may be partly filled and must not be stored.
bool ServerList::readChoice(const Json::Value& value, const char* name, ListChoice& choice, std::string& error) const {
    choice = ListChoice();
    // The reset choice already means every relay, so nothing more needs setting.
    if (value.isString() && value.asString() == kAllRelays) return true;
    // Only `false` leaves a list out; `true` matches no branch and ends in the error at the
    // bottom.
    if (value.isBool() && !value.asBool()) {
        choice.kind = ListChoice::Kind::Omitted;
        return true;
    }
    // An empty array is valid and yields an empty list in the map, unlike `false`, which drops the
    // key. More than 64 hosts fall through to the general error.
    if (value.isArray() && value.size() <= kMaxHostsPerList) {
        choice.kind = ListChoice::Kind::Hosts;
        for (const Json::Value& host : value) {
            if (!isHostAddress(host)) {
                error = std::string(name) + ": every host must be a dotted IPv4 address";
                return false;
            }
            choice.hosts.push_back(host.asString());
        }
        return true;
    }
    // Only the ports are checked here; the keys are taken as they stand, so they need not be IPv4
    // addresses.
    if (value.isObject() && value.size() <= kMaxHostsPerList) {
        for (const std::string& host : value.getMemberNames()) {
            const Json::Value& port = value[host];
            if (!port.isString() && !port.isIntegral()) {
                error = std::string(name) + ": each port must be a number or a text";
                return false;
            }
        }
        choice.kind = ListChoice::Kind::Verbatim;
        choice.verbatim = value;
        return true;
    }
    error = std::string(name) + ": \"relays\", false, an array of hosts or an object of host to port";
    return false;
}

bool ServerList::configure(const Json::Value& request, std::string& error) {
    std::set<std::string> namespaces;
    // Presence is kept apart from content: without the key the old names stay, while an empty
    // array clears them, the defaults included.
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
        ListChoice* target;
        ListChoice choice;
        bool given;
    };
    // Taking the members' addresses needs no lock; they are written through these pointers only
    // once it is held.
    Change changes[] = {{kPublish, &publish_, ListChoice(), false},
                        {kPlay, &play_, ListChoice(), false},
                        {kLive, &live_, ListChoice(), false}};
    for (Change& change : changes) {
        change.given = request.isMember(change.name);
        if (change.given && !readChoice(request[change.name], change.name, change.choice, error)) return false;
    }
    // Both values start empty and are stored together, so each given setting replaces the last one
    // whole: `true` drops the named hosts, an array switches off text for all, and `false` does
    // both.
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

    // Every failing return lies above this point, which is what keeps a bad request from changing
    // anything.
    std::lock_guard<std::mutex> lock(mutex_);
    if (setNamespaces) namespaces_ = namespaces;
    for (Change& change : changes) {
        if (change.given) *change.target = change.choice;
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

// Gives port 1935 as "1935" for a host set to text and as the number 1935 otherwise. Reads the
// settings, so the caller must hold the lock.
Json::Value ServerList::portValue(const std::string& host, int port) const {
    if (allTextPorts_ || textPorts_.count(host) > 0) return Json::Value(std::to_string(port));
    return Json::Value(port);
}

// The caller must hold the lock and have ruled out `Omitted`, which would otherwise be built here
// like the default list.
Json::Value ServerList::build(const ListChoice& choice, bool live) const {
    // An object given as it is bypasses both the live port and the text setting.
    if (choice.kind == ListChoice::Kind::Verbatim) return choice.verbatim;
    // The default reads the relay hosts at build time, so a later `setRelays` shows up without a
    // new `configure`.
    const std::vector<std::string>& hosts = choice.kind == ListChoice::Kind::Hosts ? choice.hosts : relayHosts_;
    Json::Value list(Json::objectValue);
    for (const std::string& host : hosts) list[host] = portValue(host, live ? kLivePort : relayPort_);
    return list;
}

Json::Value ServerList::serverMap() const {
    std::lock_guard<std::mutex> lock(mutex_);
    Json::Value map(Json::objectValue);
    // An omitted list has no key at all in the reply, rather than an empty object.
    if (publish_.kind != ListChoice::Kind::Omitted) map[kPublish] = build(publish_, false);
    if (play_.kind != ListChoice::Kind::Omitted) map[kPlay] = build(play_, false);
    if (live_.kind != ListChoice::Kind::Omitted) map[kLive] = build(live_, true);
    return map;
}

Json::Value ServerList::describeChoice(const ListChoice& choice) {
    switch (choice.kind) {
        case ListChoice::Kind::AllRelays:
            return Json::Value(kAllRelays);
        case ListChoice::Kind::Omitted:
            return Json::Value(false);
        case ListChoice::Kind::Verbatim:
            return choice.verbatim;
        // Leaves the switch to build the array below, the one case that needs a loop.
        case ListChoice::Kind::Hosts:
            break;
    }
    Json::Value hosts(Json::arrayValue);
    for (const std::string& host : choice.hosts) hosts.append(host);
    return hosts;
}

Json::Value ServerList::describe() const {
    std::lock_guard<std::mutex> lock(mutex_);
    Json::Value out(Json::objectValue);
    Json::Value names(Json::arrayValue);
    for (const std::string& name : namespaces_) names.append(name);
    out["namespaces"] = names;
    out[kPublish] = describeChoice(publish_);
    out[kPlay] = describeChoice(play_);
    out[kLive] = describeChoice(live_);
    // `text_ports` given as `false` is listed as an empty array, which means the same when sent
    // back.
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
