/*
 * Answers the web API, sign-on, usage events, event-log uploads and admin requests from one SQLite
 * store. open() has to succeed before requests arrive, because it opens the store, loads the keys
 * and fills the call table; install() and startListeners() then make the handlers reachable. An
 * API or sign-on request is parsed, written to the journal and offered to the fault rules before
 * its signature is checked and the call is run. The journal therefore also shows calls that a
 * fault answered or a check refused. The main and backup listeners share all of this state.
 */
#include "webservice.h"

#include <fcntl.h>
#include <httplib.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <ctime>

#include "Sdk/utils/jsonutil.h"
#include "demonotes.h"
#include "demoschool.h"
#include "demovideos.h"
#include "schoolcalls.h"

namespace orvane {
namespace localserver {

namespace {

constexpr const char* kJsonType = "application/json";
constexpr size_t kBackupWorkers = 8;
// The limit for the backup listener; install() sets none on the server it is given.
constexpr size_t kMaxApiBodyBytes = 100000;
constexpr const char* kDatabaseFile = "school.sqlite";
// Goes before the call's name on the backup host, so that the journal and the fault rules can tell
// "backup/client/order_list" from the same call on the main host.
constexpr const char* kBackupPrefix = "backup/";
constexpr const char* kOrderListCall = "client/order_list";
// The journal's one entry for every act/method the web API does not have, and for sign-on acts.
constexpr const char* kUnknownCall = "unknown";
constexpr const char* kUnknownSignOn = "signon/unknown";

int64_t nowSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

// The text after "?" of a request target.
std::string queryOf(const httplib::Request& request) {
    // httplib leaves the target undecoded, so FormFields gets the text as the client sent it:
    // "/v2.php?act=a&method=b" gives "act=a&method=b".
    const size_t mark = request.target.find('?');
    return mark == std::string::npos ? std::string() : request.target.substr(mark + 1);
}

void replyJson(httplib::Response& response, const Json::Value& body, int status = 200) {
    response.status = status;
    response.set_content(zuva::json::write(body), kJsonType);
}

Json::Value adminError(const std::string& message) {
    Json::Value body(Json::objectValue);
    body["errorcode"] = 1;
    body["errormsg"] = message;
    return body;
}

}  // namespace

// Members are built in the order the class declares them, whatever the order here. uploads_ and
// signOn_ are handed references to other members, so they must stay declared after those.
WebService::WebService(const WebOptions& options, FaultPlan& plan, ServerLog& log)
    : options_(options),
      log_(log),
      faults_(plan, log),
      uploads_(database_, faults_, journal_, log),
      signOn_(database_, keys_, uploads_) {}

// Stops the listeners before any member is destroyed, since requests still running use the
// journal, the store and the call table.
WebService::~WebService() { stop(); }

bool WebService::open(const std::string& host, std::string& error) {
    host_ = host;
    // Taken first, so a second server on the same folder fails here before it touches the database
    // or the keys.
    if (!folder_.acquire(options_.dataDir, error)) return false;
    // The database (and the journal files SQLite gives the same mode) is the user's alone.
    const int databaseFd = ::open(folder_.file(kDatabaseFile).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (databaseFd >= 0) ::close(databaseFd);
    // The chain stops at the first step that fails and its message stays in error. Without the
    // release below, the folder would stay held after a failed start.
    if (!database_.open(folder_.file(kDatabaseFile), error) ||
        !keys_.loadOrCreate(folder_.path(), error, options_.keyBits) ||
        !uploads_.open(folder_.path(), options_.uploadMaxBytes, error)) {
        folder_.release();
        return false;
    }
    // Handlers run on several threads and only read this table, so it must be complete before the
    // first request.
    addSchoolCalls(calls_, database_, uploads_);
    // The three steps below are for a school that was already stored; a freshly seeded one skips
    // them. Their failure is printed but does not stop the start, so open() still returns true.
    seededNow_ = DemoSchool::seedIfEmpty(database_, uploads_, options_.passwordIterations, nowSeconds());
    if (!seededNow_ && !DemoSchool::refreshRunningLesson(database_, nowSeconds()))
        std::fprintf(stderr, "demo school: the running lesson could not be moved to now\n");
    if (!seededNow_ && !DemoNotes::upgrade(database_, uploads_))
        std::fprintf(stderr, "demo school: the notes could not be brought to the note format\n");
    if (!seededNow_ && !DemoVideos::upgrade(database_, uploads_))
        std::fprintf(stderr, "demo school: the videos could not be replaced by the current clips\n");
    demoText_ = DemoSchool::accountsText();
    return true;
}

bool WebService::startListeners(int httpPort, std::string& error) {
    // Uses the host given to open(), which must have run before.
    if (!uploads_.start(host_, options_.uploadPort, error)) return false;
    if (options_.backupHost.empty()) return true;
    HttpListener::Settings settings;
    settings.workers = kBackupWorkers;
    settings.maxBodyBytes = kMaxApiBodyBytes;
    // The backup host gets the client paths from installApi() and none of the admin paths. Passing
    // true marks each API request on this listener as a backup one.
    if (!backup_.start(
            options_.backupHost, httpPort, settings, [this](httplib::Server& server) { installApi(server, true); },
            error)) {
        // A false return must leave neither listener running, so the uploads started above are
        // stopped again.
        uploads_.stop();
        return false;
    }
    return true;
}

void WebService::stop() {
    // Runs from the destructor even after an earlier stop(), and also when no backup host was
    // started, so both calls must put up with a listener that is not running.
    backup_.stop();
    uploads_.stop();
}

std::string WebService::demoSchoolText() const { return demoText_; }

void WebService::installApi(httplib::Server& server, bool backupRole) {
    // The handlers capture this, so the server must not handle requests once the service is gone.
    // The role is copied into the lambda, which lets one handler serve both hosts.
    auto api = [this, backupRole](const httplib::Request& q, httplib::Response& r) { handleApi(q, r, backupRole); };
    server.Get(kApiPath, api);
    server.Post(kApiPath, api);
    auto signOn = [this](const httplib::Request& q, httplib::Response& r) { handleSignOn(q, r); };
    server.Get(kSignOnPath, signOn);
    server.Post(kSignOnPath, signOn);
    server.Get(kBrowserLinkPath, [this](const httplib::Request& q, httplib::Response& r) { handleBrowserLink(q, r); });
    server.Post(kEventLogPushPath,
                [this](const httplib::Request& q, httplib::Response& r) { handleEventLogPush(q, r); });
}

void WebService::install(httplib::Server& server) {
    installApi(server, false);
    server.Post(kAdminFaultPath, [this](const httplib::Request& q, httplib::Response& r) { handleAdminFault(q, r); });
    server.Get(kAdminJournalPath,
               [this](const httplib::Request& q, httplib::Response& r) { handleAdminJournal(q, r); });
    server.Post(kAdminJournalClearPath, [this](const httplib::Request& q, httplib::Response& r) {
        journal_.clear();
        Json::Value body(Json::objectValue);
        body["errorcode"] = 0;
        replyJson(r, body);
        log_.line("http POST " + q.path + " from " + q.remote_addr + " admin: journal cleared");
    });
    server.Get(kAdminReportsPath,
               [this](const httplib::Request& q, httplib::Response& r) { handleAdminReports(q, r); });
}

// ---- the web API --------------------------------------------------------------------------------

void WebService::handleApi(const httplib::Request& request, httplib::Response& response, bool backupRole) {
    // A POST body wins over the query: with "act=x" in the query and "act=y" in the body, y is
    // used. A POST without a body falls back to its query.
    const std::string text = request.method == "POST" && !request.body.empty() ? request.body : queryOf(request);
    FormFields fields;
    std::string parseError;
    if (!fields.parse(text, parseError)) {
        // Without fields there is no call name, so this answer goes out before the journal and the
        // fault rules come in.
        answer(request, response, "unparsed", "no session", WebReply::failure(kWebBadRequest, parseError));
        return;
    }
    const std::string call = (backupRole ? kBackupPrefix : "") + fields.get("act") + "/" + fields.get("method");
    // Names a caller makes up share one entry, so the journal stays as small as the call table.
    const bool knownCall = calls_.find(fields.get("act") + "/" + fields.get("method")) != nullptr;
    // "encode" is still among the fields here; runCall() takes it out later.
    journal_.record(knownCall ? call : kUnknownCall, fields.toJson(true), journalHeaders(request));

    const int64_t now = nowSeconds();
    WebCaller caller;
    WebReply unused;
    // The session is looked up before the signature is checked because the fault rules and the log
    // line need the account. The reason for a refusal is dropped here, as a call open to anyone
    // does not need it.
    const bool known = signOn_.identify(fields.get("user_session"), fields.get("user_type"), now, caller, unused);
    const std::string who = known ? "user " + caller.account : std::string("no session");
    if (faults_.apply(call, known ? caller.account : std::string(), response)) {
        log_.line("http " + request.method + " " + request.path + " " + call + " from " + request.remote_addr + " " +
                  who + ": fault");
        return;
    }
    answer(request, response, call, who, runCall(call, fields, known ? &caller : nullptr, backupRole, now));
}

WebReply WebService::runCall(const std::string& call, FormFields& fields, const WebCaller* caller, bool backupRole,
                             int64_t now) {
    // The order of the checks decides which failure is reported when several apply: an unsigned
    // request for an unknown method gets kWebBadSignature, not kWebUnknownCall.
    WebReply failure;
    // The signature covers the remaining fields, so "encode" has to come out first: a client
    // cannot sign a text that contains its own signature.
    const std::string encode = fields.take("encode");
    if (!signatureHolds(fields, encode, failure)) return failure;
    if (fields.has("timestamp")) {
        int64_t timestamp = 0;
        if (!webparams::integer(fields, "timestamp", timestamp)) return webparams::invalid("timestamp");
        // Both ends of the window still pass. With now at 1000000, timestamps 999400 and 1000600
        // are accepted and 999399 is stale.
        if (timestamp < now - kTimestampWindowSeconds || timestamp > now + kTimestampWindowSeconds) {
            return WebReply::failure(kWebStale, "timestamp is too far from the server's clock");
        }
    }
    // The call table knows only plain names, so the 7 characters of "backup/" that handleApi() put
    // in front are cut off again.
    const std::string plainCall = backupRole ? call.substr(std::string(kBackupPrefix).size()) : call;
    if (backupRole && plainCall != kOrderListCall) {
        return WebReply::failure(kWebUnknownCall, "the backup host answers only client/order_list");
    }
    const WebCallTable::Entry* entry = calls_.find(plainCall);
    if (!entry) return WebReply::failure(kWebUnknownCall, "unknown act/method " + plainCall);

    // The context keeps a reference to its caller, so the empty caller must be an object that
    // outlives the handler's run.
    static const WebCaller nobody;
    if (entry->access != WebAccess::Anyone) {
        if (!caller) {
            WebCaller unused;
            // Asked again only for the reason the session was refused, which handleApi() dropped.
            // The same now is passed, so expiry is judged against the same moment.
            signOn_.identify(fields.get("user_session"), fields.get("user_type"), now, unused, failure);
            return failure;
        }
        if (entry->access == WebAccess::Teacher && !isTeacherType(caller->userType)) {
            return WebReply::failure(kWebForbidden, plainCall + " is for teachers only");
        }
        if (entry->access == WebAccess::Student && !isStudentType(caller->userType)) {
            return WebReply::failure(kWebForbidden, plainCall + " is for students only");
        }
    }
    // Comes after the role checks, so a caller of the wrong role gets kWebForbidden even when
    // parameters are missing too.
    const WebReply missing = webparams::requireKeys(fields, entry->required);
    if (!missing.ok()) return missing;
    // A call open to anyone gets the empty caller even if a live session was sent, so its handler
    // cannot depend on one.
    const WebCallContext context{fields, entry->access == WebAccess::Anyone || !caller ? nobody : *caller, now};
    return entry->handler(context);
}

bool WebService::signatureHolds(FormFields& fields, const std::string& encode, WebReply& failure) const {
    if (encode.empty()) {
        failure = WebReply::failure(kWebBadSignature, "the request is not signed (no \"encode\")");
        return false;
    }
    // The expected signature is worked out from the fields and the salt in the options, so client
    // and server must use the same salt. failure is written only when the result is false.
    if (!crypto::sameSecret(fields.signature(options_.signingSalt), encode)) {
        failure = WebReply::failure(kWebBadSignature, "the signature does not match the request");
        return false;
    }
    return true;
}

void WebService::answer(const httplib::Request& request, httplib::Response& response, const std::string& call,
                        const std::string& who, const WebReply& reply) {
    // The HTTP status is 200 for failures too; the client tells them apart by "status" in the
    // envelope.
    replyJson(response, reply.envelope());
    if (log_.quiet()) return;
    std::string outcome = "status " + std::to_string(reply.status);
    if (!reply.ok()) outcome += " code " + std::to_string(reply.code) + " " + reply.error;
    log_.line("http " + request.method + " " + request.path + " " + call + " from " + request.remote_addr + " " + who +
              ": " + outcome);
}

// ---- sign-on and events -------------------------------------------------------------------------

void WebService::handleSignOn(const httplib::Request& request, httplib::Response& response) {
    FormFields query;
    std::string parseError;
    // The query is parsed for a POST as well, because it names the act and carries "encode" even
    // when the signed fields are in the body.
    if (!query.parse(queryOf(request), parseError)) {
        answer(request, response, "signon/unparsed", "no session", WebReply::failure(kWebBadRequest, parseError));
        return;
    }
    // Events share the path "/" with sign-on. This key is looked at first, so a request with both
    // "events" and "act" counts as an event.
    if (query.has("events")) {
        handleEvents(request, query, response);
        return;
    }
    const std::string act = query.take("act");
    const std::string call = "signon/" + act;
    const std::string encode = query.take("encode");
    // The token request signs its form body; the token log-in its query.
    FormFields signedFields = query;
    // The body is parsed only for a client_sign sent by POST; other requests keep the copy of the
    // query. That copy was made after "act" and "encode" were taken out, so neither is part of the
    // signed fields.
    if (act == "client_sign" && request.method == "POST" && !signedFields.parse(request.body, parseError)) {
        answer(request, response, call, "no session", WebReply::failure(kWebBadRequest, parseError));
        return;
    }
    const bool knownAct = act == "client_sign" || act == "token";
    journal_.record(knownAct ? call : kUnknownSignOn, signedFields.toJson(true), journalHeaders(request));
    const std::string account = signedFields.get("account");
    // The account is the name as the client sent it, since nothing has been checked yet. A rule
    // for one user can thus act on a log-in that would fail.
    if (faults_.apply(call, account, response)) {
        log_.line("http " + request.method + " " + request.path + " " + call + " from " + request.remote_addr +
                  ": fault");
        return;
    }
    const int64_t now = nowSeconds();
    WebReply reply;
    // An unknown act is refused before its signature is looked at, the reverse of the order in
    // runCall().
    if (!knownAct) {
        reply = WebReply::failure(kWebUnknownCall, "unknown act " + act);
    } else if (!signatureHolds(signedFields, encode, reply)) {
        // reply holds the failure
    } else if (act == "client_sign") {
        reply = signOn_.requestToken(account, signedFields.get("password"), now);
    } else {
        reply = signOn_.logIn(signedFields.get("sso_cookie"), now);
    }
    answer(request, response, call, account.empty() ? std::string("no session") : "account " + account, reply);
}

void WebService::handleEvents(const httplib::Request& request, const FormFields& query, httplib::Response& response) {
    journal_.record("events", query.toJson(true), journalHeaders(request));
    if (faults_.apply("events", std::string(), response)) {
        log_.line("http GET / events from " + request.remote_addr + ": fault");
        return;
    }
    Json::Value event;
    WebReply reply;
    // parseObject() must come first, because JsonCpp allows a lookup by name only on an object or
    // null. Looking up a missing key adds it as null, which isObject() then turns down.
    if (!zuva::json::parseObject(query.get("events"), event) || !event["common"].isObject() ||
        !event["et"].isObject()) {
        reply = WebReply::failure(kWebBadRequest, "events must be a JSON object with \"common\" and \"et\" objects");
    } else if (database_.insert("INSERT INTO reports(kind, user_id, body, add_time) VALUES('event', NULL, ?, ?)",
                                {zuva::json::write(event), nowSeconds()}) < 0) {
        reply = WebReply::failure(kWebServerError, "the event could not be stored");
    } else {
        reply = WebReply::success();
    }
    answer(request, response, "events", "no session", reply);
}

void WebService::handleEventLogPush(const httplib::Request& request, httplib::Response& response) {
    // The journal gets an empty object in place of the upload, whose content is kept only in the
    // reports table.
    journal_.record("eventlog/push", Json::Value(Json::objectValue), journalHeaders(request));
    if (faults_.apply("eventlog/push", std::string(), response)) {
        log_.line("http POST " + request.path + " from " + request.remote_addr + ": fault");
        return;
    }
    Json::Value records;
    Json::Value body(Json::objectValue);
    int status = 200;
    // A bare number or string is valid JSON but is refused as well. This call answers with real
    // HTTP statuses and its own small body, not with the envelope.
    if (!zuva::json::parse(request.body, records) || !(records.isArray() || records.isObject())) {
        status = 400;
        body["code"] = kWebBadRequest;
        body["error"] = "the event-log upload must be JSON";
    } else if (database_.insert("INSERT INTO reports(kind, user_id, body, add_time) VALUES('eventlog', NULL, ?, ?)",
                                {zuva::json::write(records), nowSeconds()}) < 0) {
        status = 500;
        body["code"] = kWebServerError;
        body["error"] = "the event-log upload could not be stored";
    } else {
        body["code"] = 0;
    }
    replyJson(response, body, status);
    if (!log_.quiet()) {
        log_.line("http POST " + request.path + " from " + request.remote_addr + ": HTTP " +
                  std::to_string(status));
    }
}

void WebService::handleBrowserLink(const httplib::Request& request, httplib::Response& response) {
    FormFields query;
    std::string parseError;
    // The result is not looked at: browserPage() picks the page and the status from whatever
    // "auth" the query yields.
    query.parse(queryOf(request), parseError);
    journal_.record("signon/auth", query.toJson(true), journalHeaders(request));
    if (faults_.apply("signon/auth", std::string(), response)) return;
    int status = 200;
    const std::string page = signOn_.browserPage(query.get("auth"), nowSeconds(), status);
    response.status = status;
    response.set_content(page, "text/html; charset=utf-8");
    // Logs the path alone, which leaves the "auth" value out of the log.
    log_.line("http GET " + request.path + " from " + request.remote_addr + ": HTTP " + std::to_string(status));
}

// ---- admin --------------------------------------------------------------------------------------

void WebService::handleAdminFault(const httplib::Request& request, httplib::Response& response) {
    Json::Value body;
    Json::Value result;
    std::string error;
    if (!zuva::json::parseObject(request.body, body)) {
        error = "body is not a JSON object";
    } else if (faults_.configure(body, result, error)) {
        replyJson(response, result);
        log_.line("http POST " + request.path + " from " + request.remote_addr + " admin: web fault " +
                  ServerLog::redact(zuva::json::getString(body, "mode")) + " " +
                  ServerLog::redact(zuva::json::getString(body, "call")));
        return;
    }
    // Reached by both failures, a body that is not an object and a rule that configure() turned
    // down; error holds the message of whichever it was.
    replyJson(response, adminError(error), 400);
    log_.line("http POST " + request.path + " from " + request.remote_addr + " admin: refused, " + error);
}

void WebService::handleAdminJournal(const httplib::Request& request, httplib::Response& response) {
    std::vector<std::string> headerNames;
    std::string names = request.get_param_value("headers");
    // Splits the list at commas and drops empty names: "Host,,X-A" gives "host" and "x-a". After
    // the last name comma is set to the list's length, 9 here, so start becomes 10 and the loop
    // ends.
    for (size_t start = 0; !names.empty() && start <= names.size();) {
        size_t comma = names.find(',', start);
        if (comma == std::string::npos) comma = names.size();
        std::string name = names.substr(start, comma - start);
        // HTTP header names ignore case, so they are brought to one form. The cast matters because
        // tolower() is undefined for negative char values.
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!name.empty()) headerNames.push_back(name);
        start = comma + 1;
    }
    Json::Value body(Json::objectValue);
    body["errorcode"] = 0;
    body["calls"] = journal_.describe(request.get_param_value("call"), headerNames);
    replyJson(response, body);
}

void WebService::handleAdminReports(const httplib::Request& request, httplib::Response& response) {
    // This class stores the kinds "event" and "eventlog". A request without "kind" looks for an
    // empty kind, not for all reports.
    const std::string kind = request.get_param_value("kind");
    Json::Value reports(Json::arrayValue);
    for (const Json::Value& row :
         database_.rows("SELECT body FROM reports WHERE kind = ? ORDER BY report_id", {kind})) {
        Json::Value report;
        // Reports are stored as text and parsed back here, so each goes out as JSON and not as a
        // quoted string.
        zuva::json::parse(row["body"].asString(), report);
        reports.append(report);
    }
    Json::Value body(Json::objectValue);
    body["errorcode"] = 0;
    body["reports"] = reports;
    replyJson(response, body);
}

}  // namespace localserver
}  // namespace orvane
