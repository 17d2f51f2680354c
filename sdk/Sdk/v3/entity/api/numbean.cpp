/*
 * Takes the count from a push and wraps it in a Num; a push that is no object yields 0.
 */
#include "Sdk/v3/entity/api/numbean.h"

#include <json/json.h>

#include "Sdk/utils/jsonutil.h"

namespace zuva {

NumBean::NumBean(const std::string& body) : NumBean(json::objectOf(body)) {}

NumBean::NumBean(const Json::Value& root) {
    if (!root.isObject()) return;
    value = json::getInt64(root, "value");
}

Num NumBean::toNum() const {
    Num num;
    num.setValue(static_cast<long>(value));
    return num;
}

}  // namespace zuva
