/*
 * Adds type, delay and send type to the common message members, both when reading a push and when
 * filling an Rpc.
 */
#include "Sdk/v3/entity/api/rpcreceivebean.h"

#include <json/json.h>

#include "Sdk/utils/jsonutil.h"

namespace zuva {

RpcReceiveBean::RpcReceiveBean(const std::string& body) : RpcReceiveBean(json::objectOf(body)) {}

RpcReceiveBean::RpcReceiveBean(const Json::Value& root) {
    // False means root is no object, so the three members below keep their zeros.
    if (!readCommon(root)) return;
    type = json::getInt64(root, "type");
    delay = json::getInt(root, "delay");
    send_type = json::getInt(root, "send_type");
}

Rpc RpcReceiveBean::toRpc() const {
    Rpc rpc;
    copyCommonTo(rpc);
    rpc.setDelay(delay);
    rpc.setType(type);
    rpc.setSend_type(send_type);
    return rpc;
}

}  // namespace zuva
