/*
 * Turns admin requests into fault rules in the plan and plays those rules out on web calls.
 * configure() checks a request in full before it adds a rule, so a refused request leaves the plan
 * as it was. apply() asks the plan about one call and writes the faulty reply itself. Its return
 * value steers the handler: true means the response is finished, false means carry on as usual,
 * which includes a call that was only delayed. Delays and silences block the thread that calls
 * apply().
 */
#include "webfaults.h"

#include <httplib.h>

#include "Sdk/utils/jsonutil.h"
#include "webreply.h"

namespace orvane {
namespace localserver {

namespace {

// A silenced call is let go after this long even if nobody clears the rule.
constexpr std::chrono::milliseconds kSilenceHoldLimit(60000);
// The longest delay a rule may ask for.
constexpr int kMaxDelayMs = 120000;
// The web API's envelope, and what a rule may give for the calls answering in fields of their own.
constexpr const char* kWebEnvelopeMembers[] = {"status", "code", "error", "data"};
// A "status" rule stores members from this wider list, and apply() settles which of them reach the
// body. A "msg" set for a web API call is therefore stored but not sent.
constexpr const char* kRuleMembers[] = {"status", "code", "error", "data", "msg", "errorcode", "errormsg", "fileId"};
constexpr const char* kBadGatewayBody = "<html><body><h1>502 Bad Gateway</h1></body></html>";

}  // namespace

WebFaults::WebFaults(FaultPlan& plan, ServerLog& log) : plan_(plan), log_(log) {}

bool WebFaults::apply(const std::string& call, const std::string& account, httplib::Response& response,
                      const Shape* shape) {
    const FaultPlan::Decision decision = plan_.decideWeb(call, account);
    if (!decision.faulted) return false;
    const CallFault& fault = decision.fault;
    switch (fault.kind) {
        case CallFault::Kind::Delay:
            log_.line("fault: web " + call + " delayed " + std::to_string(fault.delayMs) + " ms");
            plan_.pause(std::chrono::milliseconds(fault.delayMs));
            return false;
        case CallFault::Kind::Refuse:
            log_.line("fault: web " + call + " refused");
            // The provider fails before writing, so the connection closes without a body.
            response.status = 200;
            // The length of 1 promises a byte that never comes, so the client sees a broken
            // transfer and not a complete, empty 200 reply.
            response.set_content_provider(1, "application/json",
                                          [](size_t, size_t, httplib::DataSink&) { return false; });
            return true;
        case CallFault::Kind::NotJson:
            log_.line("fault: web " + call + " answered with a body that is not JSON");
            response.status = fault.httpStatus;
            response.set_content(kBadGatewayBody, "text/html");
            return true;
        case CallFault::Kind::Envelope: {
            Json::Value body;
            if (shape) {
                body = shape->failure;
                // Only members that the shape lists and the rule gives are written over the
                // failure body. If the shape lists "errorcode" and "errormsg" and the rule gives
                // "errorcode" 5 and "data", then "errorcode" becomes 5, "errormsg" stays and
                // "data" is dropped.
                for (const std::string& member : shape->members)
                    if (fault.envelope.isMember(member)) body[member] = fault.envelope[member];
            } else {
                // Starting from a whole failure lets a rule give just one member: "code" 10003
                // alone goes out as status 1, code 10003, this error text and null data.
                body = WebReply::failure(kWebServerError, "fault set by the admin API").envelope();
                for (const char* member : kWebEnvelopeMembers)
                    if (fault.envelope.isMember(member)) body[member] = fault.envelope[member];
            }
            log_.line("fault: web " + call + " answered " + ServerLog::redact(zuva::json::write(body)));
            response.status = fault.httpStatus;
            response.set_content(zuva::json::write(body), "application/json");
            return true;
        }
        default:
            log_.line("fault: web " + call + " held without answer");
            // The rule's id ties the wait to this one rule, so clearing another rule does not end
            // it.
            plan_.holdWhileActive(decision.ruleId, kSilenceHoldLimit);
            // Whoever waited has given up long ago; what goes out now is no reply the client can use.
            response.status = 503;
            response.set_content("", "text/plain");
            return true;
    }
}

bool WebFaults::configure(const Json::Value& request, Json::Value& answer, std::string& error) {
    const std::string call = zuva::json::getString(request, "call");
    const std::string mode = zuva::json::getString(request, "mode");
    // Filled in before the checks, so after a false return it still reads errorcode 0. Callers
    // must go by the return value.
    answer = Json::Value(Json::objectValue);
    answer["errorcode"] = 0;
    if (mode == "clear") {
        // An empty "call" clears the rules of all web calls. The test of fault.web leaves the
        // plan's other rules alone.
        answer["rules"] =
            plan_.clearWhere([&](const CallFault& fault) { return fault.web && (call.empty() || fault.path == call); });
        return true;
    }
    CallFault fault;
    fault.web = true;
    fault.path = call;
    fault.target.userId = zuva::json::getString(request, "user_id");
    fault.target.all = fault.target.userId.empty();
    fault.count = zuva::json::getInt(request, "count");
    fault.httpStatus = zuva::json::getInt(request, "http_status", 200);
    if (fault.count < 0) {
        error = "count must not be negative";
        return false;
    }
    // Checked in every mode but "clear", though only "notjson" and "status" use the value: refuse
    // sets 200 and silence 503.
    if (fault.httpStatus < 200 || fault.httpStatus > 599) {
        error = "http_status must be 200 to 599";
        return false;
    }
    if (mode == "refuse") {
        fault.kind = CallFault::Kind::Refuse;
    } else if (mode == "delay") {
        fault.kind = CallFault::Kind::Delay;
        fault.delayMs = zuva::json::getInt(request, "delay_ms");
        if (fault.delayMs <= 0 || fault.delayMs > kMaxDelayMs) {
            error = "delay_ms must be 1 to " + std::to_string(kMaxDelayMs);
            return false;
        }
    } else if (mode == "notjson") {
        fault.kind = CallFault::Kind::NotJson;
    } else if (mode == "status") {
        fault.kind = CallFault::Kind::Envelope;
        fault.envelope = Json::Value(Json::objectValue);
        for (const char* member : kRuleMembers) {
            // Values are copied as they come, without a type check, so a rule can also send a
            // "code" that is a string.
            if (request.isMember(member)) fault.envelope[member] = request[member];
        }
    } else if (mode == "silence") {
        fault.kind = CallFault::Kind::NoReply;
    } else {
        error = "mode must be refuse, delay, notjson, status, silence or clear";
        return false;
    }
    answer["rule"] = Json::UInt64(plan_.add(fault));
    return true;
}

}  // namespace localserver
}  // namespace orvane
