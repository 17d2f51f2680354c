#include "httpcalls.h"

#include <httplib.h>

#include "Sdk/utils/jsonutil.h"

namespace orvane {
namespace localserver {
namespace http {

namespace {

// A call held by a no-reply fault is let go after this long even if nobody clears the rule.
constexpr std::chrono::milliseconds kNoReplyHoldLimit(60000);
constexpr const char* kJsonType = "application/json";

}  // namespace

void replyJson(httplib::Response& response, const Json::Value& body, int status) {
    response.status = status;
    response.set_content(zuva::json::write(body), kJsonType);
}

void logRequest(ServerLog& log, const httplib::Request& request, const std::string& who, const std::string& outcome) {
    if (log.quiet()) return;
    log.line("http " + request.method + " " + request.path + " from " + request.remote_addr + " " + who + ": " +
             outcome);
}

void answerCallFault(FaultPlan& faults, ServerLog& log, const FaultPlan::Decision& decision, const std::string& path,
                     const std::string& caller, httplib::Response& response) {
    if (decision.fault.kind == CallFault::Kind::ErrorCode) {
        Json::Value body(Json::objectValue);
        body["errorcode"] = decision.fault.errorcode;
        if (!decision.fault.errordata.isNull()) body["errordata"] = decision.fault.errordata;
        replyJson(response, body);
        log.line("fault: " + path + " of " + caller + " answered with errorcode " +
                 std::to_string(decision.fault.errorcode));
        return;
    }
    log.line("fault: " + path + " of " + caller + " held without answer");
    faults.holdWhileActive(decision.ruleId, kNoReplyHoldLimit);
    // Whoever waited has given up long ago; what goes out now is no reply the client can use.
    response.status = 503;
    response.set_content("", "text/plain");
}

std::string literalPattern(const std::string& path) {
    static const std::string special = "\\^$.|?*+()[]{}";
    std::string pattern;
    for (char c : path) {
        if (special.find(c) != std::string::npos) pattern.push_back('\\');
        pattern.push_back(c);
    }
    return pattern;
}

std::string withoutLeadingSlash(const std::string& path) {
    return !path.empty() && path[0] == '/' ? path.substr(1) : path;
}

}  // namespace http
}  // namespace localserver
}  // namespace orvane
