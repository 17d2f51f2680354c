#include "Sdk/v3/manager/roomhttpcall.h"

#include <mutex>
#include <utility>

#include "Sdk/utils/redact.h"
#include "Sdk/utils/url.h"
#include "Sdk/utils/zuvahttpmsg.h"
#include "Sdk/utils/zuvalog.h"
#include "Sdk/v3/manager/connectmanagerlistener.h"
#include "Sdk/v3/manager/zuvasdkmanager.h"

namespace zuva {

namespace {

std::mutex sinkMutex;
RoomHttpCall::EventSink& testSink() {
    static RoomHttpCall::EventSink sink;
    return sink;
}

}  // namespace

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
    recordError(code, msg.toJson());
}

void RoomHttpCall::recordError(uint32_t code, const std::string& text) {
    const std::string masked = redactSecrets(text);
    EventSink sink;
    {
        std::lock_guard<std::mutex> lock(sinkMutex);
        sink = testSink();
    }
    if (sink) {
        sink(code, masked);
    } else {
        ZuvaLog::getInstance()->logError(code, masked);
    }
}

void RoomHttpCall::setEventSinkForTest(EventSink sink) {
    std::lock_guard<std::mutex> lock(sinkMutex);
    testSink() = std::move(sink);
}

}  // namespace zuva
