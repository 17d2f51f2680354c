#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "Sdk/utils/httper.h"
#include "Sdk/v3/entity/session.h"

namespace zuva {

// What every room manager does around its HTTP calls to the selected signalling server: the
// session it speaks for, the POST itself and the error event of a failed call.
class RoomHttpCall {
public:
    // Time-out of a room call; each manager takes it from its Timings.
    static constexpr std::chrono::milliseconds kTimeout{5000};
    static_assert(kTimeout.count() == 5000, "room calls time out after 5 s");

    // The connect manager's current session; empty without a session or a connect manager.
    static Session session();

    // POSTs the JSON body to Url::sdkBaseUrl() followed by path, ended after `timeout`.
    static HttpRs post(const std::string& path, const std::string& body, std::chrono::milliseconds timeout);

    // Records error event `code` describing a failed call: request, reply, HTTP status and, when
    // withTransferError, the transfer's error text (the event log masks the secrets).
    static void recordFailure(uint32_t code, const std::string& body, const HttpRs& result,
                              bool withTransferError);

    // "<reply>code:<HTTP status>url:<url>": what a caller hears of a call that failed.
    static std::string failureText(const HttpRs& result, const std::string& url);

    // A call that got no usable reply: the next call goes to the next server, and the failure is
    // recorded with the transfer's error text.
    static void recordNoReply(uint32_t code, const std::string& body, const HttpRs& result);

    // A call the server refused: the connect manager sees the reply (it renews a session the
    // server no longer knows), and the failure is recorded.
    static void recordRefusal(uint32_t code, const std::string& body, const HttpRs& result, const std::string& token);
};

}  // namespace zuva
