#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Sdk/utils/httper.h"
#include "Sdk/utils/jsonutil.h"
#include "Sdk/utils/threadpool.h"
#include "Sdk/utils/zuvalogreports.h"

namespace zuva {

// The state and work behind ZuvaLog: builds event records, batches them and pushes them to the
// log service on its own upload workers, keeping failed uploads for later retries.
class ZuvaLogPrivate {
public:
    static constexpr size_t kUploadWorkers = 4;
    static constexpr int kUploadTimeoutSeconds = 10;
    static constexpr size_t kBatchSize = 6;
    static constexpr size_t kMaxRetainedBodies = 50;
    static constexpr int kLevelInfo = 1;
    static constexpr int kLevelError = 2;
    // Codes uploaded as soon as they are recorded, whatever their level.
    static constexpr std::array<uint32_t, 3> kImmediateKinds = {500, 614, 622};

    // Deployment defaults of the log service; both are reached over https only.
    static constexpr const char* kDefaultPushHost = "log.orvane.example";
    static constexpr const char* kDefaultPushFallbackHost = "log-fallback.orvane.example";
    static constexpr const char* kPushPath = "/v1/clientproducer/pushdata";
    // Set (to anything but "0") in the environment, the process-wide log starts in test mode:
    // records are built but nothing is written or uploaded. The test suites set it.
    static constexpr const char* kTestModeVariable = "ZV_EVENTLOG_TEST";

    struct Options {
        std::vector<std::string> pushUrls;
        bool isTest = false;
        bool startReports = true;
        ZuvaLogReports::Timings reportTimings;
        ZuvaLogMediaSide mediaSide;
    };
    // The process-wide log's options: built-in push hosts, the built-in report timings, the library's
    // media side, test mode from the environment.
    static Options defaultOptions();
    // "https://<host><kPushPath>" for the host and then for the fallback host; a host written with its
    // scheme ("http://127.0.0.1:8080") keeps it.
    static std::vector<std::string> pushUrlsFor(const std::string& host, const std::string& fallbackHost);

    explicit ZuvaLogPrivate(Options options);
    // Shuts down first.
    ~ZuvaLogPrivate();

    ZuvaLogPrivate(const ZuvaLogPrivate&) = delete;
    ZuvaLogPrivate& operator=(const ZuvaLogPrivate&) = delete;

    // Stops the report timers, drops the uploads not yet started, waits for the running ones and
    // closes the log file. Records made afterwards are no longer uploaded.
    void shutdown();

    void logInfo(uint32_t code, const std::string& msg, bool now);
    void logError(uint32_t code, const std::string& msg);
    void log(uint32_t code, int level, const std::string& sdk, const std::string& msg, const std::string& userId,
             const std::string& roomId);

    void setClientVersion(const std::string& version);
    void setClientVersionNum(const std::string& versionNum);
    void setUserInfo(const std::string& userId, const std::string& userName);
    void setRoomInfo(const std::string& roomId, const std::string& roomName, int role);
    void setNameSpace(const std::string& nameSpace);
    void setSdk(const std::string& sdk);
    void setSdkVersion(const std::string& sdkVersion);
    void setDeviceReport(const std::string& report);

    std::string clientVersion() const;
    std::string versionNum() const;
    std::string deviceReport() const;

    // Sends the pending records as one batch, then re-sends the retained failed uploads.
    void uploadAllLog();
    // Takes the retained failed uploads out and uploads each again.
    void retryFailed();
    void setLogUrl(const std::string& url);
    void setPushHosts(const std::string& host, const std::string& fallbackHost);
    void setLogFile(const std::string& path);
    void setServerTime(uint32_t seconds);
    void setIsTest(bool isTest);
    void closeLog();

    // Views for diagnostics and tests.
    std::vector<std::string> pushUrls() const;
    std::vector<std::string> retainedBodies() const;
    size_t pendingCount() const;
    std::string uuid() const;
    uint64_t finishedUploads() const { return finishedUploads_; }
    ZuvaLogReports& reports() { return *reports_; }

    // "%d-%02d-%02d %02d:%02d:%02d-%d": the local time of base + elapsed, with the milliseconds
    // of elapsed unpadded.
    static std::string timeText(uint32_t baseWallSeconds, std::chrono::milliseconds elapsed);
    // The installation id file: the log file's folder (up to its last "\" or else "/") + ".uuid".
    static std::string idFilePath(const std::string& logPath);
    // A push counts only when the service answered 2xx with a non-empty body.
    static bool isDelivered(const HttpRs& result);

private:
    // Explicit sdk, user and room texts of a record; without them the log's own context is used.
    struct EventSource {
        std::string sdk;
        std::string userId;
        std::string roomId;
    };

    void record(uint32_t code, int level, const std::string& msg, bool now, const EventSource* source);
    Json::Value buildRecord(uint32_t code, int level, const std::string& msg, const EventSource& source) const;
    static bool isImmediate(uint32_t code);
    void upload(const std::string& body);
    void uploadTask(const std::string& body);
    std::string firstPushUrl() const;
    void rotatePushUrls();
    void retain(const std::string& body);
    void forget(const std::string& body);
    void readOrCreateUuid(const std::string& idFile);

    std::atomic<bool> isTest_;
    std::atomic<uint64_t> finishedUploads_{0};

    // Record lock: the context below, the clock base, the log file and the upload decision.
    mutable std::mutex recordLock_;
    std::ofstream logFile_;
    std::string logFilePath_;
    uint32_t baseWallSeconds_ = 0;
    std::chrono::steady_clock::time_point baseSteady_;
    std::string userId_;
    std::string roomId_;
    std::string userName_;
    std::string roomName_;
    int role_ = 0;
    std::string sdk_ = "mac";
    std::string nameSpace_ = "zuva";
    std::string uuid_;
    std::string clientVersion_;
    std::string sdkVersion_;
    std::string versionNum_;
    std::string deviceReport_;

    // Batch lock (taken inside the record lock): info records waiting for a full batch.
    mutable std::mutex batchLock_;
    std::vector<Json::Value> pending_;

    mutable std::mutex retryLock_;
    std::vector<std::string> retained_;

    mutable std::mutex urlLock_;
    std::vector<std::string> pushUrls_;

    // Guards the pool pointer against the shut-down; taken inside the batch lock.
    std::mutex poolLock_;
    std::unique_ptr<ThreadPool> uploadPool_;

    // Last: its timers run on this object and are stopped before anything else goes.
    std::unique_ptr<ZuvaLogReports> reports_;
};

}  // namespace zuva
