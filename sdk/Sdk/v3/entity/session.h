#pragma once

#include <string>

#include "Sdk/zvexport.h"

namespace zuva {

// The signalling session the server granted this client.
class ZV_EXPORT Session {
public:
    std::string getSession_id() const { return sessionId; }
    void setSession_id(const std::string& value) { sessionId = value; }
    std::string getSession_token() const { return sessionToken; }
    void setSession_token(const std::string& value) { sessionToken = value; }

private:
    std::string sessionId;
    std::string sessionToken;
};

}  // namespace zuva
