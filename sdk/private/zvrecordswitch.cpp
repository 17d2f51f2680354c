/*
 * Turns a start or stop order for a recording into a JSON POST that runs off the caller's thread.
 * request() builds the body and starts a thread for send(), which posts once; when that fails, it
 * records the event and hands the body to a second thread running retry(). The address strings are
 * shared with the setters under one mutex, and the address getters return copies, so no lock is
 * held during a network call. Both kinds of thread use the object itself, so they have to be
 * joined before it goes away.
 */
#include "private/zvrecordswitch.h"

#include <json/json.h>

#include "Sdk/utils/httper.h"
#include "Sdk/utils/jsonutil.h"
#include "Sdk/utils/tool.h"
#include "Sdk/utils/zuvahttpmsg.h"
#include "Sdk/utils/zuvalog.h"
#include "private/zvmedialog.h"

namespace zuva {

namespace {

// A transfer that worked is not enough: the service must have said something with a 2xx status.
bool answered(const HttpRs& result) {
    return result.success && result.httpCode >= 200 && result.httpCode < 300 && !result.replyBody.empty();
}

// Returns string literals, which live for the whole program, so the thread lambdas can hold the
// bare pointer. Any value other than kStartRecording gets the stop name.
const char* nameOf(int types) { return types == ZvRecordSwitch::kStartRecording ? "startRecorde" : "stopRecorde"; }

}  // namespace

ZvRecordSwitch::ZvRecordSwitch(const ZvMediaAddresses& settings) : ZvRecordSwitch(settings, Timings()) {}

ZvRecordSwitch::ZvRecordSwitch(const ZvMediaAddresses& settings, const Timings& timings)
    : settings(settings), timings(timings) {}

// Joins the threads while every member still exists, since their lambdas hold `this`.
ZvRecordSwitch::~ZvRecordSwitch() { stop(); }

void ZvRecordSwitch::stop() { threads.stop(); }

void ZvRecordSwitch::setCustomAddress(const std::string& address) {
    std::lock_guard<std::mutex> lock(mutex);
    custom = address;
}

std::string ZvRecordSwitch::customAddress() const {
    std::lock_guard<std::mutex> lock(mutex);
    return custom;
}

void ZvRecordSwitch::setAddressesForTest(const std::string& first, const std::string& fallback) {
    std::lock_guard<std::mutex> lock(mutex);
    defaultAddress = first;
    fallbackAddress = fallback;
}

bool ZvRecordSwitch::bodyFor(const std::string& mediaId, int types, std::string& body) {
    const std::vector<std::string> parts = Tool::split(mediaId, "_");
    // "12_34" gives aid "12" and vid "34", both sent as text, while types goes as a number.
    if (parts.size() != 2) return false;
    Json::Value request(Json::objectValue);
    request["aid"] = parts[0];
    request["vid"] = parts[1];
    request["types"] = types;
    body = json::write(request);
    return true;
}

void ZvRecordSwitch::request(const std::string& mediaId, int types) {
    std::string body;
    if (!bodyFor(mediaId, types, body)) return;
    const char* what = nameOf(types);
    try {
        // The body is captured by copy because this call returns before the thread is done with
        // it.
        if (!threads.start([this, body, what] { send(body, what); }))
            ZV_MEDIA_LOG(std::string(what) + " not sent: the recording switch has stopped");
    } catch (const std::system_error& error) {
        ZV_MEDIA_LOG(std::string(what) + " not sent: " + error.what());
    }
}

std::string ZvRecordSwitch::firstAddress() const {
    std::lock_guard<std::mutex> lock(mutex);
    if (!custom.empty()) return custom;
    // Only the default address is rewritten to http; a custom address is used exactly as it was
    // set.
    if (!settings.usesHttps() && isHttps(defaultAddress)) {
        ZV_MEDIA_LOG("warning: recording request uses plain http: https switched off");
        return plainHttpForm(defaultAddress);
    }
    return defaultAddress;
}

std::string ZvRecordSwitch::retryAddress() const {
    std::lock_guard<std::mutex> lock(mutex);
    if (!custom.empty()) return custom;
    if (settings.allowsPlainHttp()) return fallbackAddress;
    return defaultAddress;
}

void ZvRecordSwitch::send(const std::string& body, const char* what) {
    const std::string address = firstAddress();
    const HttpRs result = Httper::getInstance()->postJSON(address, body, timings.timeoutSeconds);
    if (!answered(result)) {
        ZuvaHttpMsg report;
        report.request_args = body;
        report.request_type = "POST";
        report.request_url = result.url.empty() ? address : result.url;
        report.reply_args = result.replyBody;
        report.http_code = static_cast<int32_t>(result.httpCode);
        ZuvaLog::getInstance()->logError(kFailedEvent, report.toJson());
        // Read here for the warning only: retry() asks again on each attempt, so a newly set
        // custom address takes effect in the middle of the retries.
        const std::string fallback = retryAddress();
        if (isHttps(address) && !isHttps(fallback)) {
            ZV_MEDIA_LOG("warning: recording retries use plain http: " + fallback);
        }
        try {
            if (!threads.start([this, body] { retry(body); })) ZV_MEDIA_LOG(std::string(what) + " retries not started");
        } catch (const std::system_error& error) {
            ZV_MEDIA_LOG(std::string(what) + " retries not started: " + error.what());
        }
    }
    // Reached after success and failure alike, without waiting for the retries.
    ZV_MEDIA_LOG(result.getErrorInfo() + what + body);
}

void ZvRecordSwitch::retry(const std::string& body) {
    for (int attempt = 0; attempt < timings.retries; ++attempt) {
        if (answered(Httper::getInstance()->postJSON(retryAddress(), body, timings.timeoutSeconds))) return;
        // The first retry goes out at once and no wait follows the last, so ten retries have nine
        // waits, 18 s in all at the default delay. A false from sleepFor ends the retries early.
        if (attempt + 1 < timings.retries && !threads.sleepFor(timings.retryDelay)) return;
    }
}

}  // namespace zuva
