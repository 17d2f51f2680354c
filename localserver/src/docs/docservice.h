#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "converter.h"
#include "docsoptions.h"
#include "documentapi.h"
#include "libraryconversions.h"
#include "objectstore.h"
#include "serverlog.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace orvane {
namespace localserver {

class Database;
class HttpListener;
class UploadStore;
class WebFaults;
class RequestJournal;

// The school's document services on the main HTTP port: the conversion call
// "/zuva/common/task/transfer.do", the converted pages under "/docs/<key>/", Debian's pdf.js under
// "/docs/pdfjs/", the document API and the record host (also on the upload port, whose bodies may
// be larger), and "/admin/docs". Documents are read from the upload store's folder, never
// fetched.
class DocService {
public:
    static constexpr const char* kTransferPath = "/zuva/common/task/transfer.do";
    static constexpr const char* kAdminPath = "/admin/docs";

    DocService(const DocsOptions& options, const std::string& dataFolder, Database& database, UploadStore& uploads,
               WebFaults& faults, RequestJournal& journal, ServerLog& log);
    ~DocService();

    bool start(std::string& error);
    // `maxBodyBytes`: the body limit of `server`, which `listener` runs (object store PUTs on it go
    // up to that).
    void install(httplib::Server& server, HttpListener& listener, const std::string& host, int httpPort,
                 int64_t maxBodyBytes);
    void stop();
    Converter& converter() { return *converter_; }

private:
    void handleTransfer(const httplib::Request& request, httplib::Response& response);
    void handleFile(const httplib::Request& request, httplib::Response& response);
    void handlePdfjs(const httplib::Request& request, httplib::Response& response);
    // Journals a page request and applies the call's fault; true when the fault answered.
    bool pageFault(const std::string& call, const httplib::Request& request, httplib::Response& response);
    // The stored file a download address names, or empty when it names no file of this server.
    std::string storedPath(const std::string& url) const;
    // The public address of a job's folder, ending in "/".
    std::string rootOf(const std::string& key) const;

    DocsOptions options_;
    Database& database_;
    UploadStore& uploads_;
    WebFaults& faults_;
    RequestJournal& journal_;
    ServerLog& log_;
    std::unique_ptr<Converter> converter_;
    std::unique_ptr<ObjectStore> objects_;
    std::unique_ptr<LibraryConversions> library_;
    std::unique_ptr<DocumentApi> api_;
    std::string host_;
    std::atomic<int> httpPort_{0};
};

}  // namespace localserver
}  // namespace orvane
