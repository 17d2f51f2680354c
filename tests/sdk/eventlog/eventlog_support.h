#pragma once

#include <httplib.h>
#include <json/json.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Sdk/utils/jsonutil.h"
#include "Sdk/utils/zuvalogprivate.h"

namespace zvtest {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Polls `condition` every 5 ms until it holds or the time is up.
inline bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5000ms) {
    const auto deadline = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() >= deadline) return condition();
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// A temporary folder removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zveventlog-XXXXXX").string();
        path_ = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The log service on 127.0.0.1: keeps every pushed body and answers with a settable status and body.
class LogSink {
public:
    LogSink() {
        server_.Post(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
            int status;
            std::string body;
            std::chrono::milliseconds delay;
            {
                std::lock_guard<std::mutex> lock(lock_);
                bodies_.push_back(request.body);
                status = status_;
                body = replyBody_;
                delay = delay_;
            }
            std::this_thread::sleep_for(delay);
            response.status = status;
            response.set_content(body, "text/plain");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        waitFor([this] { return server_.is_running(); });
    }
    ~LogSink() { stop(); }

    // Stops serving (after the requests being answered) and ends the server's threads.
    void stop() {
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }

    int port() const { return port_; }
    std::string url(const std::string& scheme = "http") const {
        return scheme + "://127.0.0.1:" + std::to_string(port_) + ZUVA_PUSH_PATH;
    }
    void reply(int status, const std::string& body) {
        std::lock_guard<std::mutex> lock(lock_);
        status_ = status;
        replyBody_ = body;
    }
    void delayReplies(std::chrono::milliseconds delay) {
        std::lock_guard<std::mutex> lock(lock_);
        delay_ = delay;
    }
    std::vector<std::string> bodies() {
        std::lock_guard<std::mutex> lock(lock_);
        return bodies_;
    }
    size_t count() { return bodies().size(); }
    bool waitForCount(size_t n, std::chrono::milliseconds limit = 5000ms) {
        return waitFor([&] { return count() >= n; }, limit);
    }
    // Every record pushed so far, in arrival order.
    std::vector<Json::Value> records() {
        std::vector<Json::Value> all;
        for (const std::string& body : bodies()) {
            Json::Value array;
            if (zuva::json::parse(body, array) && array.isArray()) {
                for (const Json::Value& record : array) all.push_back(record);
            }
        }
        return all;
    }
    // The records of one event code.
    std::vector<Json::Value> recordsOf(uint32_t code) {
        std::vector<Json::Value> found;
        for (const Json::Value& record : records()) {
            if (record["type"].asUInt() == code) found.push_back(record);
        }
        return found;
    }
    bool waitForRecordOf(uint32_t code, std::chrono::milliseconds limit = 5000ms, size_t n = 1) {
        return waitFor([&] { return recordsOf(code).size() >= n; }, limit);
    }

private:
    static constexpr const char* ZUVA_PUSH_PATH = "/v1/clientproducer/pushdata";
    httplib::Server server_;
    std::thread thread_;
    int port_ = -1;
    std::mutex lock_;
    std::vector<std::string> bodies_;
    int status_ = 200;
    std::string replyBody_ = "{\"code\":0}";
    std::chrono::milliseconds delay_{0};
};

// A media side that reports itself started once `ready` is set.
struct FakeMediaSide {
    std::shared_ptr<std::atomic<bool>> ready = std::make_shared<std::atomic<bool>>(false);
    std::vector<zuva::ZvDeviceInfo> mics, sounds, cameras;

    zuva::ZuvaLogMediaSide side() const {
        zuva::ZuvaLogMediaSide media;
        auto flag = ready;
        media.isInitSdk = [flag] { return flag->load(); };
        media.getSdkVersion = [] { return std::string("rtc-3.2.1"); };
        media.getVersion = [] { return std::string("1.0.0.0_2024-05-06-10:11:12"); };
        media.getMicList = [list = mics] { return list; };
        media.getSoundList = [list = sounds] { return list; };
        media.getCameraList = [list = cameras] { return list; };
        return media;
    }
};

// A log of its own (not the process-wide one) that pushes to the given addresses.
inline zuva::ZuvaLogPrivate::Options logOptions(std::vector<std::string> urls, bool startReports = false) {
    zuva::ZuvaLogPrivate::Options options;
    options.pushUrls = std::move(urls);
    options.startReports = startReports;
    options.mediaSide = FakeMediaSide().side();
    return options;
}

inline zuva::ZvDeviceInfo device(int index, const std::string& name, const std::string& uuid) {
    zuva::ZvDeviceInfo info;
    info.setDeviceIndex(index);
    info.setDeviceName(name);
    info.setDeviceUuid(uuid);
    return info;
}

}  // namespace zvtest
