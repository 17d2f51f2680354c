#pragma once

#include <json/json.h>

#include <string>

#include "faultplan.h"
#include "serverlog.h"

namespace httplib {
struct Response;
}

namespace orvane {
namespace localserver {

// The admin API's faults for web calls ("client/order_list", "signon/token", "upload/put", ...):
// refuse (the connection closes before an answer), delay, a body that is not JSON, a given
// envelope, silence (held until cleared).
class WebFaults {
public:
    WebFaults(FaultPlan& plan, ServerLog& log);

    // Applies the rule in force for this call, if any. True when the call has been answered (or
    // held and released) and the handler must stop; a delay returns false once it has passed.
    bool apply(const std::string& call, const std::string& account, httplib::Response& response);

    // Reads an admin request {"call", "mode", ...}; adds the rule or clears web rules. Returns
    // the admin answer, or false with a message.
    bool configure(const Json::Value& request, Json::Value& answer, std::string& error);

private:
    FaultPlan& plan_;
    ServerLog& log_;
};

}  // namespace localserver
}  // namespace orvane
