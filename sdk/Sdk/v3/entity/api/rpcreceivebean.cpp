#include "Sdk/v3/entity/api/rpcreceivebean.h"

#include <json/json.h>

#include "Sdk/utils/jsonutil.h"

namespace zuva {

RpcReceiveBean::RpcReceiveBean(const std::string& body) {
    Json::Value root;
    if (!json::parseObject(body, root)) return;
    send_session_id = json::getString(root, "send_session_id");
    receive_session_id = json::getString(root, "receive_session_id");
    add_time = json::getInt64(root, "add_time");
    message = json::getString(root, "message");
    type = json::getInt64(root, "type");
    delay = json::getInt(root, "delay");
    send_type = json::getInt(root, "send_type");
}

Rpc RpcReceiveBean::toRpc() const {
    Rpc rpc;
    rpc.setAdd_time(add_time);
    rpc.setMessage(message);
    rpc.setSend_session_id(send_session_id);
    rpc.setReceive_session_id(receive_session_id);
    rpc.setDelay(delay);
    rpc.setType(type);
    rpc.setSend_type(send_type);
    return rpc;
}

}  // namespace zuva
