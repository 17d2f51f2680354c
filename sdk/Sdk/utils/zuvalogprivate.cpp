/*
 * Turns events into JSON records and gets them to the log service. A record is built under the
 * record lock, written to the log file if one is open, and then either uploaded alone or kept
 * until a batch is full. Uploads run on pool threads, which on failure rotate the address list and
 * retain the body for retryFailed. Locks nest in the order record, batch, pool, while the address
 * and retry locks are held briefly with no other taken inside them. In test mode the upload step
 * returns at once.
 */
#include "Sdk/utils/zuvalogprivate.h"

#include <guid.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "Sdk/utils/redact.h"
#include "Sdk/utils/stdoutline.h"

namespace zuva {

namespace {

std::string arrayText(const std::vector<Json::Value>& records) {
    Json::Value array(Json::arrayValue);
    for (const Json::Value& record : records) {
        array.append(record);
    }
    return json::write(array);
}

// Unset, empty and "0" mean off; other text, even "false", means on.
bool testModeFromEnvironment() {
    const char* value = std::getenv(ZuvaLogPrivate::kTestModeVariable);
    return value && *value && std::string(value) != "0";
}

}  // namespace

ZuvaLogPrivate::Options ZuvaLogPrivate::defaultOptions() {
    Options options;
    options.pushUrls = pushUrlsFor(kDefaultPushHost, kDefaultPushFallbackHost);
    options.isTest = testModeFromEnvironment();
    options.mediaSide = ZuvaLogMediaSide::library();
    return options;
}

std::vector<std::string> ZuvaLogPrivate::pushUrlsFor(const std::string& host, const std::string& fallbackHost) {
    // A host given with its scheme (a local service on plain http) is used as written.
    auto urlOf = [](const std::string& name) {
        return (name.find("://") == std::string::npos ? "https://" + name : name) + kPushPath;
    };
    return {urlOf(host), urlOf(fallbackHost)};
}

ZuvaLogPrivate::ZuvaLogPrivate(Options options)
    : isTest_(options.isTest),
      baseWallSeconds_(static_cast<uint32_t>(std::time(nullptr))),
      baseSteady_(std::chrono::steady_clock::now()),
      pushUrls_(std::move(options.pushUrls)),
      uploadPool_(std::make_unique<ThreadPool>(kUploadWorkers)) {
    Httper::getInstance();  // the upload workers rely on the HTTP client existing
    reports_ = std::make_unique<ZuvaLogReports>(*this, std::move(options.mediaSide));
    if (options.startReports) {
        reports_->start(options.reportTimings);
    }
}

ZuvaLogPrivate::~ZuvaLogPrivate() { shutdown(); }

// Also runs from the destructor after an explicit call; by then the pool pointer is empty and
// closeLog finds the file closed.
void ZuvaLogPrivate::shutdown() {
    // Order matters: the timers record and upload, the workers use the lists and locks below.
    reports_->stop();
    std::unique_ptr<ThreadPool> pool;
    {
        // The pool is moved out under the lock but joined outside it, so a record made meanwhile
        // finds no pool and returns instead of blocking until the running uploads end.
        std::lock_guard<std::mutex> lock(poolLock_);
        pool = std::move(uploadPool_);
    }
    pool.reset();  // drops uploads not yet started, waits for the running ones
    closeLog();
}

// ---- records ----

void ZuvaLogPrivate::logInfo(uint32_t code, const std::string& msg, bool now) {
    record(code, kLevelInfo, msg, now, nullptr);
}

void ZuvaLogPrivate::logError(uint32_t code, const std::string& msg) { record(code, kLevelError, msg, false, nullptr); }

void ZuvaLogPrivate::log(uint32_t code, int level, const std::string& sdk, const std::string& msg,
                         const std::string& userId, const std::string& roomId) {
    const EventSource source{sdk, userId, roomId};
    record(code, level, msg, false, &source);
}

bool ZuvaLogPrivate::isImmediate(uint32_t code) {
    return std::find(kImmediateKinds.begin(), kImmediateKinds.end(), code) != kImmediateKinds.end();
}

// Keeps the record lock to the end, so records reach the file and the batch in the order they were
// built. Uploading from here only queues work for the pool and does not take the record lock
// again, which is why it can happen inside.
void ZuvaLogPrivate::record(uint32_t code, int level, const std::string& msg, bool now, const EventSource* source) {
    std::lock_guard<std::mutex> lock(recordLock_);
    const Json::Value record = buildRecord(code, level, msg, source ? *source : EventSource{sdk_, userId_, roomId_});

    if (!isTest_ && logFile_.is_open()) {
        logFile_ << json::write(record);
        logFile_.flush();
    }

    if (level == kLevelError || now || isImmediate(code)) {
        upload(arrayText({record}));
        return;
    }
    std::lock_guard<std::mutex> batchLock(batchLock_);
    pending_.push_back(record);
    // With a batch size of 6, the first five info records wait and the sixth sends all six as one
    // array and empties the list.
    if (pending_.size() >= kBatchSize) {
        const std::string body = arrayText(pending_);
        pending_.clear();
        upload(body);
    }
}

// The caller must hold the record lock, since the context and the clock base are read here without
// taking it. Only the sdk, user id and room id come from the source; names, role and namespace are
// the stored ones even for log.
Json::Value ZuvaLogPrivate::buildRecord(uint32_t code, int level, const std::string& msg,
                                        const EventSource& source) const {
    // Elapsed time comes from the steady clock, so a change of the machine's clock does not shift
    // record times.
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - baseSteady_);
    Json::Value record(Json::objectValue);
    record["level"] = level;
    // Messages carry request bodies and room data: secrets are masked before they go anywhere.
    record["msg"] = redactSecrets(msg);
    record["namespace"] = nameSpace_;
    record["role"] = role_;
    record["room_id"] = source.roomId;
    record["room_name"] = roomName_;
    record["sdk"] = source.sdk;
    record["sdkVersion"] = sdkVersion_;
    record["time"] = timeText(baseWallSeconds_, elapsed);
    record["type"] = Json::UInt(code);
    record["user_id"] = source.userId;
    record["user_name"] = userName_;
    record["uuid"] = uuid_;
    record["versionNum"] = versionNum_;
    return record;
}

// With a base of 1700000000 and 2045 ms elapsed, the time shown is that of second 1700000002 and
// the text ends in "-45". A negative elapsed time counts as zero.
std::string ZuvaLogPrivate::timeText(uint32_t baseWallSeconds, std::chrono::milliseconds elapsed) {
    const auto ms = elapsed.count() < 0 ? 0 : elapsed.count();
    const std::time_t shown = static_cast<std::time_t>(baseWallSeconds) + static_cast<std::time_t>(ms / 1000);
    std::tm local{};
    localtime_r(&shown, &local);
    char text[64];
    std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d-%d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ms % 1000));
    return text;
}

// ---- context ----

void ZuvaLogPrivate::setClientVersion(const std::string& version) {
    std::lock_guard<std::mutex> lock(recordLock_);
    clientVersion_ = version;
}

void ZuvaLogPrivate::setClientVersionNum(const std::string& versionNum) {
    std::lock_guard<std::mutex> lock(recordLock_);
    versionNum_ = versionNum;
}

void ZuvaLogPrivate::setUserInfo(const std::string& userId, const std::string& userName) {
    std::string report;
    {
        std::lock_guard<std::mutex> lock(recordLock_);
        userId_ = userId;
        userName_ = userName;
        report = deviceReport_;
    }
    // Called after the lock is released, because record takes the same non-recursive lock. Until a
    // device report has been stored, the text is empty.
    logInfo(ZuvaLogReports::kDeviceReportCode, report, false);
}

void ZuvaLogPrivate::setRoomInfo(const std::string& roomId, const std::string& roomName, int role) {
    std::lock_guard<std::mutex> lock(recordLock_);
    roomId_ = roomId;
    roomName_ = roomName;
    role_ = role;
}

void ZuvaLogPrivate::setNameSpace(const std::string& nameSpace) {
    std::lock_guard<std::mutex> lock(recordLock_);
    nameSpace_ = nameSpace;
}

void ZuvaLogPrivate::setSdk(const std::string& sdk) {
    std::lock_guard<std::mutex> lock(recordLock_);
    sdk_ = sdk;
}

void ZuvaLogPrivate::setSdkVersion(const std::string& sdkVersion) {
    std::lock_guard<std::mutex> lock(recordLock_);
    sdkVersion_ = sdkVersion;
}

// Kept so that setUserInfo can record the same report again under the new user.
void ZuvaLogPrivate::setDeviceReport(const std::string& report) {
    std::lock_guard<std::mutex> lock(recordLock_);
    deviceReport_ = report;
}

std::string ZuvaLogPrivate::clientVersion() const {
    std::lock_guard<std::mutex> lock(recordLock_);
    return clientVersion_;
}

std::string ZuvaLogPrivate::versionNum() const {
    std::lock_guard<std::mutex> lock(recordLock_);
    return versionNum_;
}

std::string ZuvaLogPrivate::deviceReport() const {
    std::lock_guard<std::mutex> lock(recordLock_);
    return deviceReport_;
}

void ZuvaLogPrivate::setServerTime(uint32_t seconds) {
    std::lock_guard<std::mutex> lock(recordLock_);
    // Both halves of the clock base change together under the lock: if the server time is 1000, a
    // record built 2500 ms later gets second 1002 and "-500".
    baseWallSeconds_ = seconds;
    baseSteady_ = std::chrono::steady_clock::now();
}

void ZuvaLogPrivate::setIsTest(bool isTest) { isTest_ = isTest; }

// ---- uploads ----

void ZuvaLogPrivate::upload(const std::string& body) {
    if (isTest_) {
        return;
    }
    // Held across the commit so that shutdown cannot take the pool away between the check and the
    // use.
    std::lock_guard<std::mutex> lock(poolLock_);
    if (!uploadPool_) {
        return;  // shut down: the process is ending
    }
    try {
        uploadPool_->commit([this, body] { uploadTask(body); });
    } catch (const std::exception& e) {
        writeStdoutLine(std::string("upload error:") + e.what());
    }
}

void ZuvaLogPrivate::uploadTask(const std::string& body) {
    // The address is read when the task runs, not when it was queued, so uploads already waiting
    // follow a rotation or a new address list.
    const HttpRs result = Httper::getInstance()->postJSON(firstPushUrl(), body, kUploadTimeoutSeconds);
    if (isDelivered(result)) {
        forget(body);
    } else {
        // The next upload tries the other address. A TLS failure stays a failure: the records
        // are never sent over plain http instead.
        rotatePushUrls();
        writeStdoutLine("upload error:" + result.getErrorInfo());
        retain(body);
    }
    // Counted after the outcome is stored, and for failures too, so whoever sees the number rise
    // finds the retained list already updated.
    ++finishedUploads_;
}

bool ZuvaLogPrivate::isDelivered(const HttpRs& result) {
    return result.success && result.httpCode >= 200 && result.httpCode < 300 && !result.replyBody.empty();
}

std::string ZuvaLogPrivate::firstPushUrl() const {
    std::lock_guard<std::mutex> lock(urlLock_);
    return pushUrls_.empty() ? std::string() : pushUrls_.front();
}

void ZuvaLogPrivate::rotatePushUrls() {
    std::lock_guard<std::mutex> lock(urlLock_);
    if (pushUrls_.size() > 1) {
        std::rotate(pushUrls_.begin(), pushUrls_.begin() + 1, pushUrls_.end());
    }
}

void ZuvaLogPrivate::retain(const std::string& body) {
    std::lock_guard<std::mutex> lock(retryLock_);
    // When 50 bodies are kept, further ones are dropped and the older ones stay. The comparison is
    // on the whole text, so one body is not held twice.
    if (retained_.size() < kMaxRetainedBodies &&
        std::find(retained_.begin(), retained_.end(), body) == retained_.end()) {
        retained_.push_back(body);
    }
}

// Clears an equal body that another upload left behind. A retried body was already taken out by
// retryFailed, so finding no match is normal.
void ZuvaLogPrivate::forget(const std::string& body) {
    std::lock_guard<std::mutex> lock(retryLock_);
    const auto it = std::find(retained_.begin(), retained_.end(), body);
    if (it != retained_.end()) {
        retained_.erase(it);
    }
}

void ZuvaLogPrivate::retryFailed() {
    std::vector<std::string> bodies;
    {
        std::lock_guard<std::mutex> lock(retryLock_);
        // Taken out in one step and uploaded without the lock, so workers can retain a body that
        // fails again while this loop still runs.
        bodies.swap(retained_);
    }
    for (const std::string& body : bodies) {
        upload(body);
    }
}

void ZuvaLogPrivate::uploadAllLog() {
    {
        std::lock_guard<std::mutex> lock(batchLock_);
        if (!pending_.empty()) {
            const std::string body = arrayText(pending_);
            pending_.clear();
            upload(body);
        }
    }
    retryFailed();
}

void ZuvaLogPrivate::setLogUrl(const std::string& url) {
    if (url.empty()) {
        return;
    }
    std::lock_guard<std::mutex> lock(urlLock_);
    // Used as written, with no push path added; with one address, rotation has no effect and
    // retries go to it again.
    pushUrls_ = {url};
}

void ZuvaLogPrivate::setPushHosts(const std::string& host, const std::string& fallbackHost) {
    if (host.empty() || fallbackHost.empty()) {
        return;
    }
    std::lock_guard<std::mutex> lock(urlLock_);
    pushUrls_ = pushUrlsFor(host, fallbackHost);
}

std::vector<std::string> ZuvaLogPrivate::pushUrls() const {
    std::lock_guard<std::mutex> lock(urlLock_);
    return pushUrls_;
}

std::vector<std::string> ZuvaLogPrivate::retainedBodies() const {
    std::lock_guard<std::mutex> lock(retryLock_);
    return retained_;
}

size_t ZuvaLogPrivate::pendingCount() const {
    std::lock_guard<std::mutex> lock(batchLock_);
    return pending_.size();
}

// ---- log file and installation id ----

std::string ZuvaLogPrivate::idFilePath(const std::string& logPath) {
    // A backslash anywhere wins over slashes: "C:\logs\a.log" gives "C:\logs\.uuid",
    // "/var/log/a.log" gives "/var/log/.uuid", and a bare "a.log" gives ".uuid" in the working
    // directory.
    size_t cut = logPath.rfind('\\');
    if (cut == std::string::npos) {
        cut = logPath.rfind('/');
    }
    const std::string folder = cut == std::string::npos ? std::string() : logPath.substr(0, cut + 1);
    return folder + ".uuid";
}

void ZuvaLogPrivate::setLogFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(recordLock_);
    logFilePath_ = path;
    if (!logFile_.is_open()) {
        logFile_.open(path, std::ios::out | std::ios::trunc | std::ios::binary);  // a failure leaves it closed
    }
    readOrCreateUuid(idFilePath(path));
}

// Runs with the record lock held by setLogFile. Only the first word of the file is used as the id.
void ZuvaLogPrivate::readOrCreateUuid(const std::string& idFile) {
    {
        std::ifstream in(idFile);
        std::string word;
        if (in && (in >> word)) {
            uuid_ = word;
            return;
        }
    }
    // Missing or empty: a new installation id.
    std::ofstream out(idFile, std::ios::out | std::ios::trunc | std::ios::binary);
    // Without a writable file no id is made up, so uuid_ keeps its previous value.
    if (!out) {
        return;
    }
    std::ostringstream guid;
    guid << GuidGenerator().newGuid();
    uuid_ = guid.str();
    out << uuid_;
}

std::string ZuvaLogPrivate::uuid() const {
    std::lock_guard<std::mutex> lock(recordLock_);
    return uuid_;
}

void ZuvaLogPrivate::closeLog() {
    std::lock_guard<std::mutex> lock(recordLock_);
    if (logFile_.is_open()) {
        logFile_.flush();
        logFile_.close();
    }
}

}  // namespace zuva
