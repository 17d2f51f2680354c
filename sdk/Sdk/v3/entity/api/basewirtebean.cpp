/*
 * Takes the two package indexes from a push; the text form parses first and delegates, and a
 * non-object leaves both empty.
 */
#include "Sdk/v3/entity/api/basewirtebean.h"

#include <json/json.h>

#include "Sdk/utils/jsonutil.h"

namespace zuva {

BaseWirteBean::BaseWirteBean(const std::string& body) : BaseWirteBean(json::objectOf(body)) {}

BaseWirteBean::BaseWirteBean(const Json::Value& root) {
    if (!root.isObject()) return;
    last_index = json::getString(root, "last_index");
    current_index = json::getString(root, "current_index");
}

}  // namespace zuva
