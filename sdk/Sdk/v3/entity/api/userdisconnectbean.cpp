/*
 * Text is parsed first and then read by the constructor for parsed values, which leaves the
 * session id empty for a non-object.
 */
#include "Sdk/v3/entity/api/userdisconnectbean.h"

#include <json/json.h>

#include "Sdk/utils/jsonutil.h"

namespace zuva {

UserDisconnectBean::UserDisconnectBean(const std::string& body) : UserDisconnectBean(json::objectOf(body)) {}

UserDisconnectBean::UserDisconnectBean(const Json::Value& root) {
    if (!root.isObject()) return;
    session_id = json::getString(root, "session_id");
}

}  // namespace zuva
