#pragma once

#include <json/json.h>

#include <string>
#include <vector>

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
    // How a call answers in the "status" mode: its own failure body and the members a rule may
    // write over it. Calls outside the web API ("docs/transfer", "docs/add", ...) answer in their
    // own fields, not in the web API's envelope.
    struct Shape {
        Json::Value failure;
        std::vector<std::string> members;
    };

    WebFaults(FaultPlan& plan, ServerLog& log);

    // Applies the rule in force for this call, if any. True when the call has been answered (or
    // held and released) and the handler must stop; a delay returns false once it has passed.
    // `shape` null: the web API's envelope {"status","data","error","code"}.
    bool apply(const std::string& call, const std::string& account, httplib::Response& response,
               const Shape* shape = nullptr);

    // Reads an admin request {"call", "mode", ...}; adds the rule or clears web rules. Returns
    // the admin answer, or false with a message.
    bool configure(const Json::Value& request, Json::Value& answer, std::string& error);

private:
    FaultPlan& plan_;
    ServerLog& log_;
};

}  // namespace localserver
}  // namespace orvane
