/*
 * Reads which room state was removed; toStatus() sets just the id and tag, leaving the session id
 * and payload as a new Status has them.
 */
#include "Sdk/v3/entity/api/statusdeletebean.h"

#include <json/json.h>

#include "Sdk/utils/jsonutil.h"

namespace zuva {

StatusDeleteBean::StatusDeleteBean(const std::string& body) : StatusDeleteBean(json::objectOf(body)) {}

StatusDeleteBean::StatusDeleteBean(const Json::Value& root) {
    if (!root.isObject()) return;
    status_id = json::getString(root, "status_id");
    tag = json::getString(root, "tag");
}

Status StatusDeleteBean::toStatus() const {
    Status status;
    status.setStatus_id(status_id);
    status.setTag(tag);
    return status;
}

}  // namespace zuva
