/*
 * Takes signed PUTs into the upload store's folder and serves the files back by GET, on whichever
 * servers install() is called for. A PUT's headers pass checkPut() twice: once before a waiting
 * sender is told to continue, and again in handlePut(), which then lets BodyFile receive the body.
 * checkPut() changes nothing in the store, so repeating it is harmless. Each handler journals the
 * request first, then lets an injected fault take over the reply, and only then does its real
 * work.
 */
#include "objectstore.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "httplistener.h"
#include "serverlog.h"
#include "store/bodyfile.h"
#include "store/crypto.h"
#include "web/requestjournal.h"
#include "web/uploadstore.h"
#include "web/webfaults.h"

namespace orvane {
namespace localserver {

namespace {

// Group 1 is the object name without its slash. The pattern is only a first sieve: a name that
// matches it but that storedName() rejects gets 400 on PUT and 404 on GET.
constexpr const char* kObjectPattern = R"(/([0-9A-Za-z]{32}\.[0-9A-Za-z]{1,10}))";

void answer(httplib::Response& response, int status, const std::string& code) {
    response.status = status;
    response.set_content(code + "\n", "text/plain");
    // A refused body stays unread: the listener ends the connection after this reply.
    if (status >= 400) response.set_header("Connection", "close");
}

// Answers a refusal; false, for a check to return.
bool refused(httplib::Response& response, int status, const std::string& code) {
    answer(response, status, code);
    return false;
}

// "ddd, dd MMM yyyy HH:mm:ss GMT" as seconds since the epoch; -1 when it is not that.
int64_t parseHttpDate(const std::string& text) {
    struct tm parts = {};
    // strptime returns the first unread character, so trailing text is refused as well as a
    // mismatch. The fields are GMT, hence timegm below: mktime would shift the result by the local
    // time zone.
    const char* end = strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &parts);
    if (!end || *end != '\0') return -1;
    return static_cast<int64_t>(timegm(&parts));
}

// Stored uploads are never pages: only pictures and PDF keep their type, the rest is bytes.
std::string contentTypeOf(const std::string& name) {
    // The comparisons are case-sensitive and rely on handleGet() passing a name whose suffix
    // storedName() has already lowered.
    const std::string extension = name.substr(name.rfind('.') + 1);
    if (extension == "jpg" || extension == "jpeg") return "image/jpeg";
    if (extension == "png") return "image/png";
    if (extension == "gif") return "image/gif";
    if (extension == "pdf") return "application/pdf";
    return "application/octet-stream";
}

}  // namespace

ObjectStore::ObjectStore(const Credentials& credentials, int64_t maxBytes, UploadStore& uploads, WebFaults& faults,
                         RequestJournal& journal, ServerLog& log)
    : credentials_(credentials),
      maxBytes_(maxBytes),
      uploads_(uploads),
      faults_(faults),
      journal_(journal),
      log_(log) {}

std::string ObjectStore::sign(const std::string& secret, const std::string& contentMd5, const std::string& contentType,
                              const std::string& date, const std::string& bucket, const std::string& name) {
    // An absent header still keeps its line: a PDF sent without Content-MD5 signs
    // "PUT\n\napplication/pdf\n" and then the date and resource.
    const std::string message = "PUT\n" + contentMd5 + "\n" + contentType + "\n" + date + "\n/" + bucket + "/" + name;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha1(), secret.data(), static_cast<int>(secret.size()),
         reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest, &length);
    // The digest is raw bytes and may contain zeros, so its length is passed explicitly: 20 bytes
    // for SHA-1, which become 28 Base64 characters.
    return crypto::base64Encode(std::string(reinterpret_cast<const char*>(digest), length));
}

std::string ObjectStore::storedName(const std::string& objectName) {
    std::string name = objectName;
    const size_t dot = name.find('.');
    if (dot == std::string::npos) return std::string();
    for (size_t i = 0; i < name.size(); ++i)
        name[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    return UploadStore::isStoreName(name) ? name : std::string();
}

void ObjectStore::install(httplib::Server& server, HttpListener& listener, const std::string& role,
                          int64_t maxBodyBytes) {
    // The smaller limit wins: with 50 MB for the store and 40 MB for the listener, a 45 MB body is
    // refused.
    const int64_t maxBytes = std::min(maxBytes_, maxBodyBytes);
    listener.checkBeforeContinue("PUT", kObjectPattern,
                                 [this, maxBytes](const httplib::Request& q, httplib::Response& r) {
                                     // This Put is thrown away. handlePut() fills its own, since a
                                     // sender may not wait for the go-ahead and the name may be
                                     // taken in the meantime.
                                     Put put;
                                     return checkPut(q, r, maxBytes, put);
                                 });
    server.Put(kObjectPattern, [this, role, maxBytes](const httplib::Request& q, httplib::Response& r,
                                                      const httplib::ContentReader& reader) {
        handlePut(q, r, reader, role, maxBytes);
    });
    server.Get(kObjectPattern,
               [this, role](const httplib::Request& q, httplib::Response& r) { handleGet(q, r, role); });
}

bool ObjectStore::checkPut(const httplib::Request& request, httplib::Response& response, int64_t maxBytes,
                           Put& put) const {
    const std::string objectName = request.matches.size() > 1 ? request.matches[1].str() : std::string();
    put.name = storedName(objectName);
    if (put.name.empty()) return refused(response, 400, "InvalidObjectName");
    // The listener lets only plain digits through as a length; a chunked body has none.
    const std::string lengthText = request.get_header_value("Content-Length");
    // Eighteen digits fit in an int64_t, so the std::stoll below cannot overflow.
    if (lengthText.empty() || lengthText.size() > 18) return refused(response, 411, "MissingContentLength");
    // Who sends comes first: a sender without the key learns nothing of the store's limits or names.
    const std::string date = request.get_header_value("Date");
    const int64_t sent = parseHttpDate(date);
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    // The window is inclusive on both sides: a Date 900 seconds off passes, 901 is refused. An
    // unreadable date is -1 and ends here too.
    if (sent < 0 || sent > now + kDateWindowSeconds || sent < now - kDateWindowSeconds)
        return refused(response, 403, "RequestTimeTooSkewed");
    const std::string contentMd5 = request.get_header_value("Content-MD5");
    // A missing header is allowed and leaves `expectedMd5` empty, so no digest is demanded of the
    // body. A header that is present but empty is refused, as it does not decode to 16 bytes.
    if (request.has_header("Content-MD5") &&
        (!crypto::base64Decode(contentMd5, put.expectedMd5) || put.expectedMd5.size() != 16))
        return refused(response, 400, "InvalidDigest");
    // Built from the header texts and the object name exactly as sent, not from `put.name`: the
    // sender signed its own spelling, and a lowered name would give another signature.
    const std::string expected = "OSS " + credentials_.keyId + ":" +
                                 sign(credentials_.keySecret, contentMd5, request.get_header_value("Content-Type"),
                                      date, credentials_.bucket, objectName);
    if (!crypto::sameSecret(request.get_header_value("Authorization"), expected))
        return refused(response, 403, "SignatureDoesNotMatch");
    put.length = std::stoll(lengthText);
    if (put.length > maxBytes) return refused(response, 413, "EntityTooLarge");
    put.path = uploads_.pathOf(put.name);
    std::error_code ignored;
    // The error code keeps exists() from throwing. This early answer spares the sender the upload,
    // but it does not reserve the name; the Busy and Exists outcomes in handlePut() cover a name
    // taken afterwards.
    if (put.path.empty() || std::filesystem::exists(put.path, ignored)) return refused(response, 409, "ObjectExists");
    return true;
}

void ObjectStore::handlePut(const httplib::Request& request, httplib::Response& response,
                            const httplib::ContentReader& reader, const std::string& role, int64_t maxBytes) {
    const std::string objectName = request.matches[1];
    const std::string lengthText = request.get_header_value("Content-Length");
    Json::Value params(Json::objectValue);
    params["name"] = objectName;
    params["length"] = lengthText;
    // Recorded before the fault and the checks, so a PUT that either of them turns away here is in
    // the journal too.
    journal_.record("store/put/" + role, params, journalHeaders(request));
    if (faults_.apply("store/put/" + role, std::string(), response)) {
        // A fault replies without reading the body; on a kept connection those bytes would be
        // taken for the next request.
        response.set_header("Connection", "close");
        return;
    }

    Put put;
    if (!checkPut(request, response, maxBytes, put)) return;
    const BodyFile::Result body = BodyFile::receive(reader, put.path, put.length, put.expectedMd5);
    // Only Stored goes on to the success reply; every other outcome returns its own error.
    switch (body.outcome) {
        case BodyFile::Outcome::Stored:
            break;
        case BodyFile::Outcome::Busy:
        case BodyFile::Outcome::Exists:
            return answer(response, 409, "ObjectExists");
        case BodyFile::Outcome::WrongLength:
            return answer(response, 400, "IncompleteBody");
        case BodyFile::Outcome::WrongDigest:
            log_.line("store: put " + put.name + " refused, its body is not the Content-MD5 it was signed with");
            return answer(response, 400, "BadDigest");
        case BodyFile::Outcome::WriteFailed:
            return answer(response, 500, "InternalError");
    }
    log_.line("store: put " + put.name + " (" + std::to_string(body.received) + " bytes) on the " + role + " host");
    response.status = 200;
    // The ETag is the MD5 of the body as received, 32 hex digits inside the quotes the header's
    // syntax requires.
    response.set_header("ETag", "\"" + crypto::toHex(body.md5) + "\"");
}

void ObjectStore::handleGet(const httplib::Request& request, httplib::Response& response, const std::string& role) {
    const std::string objectName = request.matches[1];
    Json::Value params(Json::objectValue);
    params["name"] = objectName;
    journal_.record("store/get/" + role, params, journalHeaders(request));
    if (faults_.apply("store/get/" + role, std::string(), response)) return;
    const std::string name = storedName(objectName);
    const std::string path = name.empty() ? std::string() : uploads_.pathOf(name);
    std::ifstream in(path, std::ios::binary);
    // A rejected name, an empty path and a file that cannot be opened all give the same 404.
    if (path.empty() || !in) return answer(response, 404, "NoSuchKey");
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Keeps a browser from guessing a type from the content, so an upload sent as plain bytes is
    // not shown as a page.
    response.set_header("X-Content-Type-Options", "nosniff");
    response.set_content(bytes, contentTypeOf(name).c_str());
}

}  // namespace localserver
}  // namespace orvane
