/*
 * Text is parsed first and handed to the constructor for parsed values, which reads just the
 * session id.
 */
#include "Sdk/v3/entity/api/useroutbean.h"

#include <json/json.h>

#include "Sdk/utils/jsonutil.h"

namespace zuva {

UserOutBean::UserOutBean(const std::string& body) : UserOutBean(json::objectOf(body)) {}

UserOutBean::UserOutBean(const Json::Value& root) {
    if (!root.isObject()) return;
    session_id = json::getString(root, "session_id");
}

}  // namespace zuva
