/*
 * Hands out random file names, takes the files by PUT and serves them by GET, with a row per name
 * in the uploads table as the shared state. reserve inserts the row, checkPut holds a PUT's
 * headers against it, handlePut receives the body and then sets stored to 1, and handleGet serves
 * only rows with that mark. storeOwn bypasses HTTP and inserts a row that is already finished.
 * open must run before start, since it sets the folder and the size limit that start passes to the
 * listener.
 */
#include "uploadstore.h"

#include <httplib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>

#include "store/bodyfile.h"
#include "store/crypto.h"
#include "store/datafolder.h"

namespace orvane {
namespace localserver {

namespace {

constexpr size_t kNameHexDigits = 32;
constexpr size_t kMaxExtensionLength = 10;
constexpr size_t kUploadWorkers = 8;
constexpr size_t kReadChunkBytes = 64 * 1024;
constexpr const char* kUploadPrefix = "/upload/";
// Must agree with kUploadPrefix, from which reserve builds the address. The group also matches an
// empty name; pathOf then returns no path and checkPut answers 404.
constexpr const char* kUploadPattern = R"(/upload/([^/]*))";
constexpr const char* kFilesPrefix = "/files/";
// The form found in database values, without the leading slash; publicUrl puts the slash in when
// it joins the value to baseUrl.
constexpr const char* kStoredPrefix = "files/";

// The extension a name may carry: a plain lower-case word of letters and digits.
std::string plainExtension(const std::string& type) {
    // One character outside letters and digits drops the whole extension instead of being cut out:
    // "MP4" gives "mp4", while "tar.gz" and "image/png" give an empty string. So does a word of 11
    // characters, one over the limit.
    std::string extension;
    for (char c : type) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (!std::isalnum(u)) return std::string();
        extension.push_back(static_cast<char>(std::tolower(u)));
    }
    return extension.size() <= kMaxExtensionLength ? extension : std::string();
}

// Decides whether an uploader's content type may go back out as a response header. SVG is left out
// because it can carry scripts, and the separators and line breaks because they could add
// parameters or further headers. The match is exact: "video/mp4" passes, "video/mp4; codecs=avc1"
// and "Image/png" do not.
bool servableType(const std::string& type) {
    for (const char* prefix : {"image/", "audio/", "video/"}) {
        const std::string start(prefix);
        if (type.compare(0, start.size(), start) == 0 && type.find("svg") == std::string::npos &&
            type.find_first_of(";,\r\n") == std::string::npos && type.size() < 64)
            return true;
    }
    return type == "application/pdf";
}

int64_t uploadTimeNow() { return static_cast<int64_t>(std::time(nullptr)); }

}  // namespace

UploadStore::UploadStore(Database& database, WebFaults& faults, RequestJournal& journal, ServerLog& log)
    : database_(database), faults_(faults), journal_(journal), log_(log) {}

// The handlers use folder_ and host_, which are declared after listener_ and therefore destroyed
// before it, so the listener is stopped here while they still exist.
UploadStore::~UploadStore() { stop(); }

bool UploadStore::open(const std::string& dataFolder, int64_t maxBytes, std::string& error) {
    folder_ = dataFolder + "/" + kFolderName;
    maxBytes_ = maxBytes;
    if (!makeFolders(folder_, 0700, error)) return false;
    // The data folder is this server's alone, so partial files are what an earlier run left; they
    // would keep their names claimed.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder_, ignored)) {
        const std::string name = entry.path().filename().string();
        const std::string partialSuffix = BodyFile::kPartialSuffix;
        // The start of the name's tail, as long as the suffix. For a name shorter than the suffix
        // it is 0, which keeps compare within range; the whole name is then compared and cannot
        // match.
        const size_t suffix = name.size() - std::min(name.size(), partialSuffix.size());
        if (name.compare(suffix, std::string::npos, partialSuffix) == 0) std::filesystem::remove(entry.path(), ignored);
    }
    return true;
}

bool UploadStore::start(const std::string& host, int port, std::string& error) {
    // baseUrl combines this host with the listener's own port, so the addresses reserve gives out
    // follow the port the listener reports.
    host_ = host;
    HttpListener::Settings settings;
    settings.workers = kUploadWorkers;
    settings.maxBodyBytes = static_cast<size_t>(maxBytes_);
    return listener_.start(
        host, port, settings,
        [this](httplib::Server& server) {
            server.Put(kUploadPattern, [this](const httplib::Request& q, httplib::Response& r,
                                              const httplib::ContentReader& reader) { handlePut(q, r, reader); });
            // The same check runs here and again in handlePut. Here a refusal can be answered
            // before the client sends a large body, and the reserved length is of no use, so it is
            // dropped.
            listener_.checkBeforeContinue("PUT", kUploadPattern,
                                          [this](const httplib::Request& q, httplib::Response& r) {
                                              int64_t declared = 0;
                                              return checkPut(q, r, declared);
                                          });
            // Must agree with kFilesPrefix and kStoredPrefix, which form the addresses that lead
            // here.
            server.Get(R"(/files/([^/]*))",
                       [this](const httplib::Request& q, httplib::Response& r) { handleGet(q, r); });
            // Run inside the listener's setup, after the store's own routes; a route added once
            // start has been called is not installed by that start.
            for (const auto& install : extraRoutes_) install(server, listener_);
        },
        error);
}

void UploadStore::stop() { listener_.stop(); }

// Guards every path that pathOf builds: with only hex digits, one dot and a plain extension, a
// name can hold neither a slash nor "..". The longest accepted name has 32 + 1 + 10 = 43
// characters.
bool UploadStore::isStoreName(const std::string& name) {
    if (name.size() < kNameHexDigits) return false;
    for (size_t i = 0; i < kNameHexDigits; ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    if (name.size() == kNameHexDigits) return true;
    if (name[kNameHexDigits] != '.') return false;
    const std::string extension = name.substr(kNameHexDigits + 1);
    // The comparison accepts only what plainExtension leaves unchanged, so "PNG" fails because it
    // would become "png". A name ending in its dot has an empty extension and fails too.
    return !extension.empty() && plainExtension(extension) == extension;
}

std::string UploadStore::newName(const std::string& type) const {
    const std::string extension = plainExtension(type);
    // Half the digit count is passed because one byte makes two hex digits: 16 bytes give the 32
    // digits isStoreName asks for. A type without a plain extension gives a name without a dot.
    return crypto::randomHex(kNameHexDigits / 2) + (extension.empty() ? std::string() : "." + extension);
}

// An empty result means the name is not the store's own; callers with a name from a request must
// test for it before touching the disk.
std::string UploadStore::pathOf(const std::string& name) const {
    return isStoreName(name) ? folder_ + "/" + name : std::string();
}

std::string UploadStore::baseUrl() const { return "http://" + host_ + ":" + std::to_string(listener_.port()); }

std::string UploadStore::publicUrl(const std::string& stored) const {
    if (stored.compare(0, std::string(kStoredPrefix).size(), kStoredPrefix) != 0) return stored;
    return baseUrl() + "/" + stored;
}

// Zero and exactly maxBytes_ are both allowed. `out` is filled only once the row exists, so an
// address given out has a reservation behind it.
bool UploadStore::reserve(int64_t userId, int64_t length, const std::string& type, Addresses& out, std::string& error) {
    if (length < 0) {
        error = "file_length must be 0 or more";
        return false;
    }
    if (length > maxBytes_) {
        error = "file_length is over the store's limit of " + std::to_string(maxBytes_) + " bytes";
        return false;
    }
    const std::string name = newName(type);
    // `type` is kept as the caller gave it, but only until the upload: handlePut replaces it with
    // the PUT's own Content-Type.
    if (database_.insert("INSERT INTO uploads(name, user_id, declared_length, content_type, created_at) "
                         "VALUES(?, ?, ?, ?, ?)",
                         {name, userId, length, type, uploadTimeNow()}) < 0) {
        error = "the store cannot take a file now";
        return false;
    }
    out.fileUrl = baseUrl() + kFilesPrefix + name;
    out.uploadUrl = baseUrl() + kUploadPrefix + name;
    return true;
}

std::string UploadStore::storeOwn(const std::string& bytes, const std::string& extension,
                                  const std::string& contentType) {
    const std::string name = newName(extension);
    std::ofstream out(pathOf(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Buffered bytes may fail to reach the disk only at close, so the stream is tested after it.
    // An empty name tells the caller that nothing was stored.
    if (!out) return std::string();
    // With stored already 1, handleGet serves the file at once and a PUT to its name gets 409.
    // User 0 stands in the row because no caller reserved it.
    database_.insert(
        "INSERT INTO uploads(name, user_id, declared_length, content_type, stored, created_at) "
        "VALUES(?, 0, ?, ?, 1, ?)",
        {name, static_cast<int64_t>(bytes.size()), contentType, uploadTimeNow()});
    return name;
}

void UploadStore::answerText(const httplib::Request& request, httplib::Response& response, int status,
                             const std::string& text) {
    response.status = status;
    response.set_content(text + "\n", "text/plain");
    // A refused body is left unread, so the connection cannot carry another request.
    if (status >= 400 && request.method != "GET") {
        response.set_header("Connection", "close");
        listener_.refuseRestOfConnection(request);
    }
}

// Answers the first failed test in this order: unknown name 404, already stored 409, no length
// 411, over the limit 413, other than reserved 400. `declared` is meaningful only when the result
// is true.
bool UploadStore::checkPut(const httplib::Request& request, httplib::Response& response, int64_t& declared) {
    const std::string name = request.matches.size() > 1 ? request.matches[1].str() : std::string();
    const std::string path = pathOf(name);
    // The path serves only as a test of the name here; a name outside the pattern is not looked up
    // at all.
    const Json::Value slot = path.empty()
                                 ? Json::Value()
                                 : database_.row("SELECT declared_length, stored FROM uploads WHERE name = ?", {name});
    if (!slot.isObject()) {
        answerText(request, response, 404, "no upload was reserved under this name");
        log_.line("upload: PUT of an unknown name " + ServerLog::redact(name) + " refused");
        return false;
    }
    if (slot["stored"].asInt() != 0) {
        answerText(request, response, 409, "this name holds a file already");
        return false;
    }
    if (!request.has_header("Content-Length")) {
        answerText(request, response, 411, "Content-Length is required");
        return false;
    }
    const std::string lengthText = request.get_header_value("Content-Length");
    declared = slot["declared_length"].asInt64();
    // At most 18 digits, so std::stoll below cannot overflow. Longer or non-numeric text skips the
    // limit test and fails the comparison with the reserved length instead.
    const bool digits = !lengthText.empty() && lengthText.size() < 19 &&
                        lengthText.find_first_not_of("0123456789") == std::string::npos;
    if (digits && std::stoll(lengthText) > maxBytes_) {
        answerText(request, response, 413,
                   "the body is over the store's limit of " + std::to_string(maxBytes_) + " bytes");
        return false;
    }
    // Compared as text, so only the plain decimal form passes: with 5000 reserved, "5000" is
    // accepted, while "4999" and "05000" get 400.
    if (lengthText != std::to_string(declared)) {
        answerText(request, response, 400,
                   "Content-Length " + lengthText + " is not the reserved " + std::to_string(declared));
        return false;
    }
    return true;
}

void UploadStore::handlePut(const httplib::Request& request, httplib::Response& response,
                            const httplib::ContentReader& reader) {
    const std::string name = request.matches.size() > 1 ? request.matches[1].str() : std::string();
    Json::Value params(Json::objectValue);
    params["name"] = name;
    journal_.record("upload/put", params, journalHeaders(request));
    // True means the fault has taken over the answer, so nothing may be checked or stored after
    // it. The journal entry comes first and so exists for such requests too.
    if (faults_.apply("upload/put", std::string(), response)) return;

    int64_t declared = 0;
    if (!checkPut(request, response, declared)) return;
    const std::string path = pathOf(name);
    // The reservation is checked before this, but two PUTs to one name can both pass that check;
    // Busy and Exists are how the second one is turned away here.
    const BodyFile::Result body = BodyFile::receive(reader, path, declared);
    switch (body.outcome) {
        case BodyFile::Outcome::Stored:
            break;
        case BodyFile::Outcome::Busy:
            return answerText(request, response, 409, "another upload to this name is running");
        case BodyFile::Outcome::Exists:
            return answerText(request, response, 409, "this name holds a file already");
        case BodyFile::Outcome::WrongLength:
        case BodyFile::Outcome::WrongDigest:
            return answerText(request, response, 400, "the body did not match its Content-Length");
        case BodyFile::Outcome::WriteFailed:
            return answerText(request, response, 500, "the store cannot write");
    }
    // Without this header the stored type is empty, and handleGet then serves the file as
    // application/octet-stream.
    const std::string contentType = request.get_header_value("Content-Type");
    bool recorded = false;
    database_.transaction([&] {
        // An UPDATE that matches no row still succeeds, so changes() has to confirm that exactly
        // one row went from 0 to 1. It reports on the latest change, so no other write may come
        // between the two statements.
        recorded = database_.run("UPDATE uploads SET stored = 1, content_type = ? WHERE name = ? AND stored = 0",
                                 {contentType, name}) &&
                   database_.number("SELECT changes()") == 1;
        return recorded;
    });
    if (!recorded) {
        // A file the store does not list would never be served nor replaced: it goes.
        std::remove(path.c_str());
        answerText(request, response, 500, "the store could not record the file");
        log_.line("upload: " + name + " not recorded, the file is removed");
        return;
    }
    answerText(request, response, 200, "stored");
    log_.line("upload: stored " + name + " (" + std::to_string(body.received) + " bytes)");
}

void UploadStore::handleGet(const httplib::Request& request, httplib::Response& response) {
    const std::string name = request.matches.size() > 1 ? request.matches[1].str() : std::string();
    Json::Value params(Json::objectValue);
    params["name"] = name;
    journal_.record("upload/get", params, journalHeaders(request));
    if (faults_.apply("upload/get", std::string(), response)) return;

    const std::string path = pathOf(name);
    const Json::Value stored =
        path.empty() ? Json::Value()
                     : database_.row("SELECT content_type FROM uploads WHERE name = ? AND stored = 1", {name});
    struct stat info {};
    // The row alone is not enough: the file may have gone from the folder since, and its size is
    // needed below.
    if (!stored.isObject() || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        answerText(request, response, 404, "no such file");
        return;
    }
    // A content type as the uploader sent it is served only for pictures, sound, video and PDF:
    // stored uploads are never served as pages or scripts.
    std::string contentType = stored["content_type"].asString();
    if (!servableType(contentType)) contentType = "application/octet-stream";
    response.set_header("X-Content-Type-Options", "nosniff");
    // Players seek with byte ranges (a looped preview starts again at 0): a range is answered as a
    // part, 206, and httplib cuts it from the provider.
    response.set_header("Accept-Ranges", "bytes");
    // The provider runs after this function has returned, so it shares ownership of the open file,
    // which closes with the last copy of the provider.
    auto file = std::make_shared<std::ifstream>(path, std::ios::binary);
    response.status = request.ranges.empty() ? 200 : 206;
    response.set_content_provider(static_cast<size_t>(info.st_size), contentType,
                                  [file](size_t offset, size_t length, httplib::DataSink& sink) {
                                      // One call sends at most 64 KiB, and httplib calls again for
                                      // the rest: 150000 bytes go out as 65536, 65536 and 18928.
                                      // Each call seeks first, because a range may start anywhere.
                                      std::string chunk(std::min(length, kReadChunkBytes), '\0');
                                      file->seekg(static_cast<std::streamoff>(offset));
                                      file->read(&chunk[0], static_cast<std::streamsize>(chunk.size()));
                                      const std::streamsize got = file->gcount();
                                      // Nothing read, for example because the file became shorter
                                      // than the size announced; false makes httplib break off the
                                      // response.
                                      if (got <= 0) return false;
                                      sink.write(chunk.data(), static_cast<size_t>(got));
                                      return true;
                                  });
}

}  // namespace localserver
}  // namespace orvane
