#include "Sdk/utils/responseutils.h"

#include "Sdk/utils/jsonutil.h"

namespace zuva {

int ResponseUtils::getCode(const std::string& reply, bool strict) {
    Json::Value root;
    const bool parsed = strict ? json::parseStrict(reply, root) : json::parse(reply, root);
    if (!parsed || !root.isObject()) return kNotJson;
    const Json::Value* code = root.find("errorcode", "errorcode" + sizeof("errorcode") - 1);
    if (!code || code->isNull()) return 0;
    // A code of the wrong type must never read as success (0).
    return json::getInt(root, "errorcode", kNotJson);
}

}  // namespace zuva
