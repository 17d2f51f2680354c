/*
 * Turns a join-room reply into member, stream, state and snapshot collections. The constructor
 * parses the text once and hands the tree to one reader per part, so a part that is missing or of
 * the wrong type does not stop the others. Streams and statuses both come from "status_map", so a
 * state tagged "stream" can appear in both lists.
 */
#include "Sdk/v3/entity/api/useraddresbean.h"

#include <json/json.h>

#include "Sdk/utils/jsonutil.h"
#include "Sdk/v3/entity/api/rpcreceivebean.h"
#include "Sdk/zuvasdk.h"

namespace zuva {

namespace {

// Scalar text of obj[key] when the member is present and not null; empty otherwise.
std::string scalarMember(const Json::Value& obj, const char* key) {
    std::string text;
    // The const operator[] of jsoncpp gives a null value for a missing member but needs an object
    // or null, so readStreams checks isObject first.
    const Json::Value& value = obj[key];
    if (!value.isNull()) json::scalarText(value, text);
    return text;
}

}  // namespace

UserAddResBean::UserAddResBean(const std::string& body) {
    Json::Value root;
    if (!json::parse(body, root) || !root.isObject()) return;
    readUsers(root);
    const Json::Value& statusMap = json::getObject(root, "status_map");
    if (statusMap.isObject()) {
        readStreams(statusMap);
        readStatuses(statusMap);
    }
    readSnapshots(root);
}

void UserAddResBean::setUsersJson(const std::string& body) {
    Json::Value root;
    if (!json::parseStrict(body, root) || !root.isObject()) return;
    readUsers(root);
}

void UserAddResBean::readUsers(const Json::Value& root) {
    const Json::Value& list = json::getArray(root, "user_list");
    if (!list.isArray()) return;
    // Built aside and moved in at the end, so a second call replaces the members instead of adding
    // to them.
    std::list<UserInBean> read;
    for (const Json::Value& element : list) read.emplace_back(json::write(element));
    users = std::move(read);
}

void UserAddResBean::readStreams(const Json::Value& statusMap) {
    const Json::Value& states = json::getArray(statusMap, "stream");
    if (!states.isArray()) return;
    std::list<StreamBean> read;
    for (const Json::Value& state : states) {
        if (!state.isObject() || scalarMember(state, "tag") != "stream") continue;
        ZV_INFO("stream");
        const std::string statusExtend = scalarMember(state, "status_extend");
        if (statusExtend.empty()) continue;
        read.emplace_back(statusExtend, scalarMember(state, "session_id"), scalarMember(state, "status_id"));
    }
    // The list sort is stable, so streams of equal priority keep their order from the reply.
    read.sort();
    streams = std::move(read);
}

void UserAddResBean::readStatuses(const Json::Value& statusMap) {
    // getMemberNames is in ascending key order.
    for (const std::string& kind : statusMap.getMemberNames()) {
        // States are appended kind by kind: {"stream":[s1],"mute":[m1,m2]} gives m1, m2, s1.
        const Json::Value& states = statusMap[kind];
        if (!states.isArray()) continue;
        for (const Json::Value& state : states) statuses.emplace_back(json::write(state));
    }
}

void UserAddResBean::readSnapshots(const Json::Value& root) {
    const Json::Value& snapshotMap = json::getObject(root, "snapshot_map");
    if (!snapshotMap.isObject()) return;
    for (const std::string& key : snapshotMap.getMemberNames()) {
        snapshots[key] = RpcReceiveBean(json::write(snapshotMap[key])).toRpc();
    }
}

}  // namespace zuva
