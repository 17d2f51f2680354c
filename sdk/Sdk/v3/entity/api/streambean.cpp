/*
 * Builds a stream description from a room state's payload, converts it to a Stream and orders
 * beans by role.
 */
#include "Sdk/v3/entity/api/streambean.h"

#include <json/json.h>

#include "Sdk/utils/jsonutil.h"

namespace zuva {

namespace {

// A lower rank sorts first: roles 2, 3, 1 end up as 1, 3, 2. The remaining roles share rank 2 and
// compare as equivalent.
int priority(int role) {
    if (role == 1) return 0;
    if (role == 3) return 1;
    return 2;
}

}  // namespace

StreamBean::StreamBean(const std::string& statusExtend, const std::string& sessionId, const std::string& statusId) {
    // Set before the early returns, so the id survives an empty or unparsable payload.
    if (!statusId.empty()) status_id = statusId;
    if (statusExtend.empty()) return;
    if (!sessionId.empty()) session_id = sessionId;
    Json::Value root;
    if (!json::parseObject(statusExtend, root)) return;
    room_sdk_id = json::getString(root, "room_sdk_id");
    // The caller's session id wins; the payload's is used only when none was given.
    if (sessionId.empty()) session_id = json::getString(root, "session_id");
    session_extend = json::getString(root, "session_extend");
    user_extend = json::getString(root, "user_extend");
    stream_info = json::getString(root, "stream_info");
    user = User();
    user.setUser_extend(user_extend);
    // The user id comes from the User filled with user_extend, not from a payload member.
    user_id = user.userId();
}

Stream StreamBean::toStream() const {
    Stream stream;
    stream.setRoom_sdk_id(room_sdk_id);
    stream.setSession_id(session_id);
    stream.setSession_extend(session_extend);
    stream.setUser_extend(user_extend);
    stream.setStreamInfo(stream_info);
    stream.setStatus_id(status_id);
    return stream;
}

bool StreamBean::operator<(const StreamBean& other) const {
    return priority(getRole()) < priority(other.getRole());
}

}  // namespace zuva
