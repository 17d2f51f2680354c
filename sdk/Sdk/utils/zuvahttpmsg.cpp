/*
 * Turns the recorded facts of one HTTP request into a line of JSON text, leaving out the error
 * text when there is none.
 */
#include "Sdk/utils/zuvahttpmsg.h"

#include "Sdk/utils/jsonutil.h"

namespace zuva {

std::string ZuvaHttpMsg::toJson() const {
    Json::Value root(Json::objectValue);
    root["request_args"] = request_args;
    root["request_type"] = request_type;
    root["request_url"] = request_url;
    root["reply_args"] = reply_args;
    root["http_code"] = http_code;
    if (!http_error.empty()) {
        root["http_error"] = http_error;
    }
    return json::write(root) + "\n";
}

}  // namespace zuva
