/*
 * Turns an added room state into a Status, first push to fields, then fields to record. The text
 * constructor delegates to the parsed one, so both follow the same rules; a non-object gives four
 * empty texts.
 */
#include "Sdk/v3/entity/api/statusaddbean.h"

#include <json/json.h>

#include "Sdk/utils/jsonutil.h"

namespace zuva {

StatusAddBean::StatusAddBean(const std::string& body) : StatusAddBean(json::objectOf(body)) {}

StatusAddBean::StatusAddBean(const Json::Value& root) {
    if (!root.isObject()) return;
    session_id = json::getString(root, "session_id");
    status_id = json::getString(root, "status_id");
    tag = json::getString(root, "tag");
    status_extend = json::getString(root, "status_extend");
}

Status StatusAddBean::toStatus() const {
    Status status;
    status.setSession_id(session_id);
    status.setStatus_id(status_id);
    status.setTag(tag);
    status.setStatus_extend(status_extend);
    return status;
}

}  // namespace zuva
