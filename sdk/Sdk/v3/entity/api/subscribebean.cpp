#include "Sdk/v3/entity/api/subscribebean.h"

#include <json/json.h>

#include "Sdk/utils/jsonutil.h"

namespace zuva {

std::string SubscribeBean::json() const {
    // The writer orders members by key: client_id, device, organization_cipher, os, sdk,
    // session_extend, use_id, version_code.
    Json::Value root(Json::objectValue);
    if (!client_id.empty()) root["client_id"] = client_id;
    root["device"] = device;
    root["organization_cipher"] = organization_cipher;
    root["os"] = os;
    root["sdk"] = sdk;
    root["session_extend"] = session_extend;
    root["use_id"] = use_id;
    root["version_code"] = version_code;
    return json::write(root);
}

}  // namespace zuva
