#pragma once

#include <cstdint>
#include <string>

#include "Sdk/v3/entity/api/messagereceivebean.h"
#include "Sdk/v3/entity/rpc.h"

namespace zuva {

// A remote call push (also each entry of a snapshot map).
// Read leniently: a member missing or of another JSON type keeps its default.
class RpcReceiveBean : public MessageReceiveBean {
public:
    RpcReceiveBean() = default;
    explicit RpcReceiveBean(const std::string& body);
    // The push already parsed (a null value when the body was no JSON object).
    explicit RpcReceiveBean(const Json::Value& root);
    // Text given as a literal is read as the push text, not as a JSON string value.
    explicit RpcReceiveBean(const char* body) : RpcReceiveBean(std::string(body)) {}

    Rpc toRpc() const;

    int64_t type = 0;
    int32_t delay = 0;
    int32_t send_type = 0;
};

}  // namespace zuva
