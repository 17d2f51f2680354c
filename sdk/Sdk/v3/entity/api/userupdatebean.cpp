/*
 * Reads a member's session id and new profile text, and hands them on as a partly filled User.
 */
#include "Sdk/v3/entity/api/userupdatebean.h"

#include <json/json.h>

#include "Sdk/utils/jsonutil.h"

namespace zuva {

UserUpdateBean::UserUpdateBean(const std::string& body) : UserUpdateBean(json::objectOf(body)) {}

UserUpdateBean::UserUpdateBean(const Json::Value& root) {
    if (!root.isObject()) return;
    session_id = json::getString(root, "session_id");
    user_extend = json::getString(root, "user_extend");
}

// The room id and session extend stay as in a fresh User.
User UserUpdateBean::toUser() const {
    User user;
    user.setSession_id(session_id);
    user.setUser_extend(user_extend);
    return user;
}

}  // namespace zuva
