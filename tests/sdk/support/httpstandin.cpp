/*
 * Answers each POST to the local server from replies the test has set, and keeps what arrived for
 * the test to inspect. Requests come in through answer() on the server's threads while the test
 * sets replies and reads the records, so one mutex guards all they share. Uploads have their own
 * list and a single reply; other paths share a list and may each have a handler. The readers
 * return copies, and the waiting methods repeat those reads.
 */
#include "httpstandin.h"

#include "Sdk/utils/jsonutil.h"

namespace zvtest {

Json::Value parseJson(const std::string& text) {
    Json::Value value;
    // The outcome of the parse is not passed on, so code that needs a certain shape tests for it,
    // as uploadedRecords() does.
    zuva::json::parse(text, value);
    return value;
}

HttpStandIn::HttpStandIn() {
    // The group leaves out the leading slash: a POST to "/room/user/add.do" is recorded and looked
    // up as "room/user/add.do".
    server.routes().Post(R"(/(.*))", [this](const httplib::Request& request, httplib::Response& response) {
        answer(request, response);
    });
    server.start();
}

HttpStandIn::~HttpStandIn() { stop(); }

void HttpStandIn::stop() { server.stop(); }

std::string HttpStandIn::pushUrl(const std::string& scheme) const {
    return server.url(scheme, std::string("/") + kPushPath);
}

void HttpStandIn::answer(const httplib::Request& request, httplib::Response& response) {
    Call call;
    call.path = request.matches[1];
    call.raw = request.body;
    call.body = parseJson(request.body);
    call.host = request.get_header_value("Host");
    call.at = Clock::now();
    Handler handler;
    Reply reply;
    milliseconds wait;
    {
        // The reply settings are copied out under the lock, so a later change to them does not
        // touch a request already past this block.
        std::lock_guard<std::mutex> lock(mutex);
        wait = delay;
        if (call.path == kPushPath) {
            uploadBodies.push_back(request.body);
            reply = uploadReply;
        } else {
            calls.push_back(call);
            const auto found = handlers.find(call.path);
            if (found != handlers.end()) handler = found->second;
        }
    }
    // Runs without the lock, which is not recursive, so a handler may call on() or callsTo()
    // itself. Its own call is already recorded: on the first request to a path, countOf() gives 1
    // inside the handler. With no handler, the default Reply stands.
    if (handler) reply = handler(call);
    std::this_thread::sleep_for(wait);
    response.status = reply.status;
    response.set_content(reply.body, "application/json");
    // No connection is kept open for a next request: the server's stop would wait up to its
    // keep-alive time (5 s) for each one the library's HTTP client still holds.
    response.set_header("Connection", "close");
}

void HttpStandIn::on(const std::string& path, Handler handler) {
    std::lock_guard<std::mutex> lock(mutex);
    handlers[path] = std::move(handler);
}

void HttpStandIn::reply(const std::string& path, const std::string& body, int status) {
    on(path, [body, status](const Call&) { return Reply{status, body}; });
}

void HttpStandIn::replyToUploads(int status, const std::string& body) {
    std::lock_guard<std::mutex> lock(mutex);
    uploadReply = Reply{status, body};
}

void HttpStandIn::delayReplies(milliseconds replyDelay) {
    std::lock_guard<std::mutex> lock(mutex);
    delay = replyDelay;
}

std::vector<HttpStandIn::Call> HttpStandIn::callsTo(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<Call> found;
    for (const Call& call : calls) {
        if (call.path == path) found.push_back(call);
    }
    return found;
}

size_t HttpStandIn::callCount() const {
    std::lock_guard<std::mutex> lock(mutex);
    return calls.size();
}

bool HttpStandIn::waitCalls(const std::string& path, size_t n, milliseconds limit) const {
    // The mutex must not be held here, as countOf() takes it on each check and answer() needs it
    // to record calls.
    return waitFor([&] { return countOf(path) >= n; }, limit);
}

std::vector<std::string> HttpStandIn::uploads() const {
    std::lock_guard<std::mutex> lock(mutex);
    return uploadBodies;
}

std::string HttpStandIn::allUploads() const {
    std::string all;
    for (const std::string& body : uploads()) all += body;
    return all;
}

std::vector<Json::Value> HttpStandIn::uploadedRecords() const {
    std::vector<Json::Value> all;
    for (const std::string& body : uploads()) {
        const Json::Value records = parseJson(body);
        // The body [{"type":1},{"type":2}] adds two records, while a body that is a single object
        // adds none.
        if (!records.isArray()) continue;
        for (const Json::Value& record : records) all.push_back(record);
    }
    return all;
}

std::vector<Json::Value> HttpStandIn::events(uint32_t code) const {
    std::vector<Json::Value> found;
    for (const Json::Value& record : uploadedRecords()) {
        // The object test comes first because JsonCpp allows lookup by name only on objects or
        // null. A missing "type" reads as null and fails isIntegral().
        if (record.isObject() && record["type"].isIntegral() && record["type"].asUInt() == code) {
            found.push_back(record);
        }
    }
    return found;
}

bool HttpStandIn::waitEvents(uint32_t code, size_t n, milliseconds limit) const {
    return waitFor([&] { return events(code).size() >= n; }, limit);
}

}  // namespace zvtest
