#include "Sdk/v3/entity/api/useroutbean.h"

#include <json/json.h>

#include "Sdk/utils/jsonutil.h"

namespace zuva {

UserOutBean::UserOutBean(const std::string& body) {
    Json::Value root;
    if (!json::parseObject(body, root)) return;
    session_id = json::getString(root, "session_id");
}

}  // namespace zuva
