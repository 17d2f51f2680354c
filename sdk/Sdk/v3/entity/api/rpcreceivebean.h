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

    Rpc toRpc() const;

    int64_t type = 0;
    int32_t delay = 0;
    int32_t send_type = 0;
};

}  // namespace zuva
