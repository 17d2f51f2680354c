#include "Sdk/v3/manager/roomhttpcall.h"

#include "Sdk/utils/url.h"
#include "Sdk/utils/zuvahttpmsg.h"
#include "Sdk/utils/zuvalog.h"
#include "Sdk/v3/manager/connectmanagerlistener.h"
#include "Sdk/v3/manager/zuvasdkmanager.h"

namespace zuva {

Session RoomHttpCall::session() {
    ConnectManagerListener* connect = ZuvaSDKManager::connectManager;
    return connect ? connect->getSession() : Session();
}

HttpRs RoomHttpCall::post(const std::string& path, const std::string& body) {
    return Httper::getInstance()->postJSON(Url::getInstance()->sdkBaseUrl() + path, body, kTimeoutSeconds);
}

void RoomHttpCall::recordFailure(uint32_t code, const std::string& body, const HttpRs& result,
                                 bool withTransferError) {
    ZuvaHttpMsg msg;
    msg.request_args = body;
    msg.request_type = "POST";
    msg.request_url = result.url;
    msg.reply_args = result.replyBody;
    msg.http_code = static_cast<int32_t>(result.httpCode);
    if (withTransferError) msg.http_error = result.getErrorInfo();
    ZuvaLog::getInstance()->logError(code, msg.toJson());
}

}  // namespace zuva
