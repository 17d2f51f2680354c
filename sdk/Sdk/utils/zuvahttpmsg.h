#pragma once

#include <cstdint>
#include <string>

namespace zuva {

// What an HTTP caller records about a failed request before logging it as an event.
class ZuvaHttpMsg {
public:
    std::string request_args;  // the request body
    std::string request_type;  // "POST" at every caller
    std::string request_url;
    std::string reply_args;  // the reply body
    int32_t http_code = 0;   // the HTTP status
    std::string http_error;  // the HTTP result's error text; empty when only the reply reported an error

    // Compact JSON object of the fields (http_error only when not empty), followed by one line feed.
    std::string toJson() const;
};

}  // namespace zuva
