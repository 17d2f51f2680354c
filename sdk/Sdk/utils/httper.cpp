/*
 * Runs blocking HTTP requests through libcurl on the calling thread. The get, post and upload
 * calls have normalCurl prepare an easy handle, put a guard on it that gives it back on every
 * return path, add their own body options and let request run the transfer and fill an HttpRs.
 * download prepares its own handle, since it streams to a file and follows redirects. Handles are
 * kept per thread, while the settings and the name and TLS session caches are shared under locks.
 * libcurl's global initialisation has to come before the first handle is made.
 */
#include "Sdk/utils/httper.h"

#include <curl/curl.h>

#include <cstdio>
#include <mutex>

#include "Sdk/signalsdkparts.h"
#include "Sdk/zuvasdk.h"

namespace zuva {

// A prepared transfer: the easy handle, its header list and multipart form (either may be null),
// and the URL it will request.
struct MyCurl {
    // Null when libcurl could not create a handle; the request methods test this before they set
    // further options.
    CURL* handle = nullptr;
    // libcurl stores only the pointer to the list, so it has to live until the transfer has ended.
    curl_slist* headers = nullptr;
    curl_mime* form = nullptr;
    std::string url;
};

namespace {

// Each thread keeps one easy handle from request to request and resets it before the next one:
// libcurl then keeps the transfer state it builds for a handle (buffers, its internal multi handle
// and that handle's wake-up socket pair) instead of making and tearing them down for every room
// call. A request made while the thread's handle is in use gets a handle of its own.
class ThreadCurlHandle {
public:
    ThreadCurlHandle() = default;
    // Runs when the owning thread ends, and closes the connections the handle kept open.
    ~ThreadCurlHandle() {
        if (kept_) curl_easy_cleanup(kept_);
    }
    ThreadCurlHandle(const ThreadCurlHandle&) = delete;
    ThreadCurlHandle& operator=(const ThreadCurlHandle&) = delete;

    // Hands out a handle with default options, or null when libcurl cannot make one. Each non-null
    // result has to go back through give.
    CURL* take() {
        if (inUse_) return curl_easy_init();
        if (kept_) {
            // Drops the previous request's options, whose pointers to its body string, header list
            // and form are dead by now, but keeps the handle's open connections.
            curl_easy_reset(kept_);
        } else {
            kept_ = curl_easy_init();
        }
        // A failed init leaves the handle marked as free, so the next take tries again.
        inUse_ = kept_ != nullptr;
        return kept_;
    }

    void give(CURL* handle) {
        // The kept handle is only marked free and holds its old options until the next take; an
        // extra handle from an overlapping request is destroyed with its connections.
        if (handle == kept_) {
            inUse_ = false;
        } else {
            curl_easy_cleanup(handle);
        }
    }

private:
    CURL* kept_ = nullptr;
    bool inUse_ = false;
};

// take and give for one handle have to run on the same thread: another thread's object would not
// recognise the handle as its kept one and would destroy it.
ThreadCurlHandle& threadCurlHandle() {
    thread_local ThreadCurlHandle handle;
    return handle;
}

// Owns a MyCurl for the length of one request and releases everything it holds.
class AutoCleanMyCurl {
public:
    // Holds a reference, so the MyCurl has to be declared before the guard and outlive it.
    explicit AutoCleanMyCurl(MyCurl& curl) : curl_(curl) {}
    ~AutoCleanMyCurl() {
        if (curl_.handle) threadCurlHandle().give(curl_.handle);
        // The kept handle's options may still point to the form and the list after they are freed;
        // that holds because take resets the handle before its next use.
        if (curl_.form) curl_mime_free(curl_.form);
        if (curl_.headers) curl_slist_free_all(curl_.headers);
        curl_.handle = nullptr;
        curl_.form = nullptr;
        curl_.headers = nullptr;
    }
    AutoCleanMyCurl(const AutoCleanMyCurl&) = delete;
    AutoCleanMyCurl& operator=(const AutoCleanMyCurl&) = delete;

private:
    MyCurl& curl_;
};

// libcurl refuses a URL with any other scheme, such as file.
constexpr const char* kAllowedProtocols = "http,https";

// One name cache and TLS session cache for every transfer of the process; libcurl calls the lock
// functions around each use. Connections are not shared: libcurl does not support one connection
// cache used by concurrent threads (a process doing so freed one connection twice after about half
// an hour of room calls and event-log uploads). Each thread's kept handle keeps its own connections
// alive from request to request instead.
std::mutex shareLocks[CURL_LOCK_DATA_LAST];

// Each kind of shared data has its own mutex, so a name look-up does not wait for a thread that is
// using the TLS session cache.
void lockShared(CURL*, curl_lock_data data, curl_lock_access, void*) { shareLocks[data].lock(); }

void unlockShared(CURL*, curl_lock_data data, void*) { shareLocks[data].unlock(); }

// Made once and kept for the life of the process (easy handles may use it until the end).
CURLSH* sharedCaches() {
    // Initialising a local static is thread-safe, so threads making their first requests together
    // get the same share. If creation fails, null is kept and normalCurl goes on without shared
    // caches.
    static CURLSH* const share = [] {
        CURLSH* made = curl_share_init();
        if (made) {
            curl_share_setopt(made, CURLSHOPT_LOCKFUNC, lockShared);
            curl_share_setopt(made, CURLSHOPT_UNLOCKFUNC, unlockShared);
            curl_share_setopt(made, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
            curl_share_setopt(made, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        }
        return made;
    }();
    return share;
}

// libcurl may call this many times for one reply, a piece at a time. A result other than the full
// byte count would abort the transfer.
size_t appendToString(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// fwrite counts whole items, so multiplying by size gives bytes. When the disk is full the result
// falls short of size * count and libcurl ends the transfer with CURLE_WRITE_ERROR.
size_t writeToFile(char* data, size_t size, size_t count, void* file) {
    return std::fwrite(data, size, count, static_cast<FILE*>(file)) * size;
}

curl_slist* headerList(const std::vector<std::string>& lines) {
    curl_slist* list = nullptr;
    for (const auto& line : lines) {
        // A failed append returns null and leaves the old list intact. Assigning the result
        // straight to list would lose the nodes already made, and nothing could free them.
        curl_slist* grown = curl_slist_append(list, line.c_str());
        if (!grown) break;
        list = grown;
    }
    return list;
}

// Verification is never switched off; a configured CA file adds to the system's CA folder.
void applyTls(CURL* handle, const std::string& caFile) {
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 makes libcurl require that the certificate names the requested host.
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_DEFAULT));
    if (!caFile.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, caFile.c_str());
}

// Values below 1 become 0, which effectiveTimeoutMs turns into the default: -1 gives 0 and then
// 10000 ms, while 5 gives 5000 ms.
std::chrono::milliseconds inMilliseconds(int timeoutSeconds) {
    return timeoutSeconds < 1 ? std::chrono::milliseconds(0) : std::chrono::seconds(timeoutSeconds);
}

long effectiveTimeoutMs(std::chrono::milliseconds timeout) {
    // 0 would mean "wait for ever" to libcurl: every request gets a bound.
    return timeout.count() < 1 ? Httper::kDefaultTimeoutSeconds * 1000L : static_cast<long>(timeout.count());
}

}  // namespace

std::atomic<bool> Httper::_isUserSdk{false};
std::mutex Httper::initLock;
bool Httper::isInit = false;

std::string HttpRs::getErrorInfo() const {
    return " url:" + url + " curl code:" + std::to_string(curlCode) +
           " code msg:" + curl_easy_strerror(static_cast<CURLcode>(curlCode)) + " code:" + std::to_string(httpCode) +
           " retrue:" + replyBody;
}

// success is false here although curlCode stays 0, so callers have to test success and not the
// code.
const HttpRs& HttpRs::CurlFailed() {
    static const HttpRs g_curlFailed;
    return g_curlFailed;
}

Httper* Httper::getInstance() { return &SignalSdkParts::process().http(); }

Httper::Httper() { globalInit(); }

Httper::~Httper() { globalClean(); }

void Httper::setUseHttpsSdk(bool use) { _isUserSdk = use; }

bool Httper::isCanHttps() { return true; }

// Calls are not counted: repeated ones do nothing, and a single globalClean undoes them all. After
// a failure isInit stays false, so a later call tries again.
void Httper::globalInit() {
    std::lock_guard<std::mutex> guard(initLock);
    if (isInit) return;
    isInit = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
    if (!isInit) ZV_INFO("Httper:curl_global_init failed");
}

// No request may be running on any thread at this point, as libcurl's global state goes away.
void Httper::globalClean() {
    std::lock_guard<std::mutex> guard(initLock);
    if (!isInit) return;
    curl_global_cleanup();
    isInit = false;
}

void Httper::setNetworkProxy(const std::string& host, int port) {
    std::lock_guard<std::mutex> guard(settingsLock_);
    settings_.proxyHost = host;
    settings_.proxyPort = port;
}

void Httper::setCaFile(const std::string& path) {
    std::lock_guard<std::mutex> guard(settingsLock_);
    settings_.caFile = path;
}

void Httper::setDebugTrace(bool on) {
    std::lock_guard<std::mutex> guard(settingsLock_);
    settings_.debugTrace = on;
}

// Returns a copy, so a request sees a host and port that belong together and the lock is not held
// during the transfer. A setter called meanwhile affects only requests prepared later.
Httper::Settings Httper::settings() const {
    std::lock_guard<std::mutex> guard(settingsLock_);
    return settings_;
}

// The handle stores bodyTarget's address, so that string has to outlive the transfer. The caller
// has to put an AutoCleanMyCurl on the result at once, or the thread's handle stays marked as in
// use. Redirects are not followed: a 302 comes back to the caller as the reply.
MyCurl Httper::normalCurl(const std::string& url, const std::vector<std::string>& headers, std::string* bodyTarget,
                          std::chrono::milliseconds timeout) const {
    MyCurl curl;
    curl.handle = threadCurlHandle().take();
    if (!curl.handle) return curl;
    curl.url = url;
    const Settings s = settings();

    CURL* h = curl.handle;
    // Without this libcurl may use signals to time out name look-ups, which does not work with
    // requests on several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    if (CURLSH* share = sharedCaches()) curl_easy_setopt(h, CURLOPT_SHARE, share);
    curl_easy_setopt(h, CURLOPT_URL, curl.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, appendToString);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, bodyTarget);
    applyTls(h, s.caFile);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, effectiveTimeoutMs(timeout));
    curl.headers = headerList(headers);
    if (curl.headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, curl.headers);
    if (!s.proxyHost.empty()) {
        const std::string proxy = "http://" + s.proxyHost + ":" + std::to_string(s.proxyPort);
        curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str());  // libcurl copies option strings
        curl_easy_setopt(h, CURLOPT_NOPROXY, "");           // the chosen proxy serves every host
    }
    return curl;
}

// body is the same string that the write callback fills during curl_easy_perform, so it can be
// copied into the result only after that call.
HttpRs Httper::request(MyCurl& curl, const std::string& body) {
    const CURLcode code = curl_easy_perform(curl.handle);
    long status = 0;
    curl_easy_getinfo(curl.handle, CURLINFO_RESPONSE_CODE, &status);
    HttpRs rs;
    rs.success = code == CURLE_OK;
    rs.replyBody = body;
    rs.httpCode = status;
    rs.url = curl.url;
    rs.curlCode = code;
    return rs;
}

HttpRs Httper::get(const std::string& url, int timeoutSeconds) { return get(url, inMilliseconds(timeoutSeconds)); }

HttpRs Httper::get(const std::string& url, std::chrono::milliseconds timeout) {
    // The body, the MyCurl and the guard are declared in this order because they are destroyed in
    // reverse: the handle goes back first, while all it points to still exists.
    std::string body;
    MyCurl curl = normalCurl(url, {}, &body, timeout);
    AutoCleanMyCurl guard(curl);
    if (!curl.handle) return HttpRs::CurlFailed();
    return request(curl, body);
}

HttpRs Httper::head(const std::string& url, int timeoutSeconds) { return get(url, timeoutSeconds); }

HttpRs Httper::head(const std::string& url, std::chrono::milliseconds timeout) { return get(url, timeout); }

HttpRs Httper::post(const std::string& url, const std::string& formBody) {
    std::string body;
    MyCurl curl = normalCurl(url, {}, &body, std::chrono::seconds(kDefaultTimeoutSeconds));
    AutoCleanMyCurl guard(curl);
    if (!curl.handle) return HttpRs::CurlFailed();
    curl_easy_setopt(curl.handle, CURLOPT_POST, 1L);
    // With an explicit size a body containing zero bytes is sent whole instead of ending at the
    // first one. CURLOPT_POSTFIELDS stores only the pointer, which is enough because formBody
    // outlives this blocking call.
    curl_easy_setopt(curl.handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(formBody.size()));
    curl_easy_setopt(curl.handle, CURLOPT_POSTFIELDS, formBody.c_str());
    return request(curl, body);
}

HttpRs Httper::postJSON(const std::string& url, const std::string& json, int timeoutSeconds) {
    return postJSON(url, json, inMilliseconds(timeoutSeconds));
}

HttpRs Httper::postJSON(const std::string& url, const std::string& json, std::chrono::milliseconds timeout) {
    std::string body;
    // The explicit header replaces the form content type that libcurl would otherwise send with a
    // POST.
    MyCurl curl = normalCurl(url, {kJsonContentType}, &body, timeout);
    AutoCleanMyCurl guard(curl);
    if (!curl.handle) return HttpRs::CurlFailed();
    curl_easy_setopt(curl.handle, CURLOPT_POST, 1L);
    curl_easy_setopt(curl.handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(json.size()));
    curl_easy_setopt(curl.handle, CURLOPT_POSTFIELDS, json.c_str());
    return request(curl, body);
}

HttpRs Httper::formUploadFile(const std::string& url, const std::string& filePath, const std::string& fileName,
                              const std::map<std::string, std::string>& fields) {
    std::string body;
    MyCurl curl = normalCurl(url, {}, &body, std::chrono::seconds(kDefaultTimeoutSeconds));
    AutoCleanMyCurl guard(curl);
    if (!curl.handle) return HttpRs::CurlFailed();

    curl.form = curl_mime_init(curl.handle);
    curl_mimepart* part = curl_mime_addpart(curl.form);
    curl_mime_name(part, "sendfile");
    const CURLcode fileCode = curl_mime_filedata(part, filePath.c_str());
    // No transfer has run at this point, so success stays false and httpCode 0, and curlCode
    // carries the reason. The guard frees the half-built form.
    if (fileCode != CURLE_OK) {
        ZV_INFO("Httper:formUploadFile cannot read " + filePath);
        HttpRs rs;
        rs.url = url;
        rs.curlCode = fileCode;
        return rs;
    }
    part = curl_mime_addpart(curl.form);
    curl_mime_name(part, "filename");
    curl_mime_data(part, fileName.c_str(), fileName.size());
    // The map is sorted, so these parts go out in the order of their names.
    for (const auto& field : fields) {
        part = curl_mime_addpart(curl.form);
        curl_mime_name(part, field.first.c_str());
        curl_mime_data(part, field.second.c_str(), field.second.size());
    }
    curl_easy_setopt(curl.handle, CURLOPT_MIMEPOST, curl.form);
    return request(curl, body);
}

HttpRs Httper::download(const std::string& url, const std::vector<std::string>& headers, const std::string& filePath) {
    MyCurl curl;
    curl.handle = threadCurlHandle().take();
    curl.url = url;
    // Placed before the first test, so that each return below, including a failed fopen, gives the
    // handle back.
    AutoCleanMyCurl guard(curl);
    if (!curl.handle) return HttpRs::CurlFailed();

    HttpRs rs;
    rs.url = url;
    // Mode "wb" empties an existing file before the first byte arrives, and a transfer that fails
    // later leaves what was written so far.
    FILE* file = std::fopen(filePath.c_str(), "wb");
    if (!file) {
        ZV_INFO("Httper:download cannot open file for writing:" + filePath);
        rs.curlCode = CURLE_WRITE_ERROR;
        rs.replyBody = "cannot open file for writing: " + filePath;
        return rs;
    }

    const Settings s = settings();
    CURL* h = curl.handle;
    curl_easy_setopt(h, CURLOPT_URL, curl.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
    // The limit on schemes is set for redirect targets as well, so a reply cannot lead the
    // download to another kind of URL.
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, writeToFile);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, file);
    curl_easy_setopt(h, CURLOPT_VERBOSE, s.debugTrace ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // libcurl undoes this compression itself, so the file receives the decoded data.
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "deflate");
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kDownloadConnectTimeoutSeconds);
    // The two options work together: less than 1 byte per second for 30 seconds ends the transfer,
    // while a slow download that keeps moving may take any length of time.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, kDownloadStallSeconds);
    applyTls(h, s.caFile);
    curl.headers = headerList(headers);
    if (curl.headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, curl.headers);

    CURLcode code = curl_easy_perform(h);
    // fclose writes out what is still buffered, so a full disk may show only here. An earlier
    // transfer error is kept, since it came first.
    if (std::fclose(file) != 0 && code == CURLE_OK) code = CURLE_WRITE_ERROR;
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    rs.success = code == CURLE_OK;
    rs.httpCode = status;
    rs.curlCode = code;
    if (!rs.success) rs.replyBody = curl_easy_strerror(code);
    return rs;
}

}  // namespace zuva
