#pragma once

#include <cstdint>
#include <string>

namespace httplib {
class Server;
struct Request;
struct Response;
class ContentReader;
}  // namespace httplib

namespace orvane {
namespace localserver {

class HttpListener;
class UploadStore;
class WebFaults;
class RequestJournal;
class ServerLog;

// The object store's one bucket: a signed PUT "/<32 hex>.<suffix>" stores the body in the upload
// store's folder, GET serves it back; both on the bucket host (the upload port) and the download
// host (the HTTP port). The signature is HMAC-SHA1 over "PUT\n<Content-MD5>\n<Content-Type>\n<Date>\n
// /<bucket>/<name>" with the access key secret, sent as "Authorization: OSS <key id>:<Base64>".
// Name, length, date, digest header and signature are checked before a byte of the body is read,
// and before a sender that waits for it is told to go on; the body then streams into a file (its
// size bounded by its length, its MD5 compared with a given Content-MD5) and a refused one ends
// its connection unread.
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

    // `role` names the host in fault and journal calls: "bucket" or "download". Bodies over
    // `maxBodyBytes` (the listener's own limit) or the store's limit are refused.
    void install(httplib::Server& server, HttpListener& listener, const std::string& role, int64_t maxBodyBytes);

    // The signature text of a PUT (the Authorization value without "OSS id:").
    static std::string sign(const std::string& secret, const std::string& contentMd5, const std::string& contentType,
                            const std::string& date, const std::string& bucket, const std::string& name);
    // The upload store's name of an object ("<hex>.<suffix>" with the suffix in lower case), or
    // empty for a name outside the pattern.
    static std::string storedName(const std::string& objectName);

private:
    // What a PUT's headers say, once they are found good.
    struct Put {
        std::string name;  // the upload store's name
        std::string path;
        int64_t length = 0;
        std::string expectedMd5;  // 16 bytes, or empty when no Content-MD5 came
    };
    // Checks a PUT's headers; false with the refusal answered in `response`.
    bool checkPut(const httplib::Request& request, httplib::Response& response, int64_t maxBytes, Put& put) const;
    void handlePut(const httplib::Request& request, httplib::Response& response, const httplib::ContentReader& reader,
                   const std::string& role, int64_t maxBytes);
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
