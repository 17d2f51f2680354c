#pragma once

#include <cstdint>
#include <string>

namespace zuva {

// Body of the session subscribe request.
class SubscribeBean {
public:
    // Compact JSON, no line feed at the end, members in key order; "client_id" only when not empty.
    std::string json() const;

    std::string os;
    std::string device;
    std::string organization_cipher;
    std::string use_id;
    std::string session_extend;
    int32_t version_code = 0;
    int32_t sdk = 0;
    std::string client_id;
};

}  // namespace zuva
