/*
 * Routes the HTTP requests of the local signalling server and answers them in JSON. Calls made by
 * a session go through handleSessionCall(): parse the body, identify the caller, ask the fault
 * plan, run the call in the signal service, then answer and log. Select and probe requests have no
 * session and consult just the fault plan before answering. The admin handlers set up faults, act
 * on live links and sessions, or change the select answer. The mutex guards the host, ports,
 * select settings and select paths, which handlers and setters share.
 */
#include "httpapi.h"

#include <httplib.h>

#include "Sdk/utils/jsonutil.h"
#include "httpcalls.h"

namespace orvane {
namespace localserver {

namespace {

// The code travels in the body and does not set the HTTP status: refuse() sends this with 400,
// while the admin answer "no matching session" goes out with 200.
Json::Value errorReply(int code, const std::string& message) {
    Json::Value body(Json::objectValue);
    body["errorcode"] = code;
    body["errormsg"] = message;
    return body;
}

std::string describe(const SessionIdentity& identity) {
    return identity.known ? "session " + identity.sessionId : std::string("no session");
}

// The longest a late answer may be held.
constexpr int kMaxLateMs = 120000;

}  // namespace

// The three references are kept and the handlers registered by install() capture this object, so
// the service, plan, log and this object must outlive the serving of requests.
HttpApi::HttpApi(SignalService& service, FaultPlan& faults, ServerLog& log)
    : service_(service), faults_(faults), log_(log) {
    selectPaths_.push_back(kDefaultSelectPath);
    selectPaths_.push_back(kClientSelectPath);
}

void HttpApi::setHost(const std::string& host) {
    std::lock_guard<std::mutex> lock(mutex_);
    host_ = host;
}

// The ports change under one lock, so a select answer cannot mix old and new ones.
void HttpApi::setPorts(int httpPort, int tcpPort, int udpPort) {
    std::lock_guard<std::mutex> lock(mutex_);
    httpPort_ = httpPort;
    tcpPort_ = tcpPort;
    udpPort_ = udpPort;
}

void HttpApi::setSelect(const SelectSettings& settings) {
    std::lock_guard<std::mutex> lock(mutex_);
    select_ = settings;
}

void HttpApi::addSelectPath(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The slash test covers an empty path as well, which becomes "/"; "a/select.do" is stored as
    // "/a/select.do". A path added after install() is stored but gets no route, because install()
    // works from a copy of the list.
    selectPaths_.push_back(path.empty() || path[0] != '/' ? "/" + path : path);
}

void HttpApi::install(httplib::Server& server) {
    std::vector<std::string> selectPaths;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        selectPaths = selectPaths_;
    }
    for (const std::string& path : selectPaths) {
        // The library reads a route as a pattern, in which the dot of "select.do" would match any
        // character, so the path goes through literalPattern() first. The admin paths have no
        // special characters and are registered as they are.
        const std::string pattern = http::literalPattern(path);
        server.Get(pattern, [this](const httplib::Request& q, httplib::Response& r) { handleSelect(q, r); });
        server.Post(pattern, [this](const httplib::Request& q, httplib::Response& r) { handleSelect(q, r); });
    }
    server.Get(http::literalPattern(kProbePath),
               [this](const httplib::Request& q, httplib::Response& r) { handleProbe(q, r); });
    server.Post(http::literalPattern(kSubscribePath),
                [this](const httplib::Request& q, httplib::Response& r) { handleSubscribe(q, r); });
    // These paths come without a leading slash, which is added for the route alone; the handler
    // passes on the bare form. It captures the path by value because it outlives the loop
    // variable.
    for (const std::string& path : SignalService::roomCallPaths()) {
        server.Post(http::literalPattern("/" + path),
                    [this, path](const httplib::Request& q, httplib::Response& r) { handleRoomCall(path, q, r); });
    }
    server.Post(kAdminFaultPath, [this](const httplib::Request& q, httplib::Response& r) { handleAdminFault(q, r); });
    server.Get(kAdminSessionsPath,
               [this](const httplib::Request& q, httplib::Response& r) { handleAdminSessions(q, r); });
    server.Post(kAdminSelectPath, [this](const httplib::Request& q, httplib::Response& r) { handleAdminSelect(q, r); });
    // The library calls this for replies with an error status, so a request for an unknown path
    // leaves a log line too. The reply itself is not changed.
    server.set_error_handler([this](const httplib::Request& q, httplib::Response& r) {
        logRequest(q, "no session", "HTTP " + std::to_string(r.status));
    });
}

// ---- signalling endpoints -------------------------------------------------------------------------

void HttpApi::handleSelect(const httplib::Request& request, httplib::Response& response) {
    if (applySessionlessFault(request, response)) return;
    Json::Value body(Json::objectValue);
    {
        // The lock spans the building of the whole body, so host, ports and settings belong to one
        // moment. It is released before the reply is written and logged.
        std::lock_guard<std::mutex> lock(mutex_);
        if (select_.errorcode != 0) {
            body["errorcode"] = select_.errorcode;
        } else {
            body["errorcode"] = 0;
            body["client_ip"] = request.remote_addr;
            body["http_port"] = httpPort_;
            body["socket_port"] = tcpPort_;
            body["udp_socket_port"] = select_.advertiseUdp ? udpPort_ : 0;
            Json::Value servers(Json::arrayValue);
            // With noServers the list stays empty, as a selection service with nothing to offer answers.
            if (select_.servers.empty() && !select_.noServers) {
                servers.append(host_);
            } else {
                for (const std::string& server : select_.servers) servers.append(server);
            }
            body["server"] = servers;
        }
    }
    reply(response, body);
    logRequest(request, "no session", "errorcode " + std::to_string(zuva::json::getInt(body, "errorcode")));
}

void HttpApi::handleProbe(const httplib::Request& request, httplib::Response& response) {
    if (applySessionlessFault(request, response)) return;
    Json::Value body(Json::objectValue);
    body["errorcode"] = 0;
    reply(response, body);
    logRequest(request, "no session", "errorcode 0");
}

// The caller is identified by its session_id here and by its session_token in handleRoomCall(). In
// both, the identity serves the fault rules and the log, while the service gets the whole body and
// judges it itself.
void HttpApi::handleSubscribe(const httplib::Request& request, httplib::Response& response) {
    handleSessionCall(
        http::withoutLeadingSlash(request.path), request, response,
        [this](const Json::Value& body) {
            return service_.identifySessionId(zuva::json::getString(body, "session_id"));
        },
        [this](const Json::Value& body) { return service_.subscribe(body); });
}

// The call may capture the path by reference because handleSessionCall() runs it before returning.
void HttpApi::handleRoomCall(const std::string& path, const httplib::Request& request, httplib::Response& response) {
    handleSessionCall(
        path, request, response,
        [this](const Json::Value& body) {
            return service_.identifyToken(zuva::json::getString(body, "session_token"));
        },
        [this, &path](const Json::Value& body) { return service_.roomCall(path, body); });
}

void HttpApi::handleSessionCall(const std::string& path, const httplib::Request& request, httplib::Response& response,
                                const std::function<SessionIdentity(const Json::Value&)>& identify,
                                const std::function<Json::Value(const Json::Value&)>& call) {
    Json::Value body;
    if (!readObject(request, response, "no session", true, body)) return;
    // The caller is identified before the call runs, so the fault rules can be asked first and the
    // log line names the session as it was when the request came.
    const SessionIdentity identity = identify(body);
    const FaultPlan::Decision decision = faults_.decide(path, identity.sessionId, identity.userId);
    const bool late = decision.faulted && decision.fault.kind == CallFault::Kind::Delay;
    // Faults other than a delay end the request here, before the call, so the service's state
    // stays as it was. A delayed request goes on and takes effect.
    if (decision.faulted && !late) {
        http::answerCallFault(faults_, log_, decision, path, describe(identity), response);
        logRequest(request, describe(identity), "fault");
        return;
    }
    const Json::Value result = call(body);
    if (late) {
        // The call has taken effect, its pushes are on their way; only the answer waits.
        log_.line("fault: " + path + " of " + describe(identity) + " answered " +
                  std::to_string(decision.fault.delayMs) + " ms late");
        // The handler's thread waits here without holding mutex_, so select requests and setters
        // on other threads are not held up.
        faults_.pause(std::chrono::milliseconds(decision.fault.delayMs));
    }
    reply(response, result);
    // An answer can be a bare array, which has no errorcode member, so its length is logged
    // instead: two elements give "media ids 2".
    const std::string outcome = result.isArray()
                                    ? "media ids " + std::to_string(result.size())
                                    : "errorcode " + std::to_string(zuva::json::getInt(result, "errorcode"));
    logRequest(request, describe(identity), outcome);
}

bool HttpApi::applySessionlessFault(const httplib::Request& request, httplib::Response& response) {
    // The leading slash is removed because fault rules hold their paths without it.
    if (!applyCallFault(http::withoutLeadingSlash(request.path), SessionIdentity(), response)) return false;
    logRequest(request, "no session", "fault");
    return true;
}

bool HttpApi::applyCallFault(const std::string& path, const SessionIdentity& identity, httplib::Response& response) {
    // handleSessionCall() asks the plan itself instead of using this method, because it must tell
    // a delay from the other faults before it answers.
    const FaultPlan::Decision decision = faults_.decide(path, identity.sessionId, identity.userId);
    if (!decision.faulted) return false;
    http::answerCallFault(faults_, log_, decision, path, describe(identity), response);
    return true;
}

// ---- admin --------------------------------------------------------------------------------------

void HttpApi::handleAdminFault(const httplib::Request& request, httplib::Response& response) {
    Json::Value body;
    if (!readObject(request, response, "admin", false, body)) return;
    SessionSelector target;
    target.sessionId = zuva::json::getString(body, "session_id");
    target.userId = zuva::json::getString(body, "user_id");
    target.all = zuva::json::getBool(body, "all");
    const std::string mode = zuva::json::getString(body, "mode");
    // A request has to name its target; reaching every session takes an explicit "all".
    if (target.empty()) {
        refuse(request, response, "admin", "name session_id, user_id or all", "no target");
        return;
    }

    // The answer starts as a success; the branches that act on links or sessions replace it when
    // nothing matched.
    Json::Value result(Json::objectValue);
    result["errorcode"] = kCallOk;
    // The modes errorcode, noreply and late store a rule that later requests are checked against.
    // The others, apart from clear, which does both, act at once on the links or sessions that
    // match now.
    if (mode == "errorcode" || mode == "noreply") {
        CallFault fault;
        fault.kind = mode == "errorcode" ? CallFault::Kind::ErrorCode : CallFault::Kind::NoReply;
        fault.target = target;
        // Stored in the form the handlers pass to decide(), so "/session/subscribe.do" and
        // "session/subscribe.do" name the same call.
        fault.path = http::withoutLeadingSlash(zuva::json::getString(body, "path"));
        fault.errorcode = zuva::json::getInt(body, "errorcode");
        // Looked up with isMember() first, because indexing a JSON object by a missing name would
        // add a null member, and a rule without errordata would look like one with null.
        if (body.isMember("errordata")) fault.errordata = body["errordata"];
        fault.count = zuva::json::getInt(body, "count");
        if (fault.count < 0) {
            refuse(request, response, "admin", "count must not be negative", "bad count");
            return;
        }
        result["rule"] = Json::UInt64(faults_.add(fault));
    } else if (mode == "late") {
        CallFault fault;
        fault.kind = CallFault::Kind::Delay;
        fault.target = target;
        fault.path = http::withoutLeadingSlash(zuva::json::getString(body, "path"));
        fault.delayMs = zuva::json::getInt(body, "delay_ms");
        fault.count = zuva::json::getInt(body, "count");
        // Only a room call can be carried out first and answered late.
        if (!SignalService::isRoomCall(fault.path)) {
            refuse(request, response, "admin", "late needs the path of a room call", "bad path");
            return;
        }
        // Both ends are allowed: 1 and 120000 pass, 0 and 120001 are refused. Like the other
        // checks, this comes before add(), so a refused request leaves no rule behind.
        if (fault.delayMs <= 0 || fault.delayMs > kMaxLateMs) {
            refuse(request, response, "admin", "delay_ms must be 1 to " + std::to_string(kMaxLateMs), "bad delay");
            return;
        }
        if (fault.count < 0) {
            refuse(request, response, "admin", "count must not be negative", "bad count");
            return;
        }
        result["rule"] = Json::UInt64(faults_.add(fault));
    } else if (mode == "clear") {
        // Undoes stored rules and the state of live links alike, but does not bring back links
        // that were dropped or sessions that were ended. A target without links is still a
        // success, with "sessions" 0.
        result["rules"] = faults_.clear(target);
        const auto links = service_.linksOf(target);
        for (const auto& link : links) {
            link->setFrozen(false);
            link->setDatagramLoss(0, 0);
        }
        result["sessions"] = static_cast<int>(links.size());
    } else if (mode == "drop" || mode == "freeze" || mode == "unfreeze" || mode == "loss") {
        const auto links = service_.linksOf(target);
        const int percent = zuva::json::getInt(body, "percent");
        // The percentage matters to loss alone, so the other modes are not refused for it. The
        // check comes before the loop, so no link is changed by a request that is refused.
        if (mode == "loss" && (percent < 0 || percent > 100)) {
            refuse(request, response, "admin", "percent must be 0 to 100", "bad percent");
            return;
        }
        int applied = 0;
        // For loss, links of one request are given the same seed, 1 when none is named, so a run
        // can be repeated.
        for (const auto& link : links) {
            if (mode == "drop") {
                link->close();
            } else if (mode == "freeze" || mode == "unfreeze") {
                link->setFrozen(mode == "freeze");
            } else if (!link->setDatagramLoss(percent, static_cast<uint32_t>(zuva::json::getInt64(body, "seed", 1)))) {
                continue;  // TCP links have no datagrams to lose
            }
            // Counts the links the mode took hold on: loss aimed at one UDP and one TCP link gives
            // 1, and at TCP links alone gives the error below.
            ++applied;
        }
        // errorReply() builds a new object, so the count has to be set after it or it would be
        // lost.
        if (applied == 0) result = errorReply(kCallNoSuchMember, "no matching session");
        result["sessions"] = applied;
    } else if (mode == "off") {
        // Ends the sessions through the service, where drop closes their links.
        const int ended = service_.endSessions(target);
        if (ended == 0) result = errorReply(kCallNoSuchMember, "no matching session");
        result["sessions"] = ended;
    } else {
        // The mode is still the sender's free text here, so it is redacted for the log and left
        // out of the answer. Past this branch it is one of the known words and can be logged as it
        // is.
        refuse(request, response, "admin", "unknown mode", "unknown mode " + ServerLog::redact(mode));
        return;
    }
    reply(response, result);
    logRequest(request, "admin",
               "fault " + mode + " errorcode " + std::to_string(zuva::json::getInt(result, "errorcode")));
}

void HttpApi::handleAdminSessions(const httplib::Request& request, httplib::Response& response) {
    reply(response, service_.describeSessions());
    logRequest(request, "admin", "errorcode 0");
}

void HttpApi::handleAdminSelect(const httplib::Request& request, httplib::Response& response) {
    Json::Value body;
    if (!readObject(request, response, "admin", false, body)) return;
    // Starts from the defaults, so a setting left out of the request returns to its default
    // instead of keeping its earlier value.
    SelectSettings settings;
    const Json::Value& servers = zuva::json::getArray(body, "servers");
    for (const Json::Value& server : servers) {
        // Entries that are not strings are skipped, but the test below looks at the list as given:
        // [7] leaves no address and is still not an empty list, so the select answer names the
        // server's own host.
        if (server.isString()) settings.servers.push_back(server.asString());
    }
    // A list given empty means no servers; a missing one means the server's own host.
    settings.noServers = servers.isArray() && servers.empty();
    settings.advertiseUdp = zuva::json::getBool(body, "udp", true);
    settings.errorcode = zuva::json::getInt(body, "errorcode");
    // The settings are replaced as a whole under the lock, so a select request sees either the old
    // set or the new one.
    setSelect(settings);
    Json::Value result(Json::objectValue);
    result["errorcode"] = kCallOk;
    reply(response, result);
    logRequest(request, "admin", "select updated");
}

// ---- helpers ------------------------------------------------------------------------------------

void HttpApi::reply(httplib::Response& response, const Json::Value& body, int status) {
    http::replyJson(response, body, status);
}

bool HttpApi::readObject(const httplib::Request& request, httplib::Response& response, const std::string& who,
                         bool logBody, Json::Value& body) {
    if (zuva::json::parseObject(request.body, body)) return true;
    refuse(request, response, who, "body is not a JSON object",
           logBody ? "bad body " + ServerLog::redact(request.body) : std::string("bad body"));
    return false;
}

void HttpApi::refuse(const httplib::Request& request, httplib::Response& response, const std::string& who,
                     const std::string& message, const std::string& outcome) {
    reply(response, errorReply(kCallBadRequest, message), 400);
    logRequest(request, who, outcome);
}

void HttpApi::logRequest(const httplib::Request& request, const std::string& who, const std::string& outcome) {
    http::logRequest(log_, request, who, outcome);
}

}  // namespace localserver
}  // namespace orvane
