/*
 * Builds web replies: success() or failure() fills in a WebReply, which envelope() then turns into
 * JSON.
 */
#include "webreply.h"

namespace orvane {
namespace localserver {

WebReply WebReply::success(const Json::Value& data) {
    WebReply reply;
    reply.data = data;
    return reply;
}

WebReply WebReply::failure(int code, const std::string& error) {
    WebReply reply;
    reply.status = 1;
    reply.code = code;
    reply.error = error;
    return reply;
}

Json::Value WebReply::envelope() const {
    // All four members are always written, so a failure carries a null "data".
    Json::Value body(Json::objectValue);
    body["status"] = status;
    body["data"] = data;
    body["error"] = error;
    body["code"] = code;
    return body;
}

}  // namespace localserver
}  // namespace orvane
