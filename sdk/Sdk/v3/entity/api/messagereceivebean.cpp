/*
 * Reads the members shared by chat and call pushes; the result lets a derived bean stop before its
 * own members, as RpcReceiveBean does.
 */
#include "Sdk/v3/entity/api/messagereceivebean.h"

#include <json/json.h>

#include "Sdk/utils/jsonutil.h"

namespace zuva {

bool MessageReceiveBean::readCommon(const Json::Value& root) {
    if (!root.isObject()) return false;
    send_session_id = json::getString(root, "send_session_id");
    receive_session_id = json::getString(root, "receive_session_id");
    add_time = json::getInt64(root, "add_time");
    message = json::getString(root, "message");
    return true;
}

}  // namespace zuva
