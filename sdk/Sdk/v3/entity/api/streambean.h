#pragma once

#include <string>

#include "Sdk/v3/entity/stream.h"
#include "Sdk/v3/entity/user.h"

namespace zuva {

// A stream as the server keeps it: the status_extend text of a room state tagged "stream"
// ({"room_sdk_id","user_extend","session_extend","stream_info","session_id"}, all strings),
// with the state's session id and status id.
class StreamBean {
public:
    StreamBean() = default;
    // An empty statusExtend sets the status id only; a non-empty sessionId wins over the text's.
    StreamBean(const std::string& statusExtend, const std::string& sessionId, const std::string& statusId);

    std::string getUserId() const { return user_id; }
    int getRole() const { return user.role(); }
    Stream toStream() const;

    // Owners of role 1 first, then role 3, then the rest; equal priorities have no order.
    bool operator<(const StreamBean& other) const;

    std::string room_sdk_id;
    std::string session_id;
    std::string session_extend;
    std::string user_extend;
    std::string stream_info;
    std::string status_id;
    std::string user_id;
    User user;  // the owner, built from user_extend only
};

}  // namespace zuva
