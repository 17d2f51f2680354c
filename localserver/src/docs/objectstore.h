#pragma once

#include <cstdint>
#include <string>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace orvane {
namespace localserver {

class UploadStore;
class WebFaults;
class RequestJournal;
class ServerLog;

// The object store's one bucket: a signed PUT "/<32 hex>.<suffix>" stores the body in the upload
// store's folder, GET serves it back; both on the bucket host (the upload port) and the download
// host (the HTTP port). The signature is HMAC-SHA1 over "PUT\n<Content-MD5>\n<Content-Type>\n<Date>\n
// /<bucket>/<name>" with the access key secret, sent as "Authorization: OSS <key id>:<Base64>".
class ObjectStore {
public:
    struct Credentials {
        std::string keyId = "ORVANELOCALKEY01";
        std::string keySecret = "orvanelocalobjectstoresecret30";
        std::string bucket = "orvane-docs";
    };
    static constexpr int64_t kDateWindowSeconds = 15 * 60;

    ObjectStore(const Credentials& credentials, int64_t maxBytes, UploadStore& uploads, WebFaults& faults,
                RequestJournal& journal, ServerLog& log);

    // `role` names the host in fault and journal calls: "bucket" or "download".
    void install(httplib::Server& server, const std::string& role);

    // The signature text of a PUT (the Authorization value without "OSS id:").
    static std::string sign(const std::string& secret, const std::string& contentMd5, const std::string& contentType,
                            const std::string& date, const std::string& bucket, const std::string& name);
    // The upload store's name of an object ("<hex>.<suffix>" with the suffix in lower case), or
    // empty for a name outside the pattern.
    static std::string storedName(const std::string& objectName);

private:
    void handlePut(const httplib::Request& request, httplib::Response& response, const std::string& role);
    void handleGet(const httplib::Request& request, httplib::Response& response, const std::string& role);

    Credentials credentials_;
    int64_t maxBytes_;
    UploadStore& uploads_;
    WebFaults& faults_;
    RequestJournal& journal_;
    ServerLog& log_;
};

}  // namespace localserver
}  // namespace orvane
