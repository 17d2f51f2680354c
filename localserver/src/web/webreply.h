#pragma once

#include <json/json.h>

#include <string>

namespace orvane {
namespace localserver {

// Failure codes of the web services ("code" of the envelope). 13001 is never used: the client
// counts it as success.
enum WebCode {
    kWebOk = 0,
    kWebBadRequest = 10001,     // a missing or malformed parameter
    kWebBadSignature = 10002,   // "encode" missing or wrong
    kWebNoSession = 10003,      // unknown or expired "user_session", or a "user_type" that does not match it
    kWebForbidden = 10004,      // the caller's role may not call this
    kWebUnknownCall = 10005,    // no such act/method
    kWebWrongPassword = 10006,  // sign-on: unknown account or wrong password
    kWebBadToken = 10007,       // sign-on: unknown, used or expired token
    kWebNotFound = 10008,       // the thing named does not exist or is not the caller's
    kWebStale = 10009,          // "timestamp" too far from the server's clock
    kWebServerError = 10010,    // the store failed
};

// One answer in the envelope {"status","data","error","code"}: status 0 with the call's data,
// or status 1 with an error text and a code.
struct WebReply {
    int status = 0;
    Json::Value data;
    std::string error;
    int code = kWebOk;

    static WebReply success(const Json::Value& data = Json::Value(Json::objectValue));
    static WebReply failure(int code, const std::string& error);
    bool ok() const { return status == 0; }
    Json::Value envelope() const;
};

}  // namespace localserver
}  // namespace orvane
