#pragma once

#include <json/json.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Sdk/utils/zuvalogprivate.h"
#include "httpstandin.h"
#include "tempdir.h"

namespace zvtest {

using namespace std::chrono_literals;

// The log service on 127.0.0.1: the HTTP stand-in's upload address, under the names these tests use.
class LogSink : public HttpStandIn {
public:
    std::string url(const std::string& scheme = "http") const { return pushUrl(scheme); }
    // The status and body of every reply from now on.
    void reply(int status, const std::string& body) { replyToUploads(status, body); }
    std::vector<std::string> bodies() const { return uploads(); }
    size_t count() const { return uploads().size(); }
    bool waitForCount(size_t n, std::chrono::milliseconds limit = 5000ms) const {
        return waitFor([&] { return count() >= n; }, limit);
    }
    // Every record pushed so far, in arrival order, and those of one event code.
    std::vector<Json::Value> records() const { return uploadedRecords(); }
    std::vector<Json::Value> recordsOf(uint32_t code) const { return events(code); }
    bool waitForRecordOf(uint32_t code, std::chrono::milliseconds limit = 5000ms, size_t n = 1) const {
        return waitEvents(code, n, limit);
    }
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
