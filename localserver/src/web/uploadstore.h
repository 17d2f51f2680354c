#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "httplistener.h"
#include "requestjournal.h"
#include "serverlog.h"
#include "store/database.h"
#include "webfaults.h"

namespace httplib {
class Server;
struct Request;
struct Response;
class ContentReader;
}  // namespace httplib

namespace orvane {
namespace localserver {

// The object store of the web services on a listener of its own (bodies far larger than the
// API's): an address call reserves a generated name for a file of a given length, PUT
// "/upload/<name>" stores exactly that many bytes under the data folder, GET "/files/<name>"
// serves them back. Names are generated here and checked against their pattern before any path
// is built, so nothing a caller sends can reach outside the store's folder.
class UploadStore {
public:
    static constexpr int64_t kDefaultMaxBytes = 100LL * 1024 * 1024;
    static constexpr const char* kFolderName = "uploads";

    UploadStore(Database& database, WebFaults& faults, RequestJournal& journal, ServerLog& log);
    ~UploadStore();

    using Routes = std::function<void(httplib::Server&, HttpListener&)>;
    // Lets another service answer on the store's listener too (the object store's bucket host);
    // call before start().
    void addRoutes(Routes install) { extraRoutes_.push_back(std::move(install)); }

    // Creates the folder under `dataFolder`; call before start().
    bool open(const std::string& dataFolder, int64_t maxBytes, std::string& error);
    bool start(const std::string& host, int port, std::string& error);
    void stop();
    int port() const { return listener_.port(); }
    int64_t maxBytes() const { return maxBytes_; }

    struct Addresses {
        std::string fileUrl;
        std::string uploadUrl;
    };
    // Reserves a name for `length` bytes of `type` (its extension, if it is a plain one, ends the
    // name). False with a message for a negative or over-limit length.
    bool reserve(int64_t userId, int64_t length, const std::string& type, Addresses& out, std::string& error);
    // Stores bytes the server itself provides (seeded files) under a new name; returns the name.
    std::string storeOwn(const std::string& bytes, const std::string& extension, const std::string& contentType);
    // The address of a stored file: "files/<name>" values of the database become full addresses,
    // everything else is returned as it is.
    std::string publicUrl(const std::string& stored) const;
    std::string pathOf(const std::string& name) const;

    // True for names of the store's own pattern: 32 hex digits and an optional ".ext".
    static bool isStoreName(const std::string& name);

private:
    // Checks a PUT's headers against its reservation; false with the refusal answered. `declared`:
    // the reserved length.
    bool checkPut(const httplib::Request& request, httplib::Response& response, int64_t& declared);
    void handlePut(const httplib::Request& request, httplib::Response& response, const httplib::ContentReader& reader);
    void handleGet(const httplib::Request& request, httplib::Response& response);
    void answerText(const httplib::Request& request, httplib::Response& response, int status, const std::string& text);
    std::string newName(const std::string& type) const;
    std::string baseUrl() const;

    Database& database_;
    WebFaults& faults_;
    RequestJournal& journal_;
    ServerLog& log_;
    HttpListener listener_;
    std::string folder_;
    std::string host_;
    int64_t maxBytes_ = kDefaultMaxBytes;
    std::vector<Routes> extraRoutes_;
};

}  // namespace localserver
}  // namespace orvane
