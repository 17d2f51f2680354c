#pragma once

#include <json/json.h>

#include <string>

#include "faultplan.h"
#include "serverlog.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace orvane {
namespace localserver {

// What every service's HTTP handlers share: JSON answers, the request log line, the generic call
// faults of the admin API, literal route patterns.
namespace http {

void replyJson(httplib::Response& response, const Json::Value& body, int status = 200);
// "http METHOD /path from ADDRESS WHO: OUTCOME" unless the log is quiet.
void logRequest(ServerLog& log, const httplib::Request& request, const std::string& who, const std::string& outcome);
// Carries out a call fault decided for this request: answers {"errorcode": N[, "errordata"]}, or
// holds the call without an answer until its rule is cleared (then an empty 503 goes out).
// `caller` names who made the call in the log line.
void answerCallFault(FaultPlan& faults, ServerLog& log, const FaultPlan::Decision& decision, const std::string& path,
                     const std::string& caller, httplib::Response& response);
// Route patterns are regular expressions; this one matches `path` literally.
std::string literalPattern(const std::string& path);
// A request path as the fault plans name calls: without its leading slash.
std::string withoutLeadingSlash(const std::string& path);

}  // namespace http
}  // namespace localserver
}  // namespace orvane
