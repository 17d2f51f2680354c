#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace zuva {

// Outcome of one HTTP request. `success` means the transfer completed: an HTTP error status is
// still a success, and callers judge the body (ResponseUtils::getCode).
class HttpRs {
public:
    bool success = false;
    std::string replyBody;  // for download: libcurl's error text on failure, empty on success
    int64_t httpCode = 0;   // 0 when no status was received
    std::string url;        // the URL actually requested
    int32_t curlCode = 0;   // libcurl's result code, 0 on success

    // " url:<url> curl code:<n> code msg:<libcurl text> code:<http status> retrue:<body>"
    std::string getErrorInfo() const;

    // The all-empty result returned when libcurl cannot create a transfer.
    static const HttpRs& CurlFailed();
};

struct MyCurl;

// The SDK's one HTTP client: blocking libcurl requests on the caller's thread. Several requests may
// run at once, each with its own transfer. TLS certificates and host names are always verified.
class Httper {
public:
    static constexpr int kDefaultTimeoutSeconds = 10;
    static constexpr const char* kJsonContentType = "Content-Type:application/json;charset=UTF-8";
    // download has no overall time-out (files may be large); these end a dead transfer instead.
    static constexpr long kDownloadConnectTimeoutSeconds = 10;
    static constexpr long kDownloadStallSeconds = 30;
    static constexpr long kMaxRedirects = 10;

    // The process-wide client (the signalling SDK's owner's); the first call initialises libcurl for
    // the process.
    static Httper* getInstance();

    // Kept for the media SDK's https setting. OpenSSL 3 locks itself, so https is always usable and
    // nothing is ever sent over plain http instead; the flag changes no request.
    static void setUseHttpsSdk(bool use);
    // True: https requests are safe from any thread (OpenSSL 3 needs no locking callbacks).
    static bool isCanHttps();

    // libcurl's process-wide initialisation and clean-up; getInstance() initialises by itself.
    static void globalInit();
    static void globalClean();

    // Proxy for every later request ("http://host:port"); an empty host means no proxy.
    void setNetworkProxy(const std::string& host, int port);
    // A PEM file of extra trusted CAs, used in addition to the system's CA folder; empty: none.
    void setCaFile(const std::string& path);
    // Verbose libcurl tracing of download (it prints request headers, so it is off by default).
    void setDebugTrace(bool on);

    // Time-outs are in seconds; -1 (or any value below 1) means kDefaultTimeoutSeconds.
    HttpRs get(const std::string& url, int timeoutSeconds);
    // The same request as get: used for reachability probes.
    HttpRs head(const std::string& url, int timeoutSeconds);
    HttpRs post(const std::string& url, const std::string& formBody);
    HttpRs postJSON(const std::string& url, const std::string& json, int timeoutSeconds);
    // The same requests with a time-out in milliseconds, for periods callers take from their Timings;
    // a time-out below 1 ms means kDefaultTimeoutSeconds.
    HttpRs get(const std::string& url, std::chrono::milliseconds timeout);
    HttpRs head(const std::string& url, std::chrono::milliseconds timeout);
    HttpRs postJSON(const std::string& url, const std::string& json, std::chrono::milliseconds timeout);
    // Multipart upload: "sendfile" (the file at filePath), "filename" (fileName), then one part per field.
    HttpRs formUploadFile(const std::string& url, const std::string& filePath, const std::string& fileName,
                          const std::map<std::string, std::string>& fields);
    // GET written to filePath (replacing it); follows redirects.
    HttpRs download(const std::string& url, const std::vector<std::string>& headers, const std::string& filePath);

    Httper(const Httper&) = delete;
    Httper& operator=(const Httper&) = delete;

private:
    friend class SignalSdkParts;  // makes the process's client
    Httper();
    ~Httper();

    struct Settings {
        std::string proxyHost;
        int proxyPort = 0;
        std::string caFile;
        bool debugTrace = false;
    };
    Settings settings() const;

    MyCurl normalCurl(const std::string& url, const std::vector<std::string>& headers, std::string* bodyTarget,
                      std::chrono::milliseconds timeout) const;
    static HttpRs request(MyCurl& curl, const std::string& body);

    static std::atomic<bool> _isUserSdk;
    static std::mutex initLock;
    static bool isInit;

    mutable std::mutex settingsLock_;
    Settings settings_;
};

}  // namespace zuva
