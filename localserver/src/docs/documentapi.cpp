/*
 * Serves the document calls and the client record call over HTTP, keeping one row for each upload
 * in the documents table while the bytes themselves go to the upload store. In each handler, the
 * request is first read or parsed, then journaled with secrets masked and offered to the fault
 * hook, and only then validated. The document calls next turn the caller into an owner key, which
 * their database work is scoped by, except when a course's shared documents are listed. Results
 * travel as a Reply, which answer() turns into the JSON body. open() has to succeed before
 * requests arrive, since the calls expect the table to exist.
 */
#include "documentapi.h"

#include <httplib.h>

#include <cctype>
#include <ctime>
#include <set>

#include "Sdk/utils/jsonutil.h"
#include "Sdk/utils/redact.h"
#include "serverlog.h"
#include "store/crypto.h"
#include "store/database.h"
#include "web/requestjournal.h"
#include "web/signon.h"
#include "web/uploadstore.h"
#include "web/webfaults.h"
#include "web/webreply.h"

namespace orvane {
namespace localserver {

namespace {

constexpr const char* kDocUploadFlag = "document";
// Joined to the name the store returns before it goes into file_url; recordOf later hands the
// joined value to publicUrl. Rows already written keep the prefix they were saved with, so a
// change here reaches new uploads only.
constexpr const char* kDocStoredPrefix = "files/";
constexpr size_t kDocMaxFileNameBytes = 200;
// Bounds both login_id and an upload's course_id, in bytes.
constexpr size_t kDocMaxIdentityBytes = 128;
// Counts distinct ids, because remove() collects them in a set before it compares.
constexpr size_t kDocMaxIdsPerDelete = 100;
constexpr size_t kDocMaxParts = 16;
constexpr size_t kDocMaxResultBytes = 64 * 1024;
constexpr const char* kDocMask = "***";

// file_id is SQLite's row id, so an insert that leaves it out gets one assigned. owner holds
// Owner::key, prefix included. The last three columns stay at their defaults, or NULL for
// transfer_type, until saveResult fills them. add_time is in Unix seconds.
const char* const kDocumentsTableSql =
    "CREATE TABLE IF NOT EXISTS documents ("
    " file_id INTEGER PRIMARY KEY,"
    " owner TEXT NOT NULL,"
    " shared INTEGER NOT NULL DEFAULT 0,"
    " course_id TEXT NOT NULL DEFAULT '',"
    " file_name TEXT NOT NULL,"
    " file_url TEXT NOT NULL,"
    " file_size INTEGER NOT NULL,"
    " md5 TEXT NOT NULL,"
    " add_time INTEGER NOT NULL,"
    " transfer_result TEXT NOT NULL DEFAULT '',"
    " target_type TEXT NOT NULL DEFAULT '',"
    " transfer_type INTEGER)";
// Serves the owner and shared filters of select; checkUpload, which filters by owner and md5, can
// still use the leading owner column.
const char* const kDocumentsIndexSql = "CREATE INDEX IF NOT EXISTS documents_owner ON documents(owner, shared)";

int64_t docNowSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

// The calls' own failure body for the admin API's "status" mode.
const WebFaults::Shape& documentFaultShape() {
    // Built on the first call and kept for the life of the program, so the address that fault()
    // passes on stays valid. The language makes this initialization happen once even when several
    // request threads arrive together.
    static const WebFaults::Shape shape = [] {
        WebFaults::Shape s;
        s.failure = Json::Value(Json::objectValue);
        s.failure["errorcode"] = kWebServerError;
        s.failure["errormsg"] = "fault set by the admin API";
        s.failure["data"] = Json::Value(Json::objectValue);
        s.members = {"errorcode", "errormsg", "data", "fileId"};
        return s;
    }();
    return shape;
}

// Secrets masked at any depth, for the journal.
Json::Value maskedForJournal(const Json::Value& value) {
    if (!value.isObject()) return value;
    Json::Value out(Json::objectValue);
    for (const std::string& key : value.getMemberNames()) {
        const Json::Value& member = value[key];
        // An empty secret stays visible as empty, so the journal still tells a client that sent no
        // value from one that sent a real one. A secret key with an object below it is masked
        // whole instead of being walked.
        out[key] = zuva::isSecretKey(key) && !(member.isString() && member.asString().empty())
                       ? Json::Value(kDocMask)
                       : maskedForJournal(member);
    }
    return out;
}

// A peer's file name reduced to a plain name: the last path element, no control characters,
// bounded; empty when nothing usable is left.
std::string plainDocumentName(const std::string& given) {
    // Both separators count, whatever system the client runs on: "C:\docs\plan.pdf" and
    // "docs/plan.pdf" both become "plan.pdf". A name that ends in a separator leaves nothing and
    // comes back empty.
    const size_t slash = given.find_last_of("/\\");
    std::string name = slash == std::string::npos ? given : given.substr(slash + 1);
    std::string out;
    // The cast matters: where char is signed, the bytes of a UTF-8 name are negative and would
    // fail the comparison with 0x20, so accented letters would vanish.
    for (char c : name)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) out.push_back(c);
    // A long name loses its beginning, not its end, so the extension that decides the stored type
    // survives. A name of 250 bytes keeps its last 200.
    if (out.size() > kDocMaxFileNameBytes) out = out.substr(out.size() - kDocMaxFileNameBytes);
    if (out == "." || out == "..") out.clear();
    return out;
}

std::string lowerDocText(std::string text) {
    // tolower is undefined for negative values other than EOF, hence the cast to unsigned char
    // first.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Gives the lower-case text after the last dot, without the dot: "Plan.PDF" gives "pdf" and
// "a.tar.gz" gives "gz". A name without a dot, or with nothing after it, gives an empty extension.
std::string documentExtension(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : lowerDocText(name.substr(dot + 1));
}

// The type the store keeps: pictures and PDF as themselves, everything else as bytes.
std::string documentStoredType(const std::string& extension) {
    // Expects the form documentExtension returns, lower case and without a dot. An extension such
    // as "html" falls through to plain bytes.
    if (extension == "pdf") return "application/pdf";
    if (extension == "png") return "image/png";
    if (extension == "jpg" || extension == "jpeg") return "image/jpeg";
    if (extension == "gif") return "image/gif";
    if (extension == "bmp") return "image/bmp";
    return "application/octet-stream";
}

// Accepts either letter case; checkUpload lowers the text before it queries.
bool isMd5Text(const std::string& text) {
    if (text.size() != 32) return false;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// A member given as text or number, as text; false when present in another type.
bool scalarMember(const Json::Value& body, const char* key, std::string& out, bool& present) {
    // An absent member is not an error here: the result is true and out is left untouched. A
    // caller that requires the member has to test present as well, as remove() does, or check the
    // text itself, as checkUpload does.
    present = body.isMember(key);
    if (!present) return true;
    return zuva::json::scalarText(body[key], out) && !body[key].isNull() && !body[key].isBool();
}

}  // namespace

DocumentApi::DocumentApi(Database& database, UploadStore& uploads, WebFaults& faults, RequestJournal& journal,
                         ServerLog& log, int64_t maxFileBytes)
    : database_(database),
      uploads_(uploads),
      faults_(faults),
      journal_(journal),
      log_(log),
      maxFileBytes_(maxFileBytes) {}

// The table comes first because the index names it, and a failure there skips the index. Both
// statements tolerate existing objects, so this can run at every start.
bool DocumentApi::open(std::string& error) {
    return database_.run(kDocumentsTableSql, {}, &error) && database_.run(kDocumentsIndexSql, {}, &error);
}

void DocumentApi::install(httplib::Server& server) {
    const std::string base = kBase;
    // The upload routes take a ContentReader, so handleUpload receives the body piece by piece and
    // can stop at the size limit instead of having the whole body buffered first. The handlers
    // capture this, so the object must outlive every server it is installed on.
    server.Post(base + "add.do", [this](const httplib::Request& q, httplib::Response& r,
                                        const httplib::ContentReader& c) { handleUpload(q, r, c, false); });
    server.Post(base + "share/add.do", [this](const httplib::Request& q, httplib::Response& r,
                                              const httplib::ContentReader& c) { handleUpload(q, r, c, true); });
    for (const char* call : {"delete", "select", "share/select", "cheakupload", "saveresult"}) {
        // Copied into a string that the handler captures by value, as the handler runs long after
        // this loop has ended. The same name forms the route and later picks the branch in
        // handleJson.
        const std::string name = call;
        server.Post(base + name + ".do",
                    [this, name](const httplib::Request& q, httplib::Response& r) { handleJson(q, r, name); });
    }
    server.Post(kRecordPath, [this](const httplib::Request& q, httplib::Response& r) { handleRecord(q, r); });
}

bool DocumentApi::fault(const std::string& call, const Json::Value& maskedParams, const httplib::Request& request,
                        httplib::Response& response) {
    // Journaling comes before the fault, so a call that gets a fault is recorded too. When this
    // returns true the response is already filled in, and the handler must return without touching
    // it.
    journal_.record(call, maskedParams, journalHeaders(request));
    if (!faults_.apply(call, std::string(), response, &documentFaultShape())) return false;
    log_.line("http POST " + request.path + " " + call + " from " + request.remote_addr + ": fault");
    return true;
}

void DocumentApi::answer(const httplib::Request& request, httplib::Response& response, const std::string& call,
                         const Reply& reply) {
    Json::Value body(Json::objectValue);
    body["errorcode"] = reply.code;
    // Success has a fixed message, so whatever a Reply with code 0 carries in message is not sent.
    body["errormsg"] = reply.code == 0 ? std::string("success") : reply.message;
    // Only a null data member turns into {}. An empty array is not null, so a select without
    // matches still answers [].
    body["data"] = reply.data.isNull() ? Json::Value(Json::objectValue) : reply.data;
    if (reply.fileId >= 0) body["fileId"] = Json::Int64(reply.fileId);
    // Failures travel in errorcode; the HTTP status is 200 for them as well.
    response.status = 200;
    response.set_content(zuva::json::write(body), "application/json");
    // The response is complete by now, so a quiet log drops only the line below.
    if (log_.quiet()) return;
    log_.line("http POST " + request.path + " " + call + " from " + request.remote_addr + ": errorcode " +
              std::to_string(reply.code) + (reply.code == 0 ? std::string() : " " + ServerLog::redact(reply.message)));
}

bool DocumentApi::identify(const std::string& userToken, bool hasToken, const std::string& loginId, bool hasLoginId,
                           Owner& owner, Reply& failure) const {
    // A non-empty token decides alone: if its session is not live the call fails, even when a
    // login_id came along. An empty token counts as none and falls through to login_id.
    if (hasToken && !userToken.empty()) {
        int64_t userId = 0;
        if (!SignOn::liveSession(database_, userToken, docNowSeconds(), userId)) {
            failure = Reply{kWebNoSession, "user_token is not a live session; please log in again", Json::Value(), -1};
            return false;
        }
        // The prefixes keep the two kinds of identity apart: user id 7 becomes "user:7" and
        // login_id "7" becomes "login:7", so neither sees the other's documents.
        owner.key = "user:" + std::to_string(userId);
        return true;
    }
    // Presence is what counts here, not content: a login_id that was sent empty passes and gives
    // the key "login:".
    if (!hasLoginId) {
        failure = Reply{kWebBadRequest, "user_token or login_id is required", Json::Value(), -1};
        return false;
    }
    if (loginId.size() > kDocMaxIdentityBytes) {
        failure = Reply{kWebBadRequest, "login_id is too long", Json::Value(), -1};
        return false;
    }
    owner.key = "login:" + loginId;
    return true;
}

// Expects a full row of the documents table. The address and the extension are worked out on each
// read rather than stored, so every call that returns a document describes it in the same way.
Json::Value DocumentApi::recordOf(const Json::Value& row) const {
    Json::Value record(Json::objectValue);
    record["fileId"] = row["file_id"];
    record["file_name"] = row["file_name"];
    record["file_url"] = uploads_.publicUrl(row["file_url"].asString());
    record["file_size"] = row["file_size"];
    record["file_ext"] = documentExtension(row["file_name"].asString());
    record["md5"] = row["md5"];
    record["course_id"] = row["course_id"];
    record["add_time"] = row["add_time"];
    record["shared"] = row["shared"];
    record["transfer_result"] = row["transfer_result"];
    record["target_type"] = row["target_type"];
    // Left out altogether while the column is NULL, so clients can tell "no type saved" from a
    // type of 0.
    if (!row["transfer_type"].isNull()) record["transfer_type"] = row["transfer_type"];
    return record;
}

// ---- uploads ------------------------------------------------------------------------------------

void DocumentApi::handleUpload(const httplib::Request& request, httplib::Response& response,
                               const httplib::ContentReader& reader, bool shared) {
    const std::string call = shared ? "docs/share/add" : "docs/add";
    // The parts in the order they came, so the journal shows the order too.
    std::vector<httplib::MultipartFormData> parts;
    const bool multipart = request.is_multipart_form_data();
    bool read = false;
    bool tooLarge = false;
    if (multipart) {
        // The reader calls the first function at each part's header and the second for the content
        // that follows, so the newest part is always the one to append to. Returning false from
        // either stops the reading and makes read false. The 17th part does so, one past
        // kDocMaxParts.
        read = reader(
            [&](const httplib::MultipartFormData& part) {
                parts.push_back(part);
                return parts.size() <= kDocMaxParts;
            },
            [&](const char* data, size_t length) {
                if (parts.empty()) return false;
                parts.back().content.append(data, length);
                // The limit holds for each part, text fields included, and is checked after every
                // piece, so memory use stops growing soon after the limit is crossed.
                tooLarge = static_cast<int64_t>(parts.back().content.size()) > maxFileBytes_;
                return !tooLarge;
            });
    } else {
        // Reads and drops a body of another type, so its bytes are not left waiting on the
        // connection; the refusal itself follows after the journal entry.
        reader([](const char*, size_t) { return true; });
    }
    // Returns the first part of that name. The pointer leads into parts, which must not change
    // after this point.
    auto find = [&](const char* name) -> const httplib::MultipartFormData* {
        for (const auto& part : parts)
            if (part.name == name) return &part;
        return nullptr;
    };
    // A missing part and an empty one both read as empty text. Where the difference matters, as
    // for identify(), find() is asked too.
    auto text = [&](const char* name) {
        const httplib::MultipartFormData* part = find(name);
        return part ? part->content : std::string();
    };

    Json::Value params(Json::objectValue);
    Json::Value order(Json::arrayValue);
    for (const auto& part : parts) {
        order.append(part.name);
        if (part.name == "file") {
            // The journal gets the cleaned name and the size of the file, never its content.
            params["file"] = plainDocumentName(part.filename);
            params["file_size"] = Json::UInt64(part.content.size());
            params["file_content_type"] = part.content_type;
        } else if (!params.isMember(part.name)) {
            params[part.name] = part.content;
        }
    }
    params["parts"] = order;
    if (fault(call, maskedForJournal(params), request, response)) return;
    if (!multipart)
        return answer(request, response, call, Reply{kWebBadRequest, "the body must be multipart/form-data", {}, -1});
    // Has to come before the test of read: stopping at the limit also makes read false, and the
    // caller would be told that the body is malformed.
    if (tooLarge)
        return answer(
            request, response, call,
            Reply{kWebBadRequest, "the file is over the limit of " + std::to_string(maxFileBytes_) + " bytes", {}, -1});
    if (!read) return answer(request, response, call, Reply{kWebBadRequest, "the multipart body is malformed", {}, -1});
    if (text("flag") != kDocUploadFlag)
        return answer(request, response, call, Reply{kWebBadRequest, "flag must be \"document\"", {}, -1});
    Owner owner;
    Reply failure;
    if (!identify(text("user_token"), find("user_token") != nullptr, text("login_id"), find("login_id") != nullptr,
                  owner, failure))
        return answer(request, response, call, failure);
    const std::string courseId = text("course_id");
    if (courseId.size() > kDocMaxIdentityBytes)
        return answer(request, response, call, Reply{kWebBadRequest, "course_id is too long", {}, -1});
    const httplib::MultipartFormData* filePart = find("file");
    if (!filePart || filePart->filename.empty())
        return answer(request, response, call,
                      Reply{kWebBadRequest, "a \"file\" part with a file name is required", {}, -1});
    const httplib::MultipartFormData& file = *filePart;
    const std::string name = plainDocumentName(file.filename);
    if (name.empty())
        return answer(request, response, call, Reply{kWebBadRequest, "the file name is not usable", {}, -1});
    if (file.content.empty())
        return answer(request, response, call, Reply{kWebBadRequest, "the file is empty", {}, -1});

    // The type the client declares ("image/png" for every file) means nothing; the name's own
    // extension decides, and the store serves nothing as a page.
    const std::string extension = documentExtension(name);
    // The bytes are stored before the row is written, since the row needs the name the store gives
    // them. An empty name means the store failed.
    const std::string stored = uploads_.storeOwn(file.content, extension, documentStoredType(extension));
    if (stored.empty())
        return answer(request, response, call, Reply{kWebServerError, "the file could not be stored", {}, -1});
    const int64_t id = database_.insert(
        "INSERT INTO documents(owner, shared, course_id, file_name, file_url, file_size, md5, add_time) "
        "VALUES(?, ?, ?, ?, ?, ?, ?, ?)",
        {owner.key, shared ? 1 : 0, courseId, name, std::string(kDocStoredPrefix) + stored,
         static_cast<int64_t>(file.content.size()), crypto::md5Hex(file.content), docNowSeconds()});
    if (id < 0)
        return answer(request, response, call, Reply{kWebServerError, "the document could not be stored", {}, -1});
    // The row is read back, so the answer has the same form as a later select, with the id also at
    // the top level as fileId.
    answer(request, response, call,
           Reply{0, std::string(), recordOf(database_.row("SELECT * FROM documents WHERE file_id = ?", {id})), id});
}

// ---- JSON calls ---------------------------------------------------------------------------------

void DocumentApi::handleJson(const httplib::Request& request, httplib::Response& response, const std::string& name) {
    const std::string call = "docs/" + name;
    Json::Value body;
    const bool parsed = zuva::json::parseObject(request.body, body);
    // An unparsable body is journaled as {}, so the attempt still shows up in the journal.
    if (fault(call, parsed ? maskedForJournal(body) : Json::Value(Json::objectValue), request, response)) return;
    if (!parsed)
        return answer(request, response, call, Reply{kWebBadRequest, "the body must be a JSON object", {}, -1});

    std::string token, loginId;
    bool hasToken = false, hasLoginId = false;
    if (!scalarMember(body, "user_token", token, hasToken) || !scalarMember(body, "login_id", loginId, hasLoginId))
        return answer(request, response, call, Reply{kWebBadRequest, "user_token and login_id must be text", {}, -1});
    Owner owner;
    Reply failure;
    if (!identify(token, hasToken, loginId, hasLoginId, owner, failure))
        return answer(request, response, call, failure);

    Reply reply;
    // The names are the ones install() registers. The last branch takes whatever is left, which
    // today is "saveresult", so a name added there needs its own branch here.
    if (name == "delete") {
        reply = remove(body, owner);
    } else if (name == "select") {
        reply = select(body, owner, false);
    } else if (name == "share/select") {
        reply = select(body, owner, true);
    } else if (name == "cheakupload") {
        reply = checkUpload(body, owner);
    } else {
        reply = saveResult(body, owner);
    }
    answer(request, response, call, reply);
}

DocumentApi::Reply DocumentApi::remove(const Json::Value& body, const Owner& owner) {
    std::string text;
    bool present = false;
    // A single id may come as a number, as in {"fileIds": 12}, because scalarMember accepts both
    // forms.
    if (!scalarMember(body, "fileIds", text, present) || !present || text.empty())
        return Reply{kWebBadRequest, "fileIds is required: document ids separated by \",\"", {}, -1};
    std::set<int64_t> ids;
    size_t start = 0;
    // With "12,7" the items are "12" at 0 and "7" at 3, then start becomes 5 and the loop ends.
    // Using <= makes a trailing comma count: for "12," start becomes 3, the text's size, and the
    // empty item is refused.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        const std::string item = text.substr(start, comma - start);
        // Any number of 18 digits fits in int64_t, so std::stoll below cannot overflow and throw.
        // Signs and spaces are refused as well.
        if (item.empty() || item.size() > 18 || item.find_first_not_of("0123456789") != std::string::npos)
            return Reply{kWebBadRequest, "fileIds must be document ids separated by \",\"", {}, -1};
        // The set removes duplicates. Otherwise "7,7" would delete the row once, find nothing the
        // second time and roll everything back.
        ids.insert(std::stoll(item));
        if (ids.size() > kDocMaxIdsPerDelete) return Reply{kWebBadRequest, "too many fileIds", {}, -1};
        start = comma + 1;
    }
    // All or nothing, in one step: an id that is not the caller's (or went meanwhile) undoes the rest.
    Json::Value removed(Json::arrayValue);
    // -1 means that no id was missing; parsed ids are never negative.
    int64_t missing = -1;
    const bool done = database_.transaction([&] {
        for (int64_t id : ids) {
            if (!database_.run("DELETE FROM documents WHERE file_id = ? AND owner = ?", {id, owner.key})) return false;
            // changes() reports on the latest statement that modified rows, so it has to follow
            // the DELETE directly. Zero covers both an unknown id and one with another owner, and
            // the caller gets the same answer for both.
            if (database_.number("SELECT changes()") != 1) {
                missing = id;
                return false;
            }
            removed.append(Json::Int64(id));
        }
        return true;
    });
    // Tested before done, because a missing id also makes the transaction fail and would otherwise
    // be reported as a server error.
    if (missing >= 0) return Reply{kWebNotFound, "no such document: " + std::to_string(missing), {}, -1};
    if (!done) return Reply{kWebServerError, "the documents could not be deleted", {}, -1};
    Json::Value data(Json::objectValue);
    data["fileIds"] = removed;
    return Reply{0, std::string(), data, -1};
}

DocumentApi::Reply DocumentApi::select(const Json::Value& body, const Owner& owner, bool shared) {
    std::string courseId;
    bool present = false;
    if (!scalarMember(body, "course_id", courseId, present))
        return Reply{kWebBadRequest, "course_id must be text", {}, -1};
    Json::Value rows;
    // An empty course_id counts as not given. Without a course, share/select lists only what the
    // caller shared; with one, it lists the shared documents of every owner in that course.
    if (shared && !courseId.empty()) {
        // A course's shared documents are everybody's in that course.
        rows =
            database_.rows("SELECT * FROM documents WHERE shared = 1 AND course_id = ? ORDER BY file_id", {courseId});
    } else if (courseId.empty()) {
        rows = database_.rows("SELECT * FROM documents WHERE owner = ? AND shared = ? ORDER BY file_id",
                              {owner.key, shared ? 1 : 0});
    } else {
        // shared can be written as 0 here, since a shared query with a course was taken by the
        // first branch.
        rows =
            database_.rows("SELECT * FROM documents WHERE owner = ? AND shared = 0 AND course_id = ? ORDER BY file_id",
                           {owner.key, courseId});
    }
    Json::Value list(Json::arrayValue);
    for (const Json::Value& row : rows) list.append(recordOf(row));
    return Reply{0, std::string(), list, -1};
}

DocumentApi::Reply DocumentApi::checkUpload(const Json::Value& body, const Owner& owner) {
    std::string md5;
    bool present = false;
    // An absent md5 leaves the text empty, which fails the length test, so present needs no check
    // of its own.
    if (!scalarMember(body, "md5", md5, present) || !isMd5Text(md5))
        return Reply{kWebBadRequest, "md5 must be 32 hexadecimal digits", {}, -1};
    // The same content may be uploaded more than once, and the row with the lowest id is returned.
    // Shared and private uploads both count, but only the caller's own.
    const Json::Value row = database_.row(
        "SELECT * FROM documents WHERE owner = ? AND md5 = ? ORDER BY file_id LIMIT 1", {owner.key, lowerDocText(md5)});
    Json::Value data(Json::objectValue);
    data["exists"] = row.isObject();
    if (row.isObject()) data["document"] = recordOf(row);
    return Reply{0, std::string(), data, -1};
}

DocumentApi::Reply DocumentApi::saveResult(const Json::Value& body, const Owner& owner) {
    int64_t fileId = 0;
    if (!zuva::json::tryGetInt64(body, "file_id", fileId))
        return Reply{kWebBadRequest, "file_id must be a number", {}, -1};
    const std::string target = zuva::json::getString(body, "target_type");
    if (target != "jpg" && target != "html") return Reply{kWebBadRequest, "target_type must be jpg or html", {}, -1};
    SqlValue transferType;
    if (body.isMember("transfer_type")) {
        int64_t type = 0;
        if (!zuva::json::tryGetInt64(body, "transfer_type", type))
            return Reply{kWebBadRequest, "transfer_type must be a number", {}, -1};
        transferType = SqlValue(type);
    }
    if (!body.isMember("transfer_result")) return Reply{kWebBadRequest, "transfer_result is required", {}, -1};
    const Json::Value& given = body["transfer_result"];
    // Text is kept as it is and any other JSON value is stored in its written form. The size check
    // below applies to the text that will be stored; exactly 65536 bytes still pass.
    const std::string result = given.isString() ? given.asString() : zuva::json::write(given);
    if (result.size() > kDocMaxResultBytes) return Reply{kWebBadRequest, "transfer_result is too long", {}, -1};
    bool found = false;
    const bool stored = database_.transaction([&] {
        if (!database_.run("UPDATE documents SET transfer_result = ?, target_type = ?, transfer_type = ? "
                           "WHERE file_id = ? AND owner = ?",
                           {result, target, transferType, fileId, owner.key}))
            return false;
        // An UPDATE that matches no row is not a database error, so the transaction succeeds and
        // found carries the difference. SQLite counts matched rows even if the values stay equal,
        // so saving the same result twice still finds the document.
        found = database_.number("SELECT changes()") == 1;
        return true;
    });
    if (!stored) return Reply{kWebServerError, "the result could not be stored", {}, -1};
    if (!found) return Reply{kWebNotFound, "no such document: " + std::to_string(fileId), {}, -1};
    // Selecting by id alone is enough here, because the UPDATE has just matched this id together
    // with the owner.
    return Reply{0, std::string(), recordOf(database_.row("SELECT * FROM documents WHERE file_id = ?", {fileId})), -1};
}

// ---- the record host ----------------------------------------------------------------------------

void DocumentApi::handleRecord(const httplib::Request& request, httplib::Response& response) {
    const std::string call = "docs/record";
    Json::Value record;
    const bool parsed = zuva::json::parseObject(request.body, record);
    if (fault(call, parsed ? maskedForJournal(record) : Json::Value(Json::objectValue), request, response)) return;
    if (!parsed)
        return answer(request, response, call, Reply{kWebBadRequest, "the body must be a JSON object", {}, -1});
    // Takes any JSON object and asks for no identity, so user_id is NULL. The reports table is not
    // created by open() and has to exist already.
    if (database_.insert("INSERT INTO reports(kind, user_id, body, add_time) VALUES('clientrecord', NULL, ?, ?)",
                         {zuva::json::write(record), docNowSeconds()}) < 0)
        return answer(request, response, call, Reply{kWebServerError, "the record could not be stored", {}, -1});
    // A default Reply has code 0 and null data, so the client gets "success" with an empty object.
    answer(request, response, call, Reply{});
}

}  // namespace localserver
}  // namespace orvane
