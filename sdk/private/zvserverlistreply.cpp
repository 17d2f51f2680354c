/*
 * Turns the JSON text of a server-list reply into typed publish, play and RTMP lists. parse()
 * walks down to "server_map", requires both the publish and the play object, then runs each object
 * through readMembers(), which takes member names as hosts and member values as ports. Bad entries
 * end up in `skipped` and do not fail the whole reply.
 */
#include "private/zvserverlistreply.h"

#include "Sdk/utils/jsonutil.h"

namespace zuva {

namespace {

constexpr int kMaxPort = 65535;

// The port of a member value given as a number or as text; false when it is neither a whole number
// in range nor such a number written as text.
bool portOf(const Json::Value& value, int32_t& port) {
    std::string text;
    // The length limit also protects std::stoi below: five digits are at most 99999, which fits an
    // int, and empty text would make it throw. "65536" gets through here and is refused by the
    // range check.
    if (!json::scalarText(value, text) || text.empty() || text.size() > 5) return false;
    if (value.isBool() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    const int number = std::stoi(text);
    if (number < 1 || number > kMaxPort) return false;
    port = number;
    return true;
}

// The pointer refers to the parsed tree and is no copy, so `reply` must stay alive and unchanged
// while it is used.
const Json::Value* serverMap(const Json::Value& reply) {
    const Json::Value& map = json::getObject(json::getObject(reply, "Data"), "server_map");
    return map.isObject() ? &map : nullptr;
}

template <class Add>
void readMembers(const Json::Value& object, const char* name, std::vector<std::string>& skipped, Add add) {
    for (const std::string& host : object.getMemberNames()) {
        int32_t port = 0;
        if (host.empty() || !portOf(object[host], port)) {
            skipped.push_back(std::string(name) + ":" + host + " " + json::write(object[host]));
            continue;
        }
        add(host, port);
    }
}

}  // namespace

bool ZvServerListReply::isSuccessed(const std::string& text) {
    Json::Value reply;
    // Starts at -1 so that a missing "Code" cannot be taken for the success value 0.
    int code = -1;
    return json::parseObject(text, reply) && json::tryGetInt(reply, "Code", code) && code == 0;
}

// "Code" is not looked at here. On an early return hasServers is false and the lists are empty.
ZvServerListReply ZvServerListReply::parse(const std::string& text) {
    ZvServerListReply result;
    Json::Value reply;
    if (!json::parseObject(text, reply)) return result;
    const Json::Value* map = serverMap(reply);
    if (!map) return result;
    const Json::Value& publish = json::getObject(*map, "rtppub");
    const Json::Value& play = json::getObject(*map, "rtpsub");
    // "rtppub_live" is not required. Two empty objects still count as server lists, so hasServers
    // can be true with nothing in publish or play.
    result.hasServers = publish.isObject() && play.isObject();
    if (!result.hasServers) return result;
    readMembers(publish, "rtppub", result.skipped,
                [&](const std::string& host, int32_t port) { result.publish.emplace_back(host, port); });
    readMembers(json::getObject(*map, "rtppub_live"), "rtppub_live", result.skipped,
                [&](const std::string& host, int32_t port) {
                    result.rtmp.push_back(kRtmpPrefix + host + ":" + std::to_string(port) + kRtmpSuffix);
                });
    readMembers(play, "rtpsub", result.skipped,
                [&](const std::string& host, int32_t port) { result.play.emplace_back(host, port); });
    return result;
}

}  // namespace zuva
