/*
 * Unwraps a push whose "body" is itself JSON text, so it is parsed twice before toPkg() can copy
 * the fields. An inner text of {"message":"hi","type":3} gives message "hi" and type 3.
 */
#include "Sdk/v3/entity/api/pkgreceivebean.h"

#include <json/json.h>

#include "Sdk/utils/jsonutil.h"

namespace zuva {

PkgReceiveBean::PkgReceiveBean(const std::string& body) : PkgReceiveBean(json::objectOf(body)) {}

PkgReceiveBean::PkgReceiveBean(const Json::Value& root) {
    if (!root.isObject()) return;
    std::string innerText;
    if (!json::tryGetString(root, "body", innerText)) return;
    Json::Value inner;
    if (!json::parseObject(innerText, inner)) return;
    message = json::getString(inner, "message");
    type = json::getInt64(inner, "type");
}

Pkg PkgReceiveBean::toPkg() const {
    Pkg pkg;
    pkg.setMessage(message);
    pkg.setType(type);
    return pkg;
}

}  // namespace zuva
