/*
 * Serves the media HTTP calls, the server list and the recording switch, along with the admin
 * calls that inspect and steer them and the relays. A service call first asks the fault plan
 * whether to fail, then checks its body, then takes the reply an admin call has configured. Admin
 * calls check their settings before applying them and answer with "errorcode" where the services
 * answer with "Code". mutex_ guards the configured replies and the recording log, which the
 * service and admin handlers share across HTTP workers.
 */
#include "mediahttpapi.h"

#include <httplib.h>

#include "Sdk/utils/jsonutil.h"
#include "httpcalls.h"
#include "mediaservice.h"
#include "serverlist.h"
#include "socketaddress.h"

namespace orvane {
namespace localserver {

namespace {

// "Code" of the media services' replies.
constexpr int kCodeOk = 0;
constexpr int kCodeBadRequest = 1;
// Sent with HTTP status 200: the call itself was well formed, only its namespace is not known.
constexpr int kCodeUnknownNamespace = 2;
constexpr int kCodeRefused = 3;
// "errorcode" of the admin replies, as the signalling admin calls answer.
constexpr int kAdminOk = 0;
constexpr int kAdminBadRequest = 1;
constexpr const char* kRecordingSwitchedBody = "<html><body>recording switched</body></html>";

// Used in both directions: the position found for a name picks the entry of kRelayModes, and a
// relay's mode cast to a number picks the name. Both arrays must therefore keep the order of the
// MediaRelay::Mode values.
constexpr const char* kRelayModeNames[] = {"forward", "drop", "refuse"};
constexpr MediaRelay::Mode kRelayModes[] = {MediaRelay::Mode::Forward, MediaRelay::Mode::Drop,
                                            MediaRelay::Mode::Refuse};
// This array and the next are indexed by the numeric value of ListReply and RecordReply, and the
// admin handlers cast an index back to the enum. A reordered name would silently select another
// reply.
constexpr const char* kListReplyNames[] = {"normal", "code", "nodata"};
constexpr const char* kRecordReplyNames[] = {"accept", "refuse", "nonjson"};

// The index of `name` among `names`, or -1.
template <size_t N>
int indexOf(const char* const (&names)[N], const std::string& name) {
    for (size_t i = 0; i < N; ++i) {
        if (name == names[i]) return static_cast<int>(i);
    }
    return -1;
}

// Builds one relay's entry of the admin listing. Each part is fetched by its own call, so
// counters, streams and losses need not describe the same instant.
Json::Value describeRelay(const MediaRelay& relay) {
    Json::Value out(Json::objectValue);
    out["host"] = relay.host();
    out["port"] = relay.port();
    out["mode"] = kRelayModeNames[static_cast<int>(relay.mode())];
    const EchoFault echo = relay.echoFault();
    Json::Value echoOut(Json::objectValue);
    echoOut["mode"] = echoModeName(echo.mode);
    echoOut["percent"] = echo.percent;
    echoOut["seed"] = Json::UInt(echo.seed);
    echoOut["delay_ms"] = echo.delayMs;
    out["echo"] = echoOut;
    Json::Value counters(Json::objectValue);
    // kCount bounds the loop, so a counter placed before it in the enum is listed without a change
    // here.
    for (size_t i = 0; i < static_cast<size_t>(RelayCounter::kCount); ++i) {
        const auto counter = static_cast<RelayCounter>(i);
        counters[RelayCounters::name(counter)] = Json::UInt64(relay.count(counter));
    }
    out["counters"] = counters;
    Json::Value streams(Json::arrayValue);
    for (const MediaRelay::StreamView& stream : relay.streams()) {
        Json::Value entry(Json::objectValue);
        entry["ssrc"] = Json::UInt(stream.ssrc);
        entry["publisher"] = stream.publisher;
        Json::Value players(Json::arrayValue);
        for (const std::string& player : stream.players) players.append(player);
        entry["players"] = players;
        streams.append(entry);
    }
    out["streams"] = streams;
    Json::Value losses(Json::arrayValue);
    for (const MediaRelay::LossView& loss : relay.losses()) {
        Json::Value entry(Json::objectValue);
        entry["ssrc"] = Json::UInt(loss.ssrc);
        entry["player"] = loss.player;
        entry["percent"] = loss.fault.percent;
        entry["seed"] = Json::UInt(loss.fault.seed);
        entry["burst"] = loss.fault.burst;
        losses.append(entry);
    }
    out["loss"] = losses;
    return out;
}

// The "loss" member of a host setting: "clear", or {"ssrc", "percent", "seed", "burst", "player"}.
struct LossSetting {
    bool clear = false;
    uint32_t ssrc = 0;
    LossFault fault;
    bool onePlayer = false;
    sockaddr_in player{};
};

// Turns the "loss" member into a setting without touching a relay, so handleAdminHost can still
// refuse the whole request. On false, `error` holds the text for the caller.
bool readLossSetting(const Json::Value& value, LossSetting& setting, std::string& error) {
    if (value.isString() && value.asString() == "clear") {
        setting.clear = true;
        return true;
    }
    // Set before the checks so that each refusal below returns the same usage text; it stays
    // filled on success too, so only the return value tells the outcome.
    error = "loss: \"clear\" or {\"ssrc\", \"percent\" 0-100, \"seed\", \"burst\" 1-" + std::to_string(kMaxLossBurst) +
            ", \"player\": \"ip:port\"}";
    if (!value.isObject() || !zuva::json::tryGetUInt32(value, "ssrc", setting.ssrc)) return false;
    // A missing percent becomes -1 and fails the range check below, which makes it required, while
    // a missing burst counts as 1.
    setting.fault.percent = zuva::json::getInt(value, "percent", -1);
    setting.fault.burst = zuva::json::getInt(value, "burst", 1);
    // An absent seed keeps the default of LossFault; one that is present but does not fit 32
    // unsigned bits is refused.
    if (value.isMember("seed") && !zuva::json::tryGetUInt32(value, "seed", setting.fault.seed)) return false;
    if (setting.fault.percent < 0 || setting.fault.percent > 100) return false;
    if (setting.fault.burst < 1 || setting.fault.burst > kMaxLossBurst) return false;
    std::string player;
    // Without a player, onePlayer stays false and handleAdminHost passes a null player to the
    // relay.
    if (zuva::json::tryGetString(value, "player", player)) {
        const size_t colon = player.rfind(':');
        if (colon == std::string::npos) return false;
        const int port = std::atoi(player.c_str() + colon + 1);
        if (port <= 0 || port > 65535 || !ipv4Address(player.substr(0, colon), port, setting.player)) return false;
        setting.onePlayer = true;
    }
    return true;
}

}  // namespace

MediaHttpApi::MediaHttpApi(MediaService& media, ServerList& list, FaultPlan& faults, ServerLog& log)
    : media_(media), list_(list), faults_(faults), log_(log) {}

void MediaHttpApi::install(httplib::Server& server) {
    using Handler = void (MediaHttpApi::*)(const httplib::Request&, httplib::Response&);
    // Wraps a member function as a handler the server can store. The handler keeps `this`, so this
    // object must outlive the server's last call to it.
    auto bind = [this](Handler handler) {
        return [this, handler](const httplib::Request& q, httplib::Response& r) { (this->*handler)(q, r); };
    };
    server.Post(http::literalPattern(kListPath), bind(&MediaHttpApi::handleList));
    server.Post(http::literalPattern(kRecordPath), bind(&MediaHttpApi::handleRecord));
    server.Get(http::literalPattern(kAdminPath), bind(&MediaHttpApi::handleAdminListing));
    server.Post(http::literalPattern(kAdminHostPath), bind(&MediaHttpApi::handleAdminHost));
    server.Post(http::literalPattern(kAdminListPath), bind(&MediaHttpApi::handleAdminList));
    server.Post(http::literalPattern(kAdminRecordPath), bind(&MediaHttpApi::handleAdminRecord));
}

// ---- the services ---------------------------------------------------------------------------------

void MediaHttpApi::handleList(const httplib::Request& request, httplib::Response& response) {
    // Faults come before the body is read, so a planned fault also answers a malformed request.
    if (applyCallFault(http::withoutLeadingSlash(kListPath), request, response)) return;
    Json::Value body;
    if (!zuva::json::parseObject(request.body, body)) {
        refuseCall(request, response, 400, kCodeBadRequest, "body is not a JSON object");
        return;
    }
    std::string name;
    if (!zuva::json::tryGetString(body, "namespace", name) || name.empty()) {
        refuseCall(request, response, 400, kCodeBadRequest, "namespace missing");
        return;
    }
    // This check and those above return before take(), so a refused call never uses up a
    // configured reply.
    if (!list_.knowsNamespace(name)) {
        refuseCall(request, response, 200, kCodeUnknownNamespace, "unknown namespace");
        return;
    }
    ListReply reply;
    Json::Value answer(Json::objectValue);
    {
        // The reply kind, code and message are read under one lock because handleAdminList writes
        // them together; otherwise a new kind could go out with the old code.
        std::lock_guard<std::mutex> lock(mutex_);
        reply = listReply_.take();
        answer["Code"] = reply == ListReply::Code ? listCode_ : kCodeOk;
        answer["Message"] = reply == ListReply::Code ? listMessage_ : std::string("success");
    }
    // "nodata" answers code 0 and "success" but leaves out "Data", while "code" answers the
    // configured code and message, also without "Data".
    if (reply == ListReply::Normal) answer["Data"]["server_map"] = list_.serverMap();
    http::replyJson(response, answer);
    http::logRequest(log_, request, "namespace " + ServerLog::redact(name),
                     std::string("list answered ") + kListReplyNames[static_cast<int>(reply)]);
}

void MediaHttpApi::handleRecord(const httplib::Request& request, httplib::Response& response) {
    // The record is started before the request is judged, so faulted, malformed and refused calls
    // are logged too. Each path below sets "answer" and adds the record exactly once.
    Json::Value record(Json::objectValue);
    // Milliseconds since started_ on the steady clock, so the times keep their order when the wall
    // clock is changed.
    record["at_ms"] = Json::Int64(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_).count());
    record["body"] = ServerLog::redact(request.body);
    Json::Value body;
    std::string aid, vid;
    int types = 0;
    // The chain stops at the first failure, so aid, vid and types are copied into the record only
    // when all three were read and types is 1 or 2.
    const bool valid = zuva::json::parseObject(request.body, body) && zuva::json::tryGetString(body, "aid", aid) &&
                       zuva::json::tryGetString(body, "vid", vid) && zuva::json::tryGetInt(body, "types", types) &&
                       (types == 1 || types == 2);
    if (valid) {
        record["aid"] = aid;
        record["vid"] = vid;
        record["types"] = types;
    }
    const std::string path = http::withoutLeadingSlash(kRecordPath);
    // Asked directly instead of through applyCallFault(), because the record has to name the kind
    // of fault.
    const FaultPlan::Decision decision = faults_.decide(path, std::string(), std::string());
    if (decision.faulted) {
        record["answer"] = decision.fault.kind == CallFault::Kind::NoReply ? "held" : "errorcode";
        // Added before the fault is answered, since a held call keeps its worker and should show
        // in the listing meanwhile.
        addRecord(record);
        http::answerCallFault(faults_, log_, decision, path, "no session", response);
        http::logRequest(log_, request, "no session", "fault");
        return;
    }
    // Checked only after the fault plan, as in the list call, so a fault takes precedence over a
    // bad body.
    if (!valid) {
        record["answer"] = "bad request";
        addRecord(record);
        refuseCall(request, response, 400, kCodeBadRequest, "need \"aid\" and \"vid\" texts and \"types\" 1 or 2");
        return;
    }
    RecordReply reply;
    {
        // The lock ends with this block because addRecord() takes the same mutex, and a std::mutex
        // locked twice by one thread may deadlock.
        std::lock_guard<std::mutex> lock(mutex_);
        reply = recordReply_.take();
    }
    record["answer"] = kRecordReplyNames[static_cast<int>(reply)];
    addRecord(record);
    // Types 1 starts a recording and 2 stops it.
    const std::string outcome = std::string("recording ") + (types == 1 ? "start" : "stop") + " answered " +
                                kRecordReplyNames[static_cast<int>(reply)];
    if (reply == RecordReply::Refuse) {
        refuseCall(request, response, 503, kCodeRefused, "recording refused");
        return;
    }
    // A successful status with an HTML body, for exercising a caller that expects JSON.
    if (reply == RecordReply::NotJson) {
        response.status = 200;
        response.set_content(kRecordingSwitchedBody, "text/html");
    } else {
        Json::Value answer(Json::objectValue);
        answer["Code"] = kCodeOk;
        answer["Message"] = "success";
        http::replyJson(response, answer);
    }
    http::logRequest(log_, request, "no session", outcome);
}

// Takes the mutex itself, so callers must not hold it. The record is passed by value because its
// sequence number is added here.
void MediaHttpApi::addRecord(Json::Value record) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Numbers start at 1 and go on when records are dropped or cleared: after five records and a
    // clear, the next is 6. A gap at the front of the listing thus shows how many are gone.
    record["seq"] = Json::UInt64(++recordsSeen_);
    records_.push_back(record);
    // Each call adds one record, so removing one oldest record is enough to keep the limit.
    if (records_.size() > kMaxRecords) records_.pop_front();
}

// True means the response is already settled and logged, and the caller must return without
// writing to it.
bool MediaHttpApi::applyCallFault(const std::string& path, const httplib::Request& request,
                                  httplib::Response& response) {
    const FaultPlan::Decision decision = faults_.decide(path, std::string(), std::string());
    if (!decision.faulted) return false;
    http::answerCallFault(faults_, log_, decision, path, "no session", response);
    http::logRequest(log_, request, "no session", "fault");
    return true;
}

// The HTTP status and the "Code" in the body are chosen separately: a missing namespace gives 400
// with Code 1, an unknown one 200 with Code 2.
void MediaHttpApi::refuseCall(const httplib::Request& request, httplib::Response& response, int status, int code,
                              const std::string& message) {
    Json::Value answer(Json::objectValue);
    answer["Code"] = code;
    answer["Message"] = message;
    http::replyJson(response, answer, status);
    http::logRequest(log_, request, "no session", "Code " + std::to_string(code) + ": " + message);
}

// ---- admin --------------------------------------------------------------------------------------

void MediaHttpApi::handleAdminListing(const httplib::Request& request, httplib::Response& response) {
    Json::Value answer(Json::objectValue);
    answer["errorcode"] = kAdminOk;
    answer["port"] = media_.port();
    Json::Value relays(Json::arrayValue);
    for (const auto& relay : media_.relays()) relays.append(describeRelay(*relay));
    answer["relays"] = relays;
    // Assigned before the reply members below are added to it; assigning it later would overwrite
    // them.
    answer["list"] = list_.describe();
    // Held to the end, so the configured replies, the records and their total belong to the same
    // moment.
    std::lock_guard<std::mutex> lock(mutex_);
    // The fields are read directly and not through take(), so looking at the listing does not use
    // up a reply.
    answer["list"]["reply"] = kListReplyNames[static_cast<int>(listReply_.reply)];
    answer["list"]["code"] = listCode_;
    answer["list"]["message"] = listMessage_;
    answer["list"]["count"] = listReply_.left;
    answer["record"]["reply"] = kRecordReplyNames[static_cast<int>(recordReply_.reply)];
    answer["record"]["count"] = recordReply_.left;
    Json::Value records(Json::arrayValue);
    for (const Json::Value& record : records_) records.append(record);
    answer["records"] = records;
    answer["records_seen"] = Json::UInt64(recordsSeen_);
    http::replyJson(response, answer);
    http::logRequest(log_, request, "admin", "media listing");
}

void MediaHttpApi::handleAdminHost(const httplib::Request& request, httplib::Response& response) {
    Json::Value body;
    // Everything up to the loop over the targets only reads and checks, so a refused request
    // leaves all relays as they were, even when just one of several settings is wrong.
    if (!readAdminObject(request, response, body)) return;
    std::vector<MediaRelay*> targets;
    std::string host;
    // "all" wins over "host". An unknown host leaves the targets empty and gets the same refusal
    // as a missing one.
    if (zuva::json::getBool(body, "all")) {
        for (const auto& relay : media_.relays()) targets.push_back(relay.get());
    } else if (zuva::json::tryGetString(body, "host", host) && media_.relay(host)) {
        targets.push_back(media_.relay(host));
    }
    if (targets.empty()) {
        refuseAdmin(request, response, "name a relay \"host\" or \"all\": true");
        return;
    }
    const bool setMode = body.isMember("relay");
    // This is -1 when "relay" is absent, so `mode` may be used as an index only where setMode is
    // true.
    const int mode = indexOf(kRelayModeNames, zuva::json::getString(body, "relay"));
    if (setMode && mode < 0) {
        refuseAdmin(request, response, "relay: \"forward\", \"drop\" or \"refuse\"");
        return;
    }
    const bool setEcho = body.isMember("echo");
    EchoFault echo;
    if (setEcho) {
        if (!echoModeFromName(zuva::json::getString(body, "echo"), echo.mode)) {
            refuseAdmin(request, response,
                        "echo: \"echo\", \"drop\", \"drop-share\", \"duplicate\", \"delay\" or \"second-probe\"");
            return;
        }
        // -1 marks a value that was not given, so drop-share and delay can insist on theirs while
        // the other modes do without.
        echo.percent = zuva::json::getInt(body, "percent", -1);
        echo.delayMs = zuva::json::getInt(body, "delay_ms", -1);
        if (body.isMember("seed") && !zuva::json::tryGetUInt32(body, "seed", echo.seed)) {
            refuseAdmin(request, response, "seed: a number from 0 to 4294967295");
            return;
        }
        if (echo.mode == EchoMode::DropShare && (echo.percent < 0 || echo.percent > 100)) {
            refuseAdmin(request, response, "drop-share needs \"percent\" from 0 to 100");
            return;
        }
        if (echo.mode == EchoMode::Delay && (echo.delayMs < 0 || echo.delayMs > kMaxEchoDelayMs)) {
            refuseAdmin(request, response, "delay needs \"delay_ms\" from 0 to " + std::to_string(kMaxEchoDelayMs));
            return;
        }
        // Replaces the -1 marks once the checks are done: {"echo": "drop"} is stored with percent
        // 0 and delay 0.
        echo.percent = std::max(echo.percent, 0);
        echo.delayMs = std::max(echo.delayMs, 0);
    }
    const bool setLoss = body.isMember("loss");
    LossSetting loss;
    std::string lossError;
    if (setLoss && !readLossSetting(body["loss"], loss, lossError)) {
        refuseAdmin(request, response, lossError);
        return;
    }
    if (!setMode && !setEcho && !setLoss) {
        refuseAdmin(request, response, "set \"relay\", \"echo\", \"loss\" or several");
        return;
    }
    // Relays are changed one after another, so with "all" traffic may briefly meet both old and
    // new settings.
    for (MediaRelay* relay : targets) {
        if (setMode) relay->setMode(kRelayModes[mode]);
        if (setEcho) relay->setEchoFault(echo);
        if (setLoss && loss.clear) relay->clearLoss();
        if (setLoss && !loss.clear) relay->setLoss(loss.ssrc, loss.fault, loss.onePlayer ? &loss.player : nullptr);
    }
    // Only the settings given are named: two relays set to drop with 30 percent loss on ssrc 1234
    // log "media hosts 2 relay drop loss 30 % of 1234".
    acceptAdmin(request, response,
                "media hosts " + std::to_string(targets.size()) +
                    (setMode ? " relay " + std::string(kRelayModeNames[mode]) : "") +
                    (setEcho ? std::string(" echo ") + echoModeName(echo.mode) : "") +
                    (setLoss ? (loss.clear ? std::string(" loss cleared")
                                           : " loss " + std::to_string(loss.fault.percent) + " % of " +
                                                 std::to_string(loss.ssrc))
                             : ""));
}

void MediaHttpApi::handleAdminList(const httplib::Request& request, httplib::Response& response) {
    Json::Value body;
    if (!readAdminObject(request, response, body)) return;
    const bool setReply = body.isMember("reply");
    const int reply = indexOf(kListReplyNames, zuva::json::getString(body, "reply"));
    // A "code" reply without a number gets 1, since 0 would read as success; an explicit 0 is
    // refused below.
    const int code = zuva::json::getInt(body, "code", kCodeBadRequest);
    const int count = zuva::json::getInt(body, "count", 0);
    const bool codeWithoutCode = reply == static_cast<int>(ListReply::Code) && code == kCodeOk;
    // Checked before configure() sees the body, so a bad reply setting cannot leave the list half
    // updated.
    if (setReply && (reply < 0 || codeWithoutCode || count < 0)) {
        refuseAdmin(request, response,
                    "reply: \"normal\", \"code\" (with a non-zero \"code\") or \"nodata\"; \"count\" not negative");
        return;
    }
    std::string error;
    // A refusal here returns before the reply is stored, so the configured reply changes only when
    // the list settings were accepted too.
    if (!list_.configure(body, error)) {
        refuseAdmin(request, response, error);
        return;
    }
    if (setReply) {
        // Kind, count, code and message change together under the lock that handleList holds while
        // reading them.
        std::lock_guard<std::mutex> lock(mutex_);
        listReply_.reply = static_cast<ListReply>(reply);
        listReply_.left = count;
        listCode_ = code;
        listMessage_ = zuva::json::getString(body, "message", "service unavailable");
    }
    acceptAdmin(request, response, "media list updated");
}

void MediaHttpApi::handleAdminRecord(const httplib::Request& request, httplib::Response& response) {
    Json::Value body;
    if (!readAdminObject(request, response, body)) return;
    const bool setReply = body.isMember("reply");
    const int reply = indexOf(kRecordReplyNames, zuva::json::getString(body, "reply"));
    const int count = zuva::json::getInt(body, "count", 0);
    if (setReply && (reply < 0 || count < 0)) {
        refuseAdmin(request, response, "reply: \"accept\", \"refuse\" or \"nonjson\"; \"count\" not negative");
        return;
    }
    // Stays locked through acceptAdmin(), which must therefore not take this mutex itself.
    std::lock_guard<std::mutex> lock(mutex_);
    if (setReply) {
        recordReply_.reply = static_cast<RecordReply>(reply);
        recordReply_.left = count;
    }
    // Works alone or with "reply". recordsSeen_ is kept, so numbering carries on.
    if (zuva::json::getBool(body, "clear")) records_.clear();
    acceptAdmin(request, response, "media recording updated");
}

// On false the refusal has already been written and logged, so the caller just returns.
bool MediaHttpApi::readAdminObject(const httplib::Request& request, httplib::Response& response, Json::Value& body) {
    if (zuva::json::parseObject(request.body, body)) return true;
    refuseAdmin(request, response, "body is not a JSON object");
    return false;
}

// Refused admin calls answer status 400 with errorcode 1 and a readable "errormsg"; the same text
// goes to the log.
void MediaHttpApi::refuseAdmin(const httplib::Request& request, httplib::Response& response,
                               const std::string& message) {
    Json::Value answer(Json::objectValue);
    answer["errorcode"] = kAdminBadRequest;
    answer["errormsg"] = message;
    http::replyJson(response, answer, 400);
    http::logRequest(log_, request, "admin", "refused: " + message);
}

void MediaHttpApi::acceptAdmin(const httplib::Request& request, httplib::Response& response,
                               const std::string& outcome) {
    Json::Value answer(Json::objectValue);
    answer["errorcode"] = kAdminOk;
    http::replyJson(response, answer);
    http::logRequest(log_, request, "admin", outcome);
}

}  // namespace localserver
}  // namespace orvane
