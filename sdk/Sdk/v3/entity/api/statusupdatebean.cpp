/*
 * Reads a state's id and its new payload; unlike the add and delete beans, it offers no conversion
 * to a Status.
 */
#include "Sdk/v3/entity/api/statusupdatebean.h"

#include <json/json.h>

#include "Sdk/utils/jsonutil.h"

namespace zuva {

StatusUpdateBean::StatusUpdateBean(const std::string& body) : StatusUpdateBean(json::objectOf(body)) {}

StatusUpdateBean::StatusUpdateBean(const Json::Value& root) {
    if (!root.isObject()) return;
    status_id = json::getString(root, "status_id");
    status_extend = json::getString(root, "status_extend");
}

}  // namespace zuva
