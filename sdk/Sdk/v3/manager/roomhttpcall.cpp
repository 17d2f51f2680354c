/*
 * Gathers the steps room managers share around an HTTP call: reading the session, posting to the
 * selected server and recording a failure. A caller posts first, then picks recordNoReply or
 * recordRefusal by how the call failed; both end in recordFailure.
 */
#include "Sdk/v3/manager/roomhttpcall.h"

#include "Sdk/utils/url.h"
#include "Sdk/utils/zuvahttpmsg.h"
#include "Sdk/utils/zuvalog.h"
#include "Sdk/v3/manager/connectmanagerlistener.h"
#include "Sdk/v3/manager/secret/netmanager.h"
#include "Sdk/v3/manager/zuvasdkmanager.h"

namespace zuva {

Session RoomHttpCall::session() {
    ConnectManagerListener* connect = ZuvaSDKManager::connectManager;
    return connect ? connect->getSession() : Session();
}

HttpRs RoomHttpCall::post(const std::string& path, const std::string& body, std::chrono::milliseconds timeout) {
    return Httper::getInstance()->postJSON(Url::getInstance()->sdkBaseUrl() + path, body, timeout);
}

void RoomHttpCall::recordFailure(uint32_t code, const std::string& body, const HttpRs& result,
                                 bool withTransferError) {
    ZuvaHttpMsg msg;
    msg.request_args = body;
    msg.request_type = "POST";
    msg.request_url = result.url;
    msg.reply_args = result.replyBody;
    msg.http_code = static_cast<int32_t>(result.httpCode);
    // Left unset for a refusal, where the transfer itself worked and the reply holds the reason.
    if (withTransferError) msg.http_error = result.getErrorInfo();
    ZuvaLog::getInstance()->logError(code, msg.toJson());
}

std::string RoomHttpCall::failureText(const HttpRs& result, const std::string& url) {
    // The parts are joined without separators: reply "busy" with status 503 gives
    // "busycode:503url:" and then the URL. An empty reply leaves "code:" at the start.
    return result.replyBody + "code:" + std::to_string(result.httpCode) + "url:" + url;
}

void RoomHttpCall::recordNoReply(uint32_t code, const std::string& body, const HttpRs& result) {
    // Changing the server first does not falsify the record, which takes its URL from result and
    // so still names the server that failed.
    NetManager::getInstance()->changeHttpIp();
    recordFailure(code, body, result, true);
}

void RoomHttpCall::recordRefusal(uint32_t code, const std::string& body, const HttpRs& result,
                                 const std::string& token) {
    // The token comes from the caller and is not read from the current session, which may have
    // changed since the request was made.
    if (ConnectManagerListener* connect = ZuvaSDKManager::connectManager) connect->checkHttp(result.replyBody, token);
    recordFailure(code, body, result, false);
}

}  // namespace zuva
