/*
 * Reads a member's four text fields from push text or a parsed value and copies them into a User
 * on request.
 */
#include "Sdk/v3/entity/api/userinbean.h"

#include <json/json.h>

#include "Sdk/utils/jsonutil.h"

namespace zuva {

UserInBean::UserInBean(const std::string& body) : UserInBean(json::objectOf(body)) {}

UserInBean::UserInBean(const Json::Value& root) {
    if (!root.isObject()) return;
    room_sdk_id = json::getString(root, "room_sdk_id");
    session_id = json::getString(root, "session_id");
    session_extend = json::getString(root, "session_extend");
    user_extend = json::getString(root, "user_extend");
}

// Returns a separate User on each call; later changes to this record do not reach it.
User UserInBean::toUser() const {
    User user;
    user.setRoom_sdk_id(room_sdk_id);
    user.setSession_id(session_id);
    user.setSession_extend(session_extend);
    user.setUser_extend(user_extend);
    return user;
}

}  // namespace zuva
