/*
 * Gathers facts about the machine and the media devices and hands them to the event log as JSON.
 * One timer fires once for the device report, which waits until the media side is ready; a second
 * collects load samples, and a third sends the collected samples and has failed uploads retried.
 * Stopping raises a flag, wakes that wait and then expires the timers.
 */
#include "Sdk/utils/zuvalogreports.h"

#include <chrono>
#include <thread>

#include "Sdk/utils/zuvalogprivate.h"
#include "Sdk/utils/zvsysteminfo.h"
#include "private/zvmediahelper.h"

namespace zuva {

namespace {

// An array of the values; null when there are none.
Json::Value samplesJson(const std::vector<int32_t>& samples) {
    Json::Value array;
    for (int32_t value : samples) {
        array.append(value);
    }
    return array;
}

// One entry per device; null for an empty list.
Json::Value devicesJson(const std::function<std::vector<ZvDeviceInfo>()>& list) {
    Json::Value array;
    if (!list) {
        return array;
    }
    for (const ZvDeviceInfo& device : list()) {
        Json::Value entry(Json::objectValue);
        entry["index"] = device.deviceIndex();
        entry["name"] = device.deviceName();
        entry["uuid"] = device.deviceUuid();
        array.append(entry);
    }
    return array;
}

std::string textOf(const std::function<std::string()>& source) { return source ? source() : std::string(); }

// Moves the buffer's samples out, leaving it empty.
std::vector<int32_t> drain(std::vector<int32_t>& buffer) {
    std::vector<int32_t> taken;
    taken.swap(buffer);
    return taken;
}

}  // namespace

ZuvaLogMediaSide ZuvaLogMediaSide::library() {
    ZuvaLogMediaSide media;
    // The helper is only looked at, never created here: without it the engine has not started.
    media.isInitSdk = [] {
        // Looked up on each call, since the engine may start after this object was made.
        const ZvMediaHelper* helper = ZvMediaHelper::existing();
        return helper && helper->isInitSdk();
    };
    media.getSdkVersion = [] {
        const ZvMediaHelper* helper = ZvMediaHelper::existing();
        return helper ? helper->getSdkVersion() : std::string();
    };
    media.getVersion = [] { return ZvMediaHelper::versionText(); };
    media.getMicList = &ZvDeviceInfo::getMicList;
    media.getSoundList = &ZvDeviceInfo::getSoundList;
    media.getCameraList = &ZvDeviceInfo::getCameraList;
    return media;
}

ZuvaLogReports::ZuvaLogReports(ZuvaLogPrivate& log, ZuvaLogMediaSide media)
    : log_(log),
      media_(std::move(media)),
      gpu_(ZvSystemInfo::instance()->getGpu()),
      os_(ZvSystemInfo::instance()->getOs()) {}

ZuvaLogReports::~ZuvaLogReports() { stop(); }

void ZuvaLogReports::start(const Timings& timings) {
    // Cleared before the timers are armed; a flag left from an earlier stop would make the device
    // report give up.
    stopping_ = false;
    deviceReportTimer_.StartOneTimer(timings.deviceReportDelayMs, [this] { deviceReport(); });
    sampleTimer_.StartTimer(timings.sampleIntervalMs, [this] { sample(); });
    resourceReportTimer_.StartTimer(timings.resourceReportIntervalMs, [this] { resourceReport(); });
}

// Raises the flag under the wait's lock, so it cannot change between the waiter's check and its
// sleep, and before expiring the timers, so a device report still waiting can end.
void ZuvaLogReports::stop() {
    {
        std::lock_guard<std::mutex> lock(mediaWaitLock_);
        stopping_ = true;
    }
    mediaWait_.notify_all();
    deviceReportTimer_.Expire();
    sampleTimer_.Expire();
    resourceReportTimer_.Expire();
}

void ZuvaLogReports::addMachineFacts(Json::Value& report) {
    ZvSystemInfo* system = ZvSystemInfo::instance();
    const auto memTotal = static_cast<int32_t>(system->getMemTotal());
    // Kept for the resource reports, which send the total without reading it again.
    totalMem_ = memTotal;
    report["cpu"] = system->getCpuInfo();
    report["memTotal"] = memTotal;
    report["memFree"] = system->getMemFreeTotal();
    report["screenWidth"] = system->getMainScreenWidth();
    report["screenHeight"] = system->getMainScreenHeight();
    report["dpi"] = system->getDpi();
    report["gpu"] = gpu_;
    report["os"] = os_;
    report["version"] = log_.clientVersion();
    report["versionNum"] = log_.versionNum();
    report["systemName"] = system->getSystemName();
}

// Taking the lock for a moment makes sure a waiter that just saw "not ready" is already asleep
// when the notification comes; otherwise it could sleep on until the next timed check.
void ZuvaLogReports::notifyMediaSide() {
    { std::lock_guard<std::mutex> lock(mediaWaitLock_); }
    mediaWait_.notify_all();
}

// Checks readiness again after at most kMediaReadyCheckMs, so it also notices a start nobody
// announced. An unset isInitSdk counts as not ready, and only stop ends the wait then. The check
// runs with the lock held, so it must not call notifyMediaSide.
bool ZuvaLogReports::waitForMediaSide() {
    std::unique_lock<std::mutex> lock(mediaWaitLock_);
    while (!(media_.isInitSdk && media_.isInitSdk())) {
        if (stopping_) {
            return false;
        }
        mediaWait_.wait_for(lock, std::chrono::milliseconds(kMediaReadyCheckMs));
    }
    return !stopping_;
}

void ZuvaLogReports::deviceReport() {
    Json::Value report(Json::objectValue);
    addMachineFacts(report);
    if (!waitForMediaSide()) {
        return;
    }
    const std::string sdkVersion = textOf(media_.getSdkVersion);
    report["sdkVersion"] = sdkVersion;
    report["sdkVersion1"] = textOf(media_.getVersion);
    // Set before logInfo below, so the record carrying this report already shows the version.
    log_.setSdkVersion(sdkVersion);
    report["mic"] = devicesJson(media_.getMicList);
    report["sound"] = devicesJson(media_.getSoundList);
    report["camera"] = devicesJson(media_.getCameraList);

    const std::string text = json::write(report);
    log_.setDeviceReport(text);
    log_.logInfo(kDeviceReportCode, text, false);
}

void ZuvaLogReports::sample() {
    ZvSystemInfo* system = ZvSystemInfo::instance();
    // Read outside the lock: the readings take a while and the report must not wait for them.
    const auto cpu = static_cast<int32_t>(system->getCpuUsage());
    const auto processCpu = static_cast<int32_t>(system->getCurrentCpu());
    const auto mem = static_cast<int32_t>(system->getMemMb());
    const auto processMem = static_cast<int32_t>(system->getCurrentMaxMemMb());

    // All four values go in under one lock, so the lists stay equally long and the same position
    // in each belongs to the same reading.
    std::lock_guard<std::mutex> lock(sampleLock_);
    cpuSamples_.push_back(cpu);
    processCpuSamples_.push_back(processCpu);
    memSamples_.push_back(mem);
    processMemSamples_.push_back(processMem);
}

std::string ZuvaLogReports::takeResourceReport() {
    Json::Value report(Json::objectValue);
    {
        // Drained together: samples taken after this go into the next report, and none is reported
        // twice.
        std::lock_guard<std::mutex> lock(sampleLock_);
        report["cpu"] = samplesJson(drain(cpuSamples_));
        report["sCpu"] = samplesJson(drain(processCpuSamples_));
        report["mem"] = samplesJson(drain(memSamples_));
        report["sMem"] = samplesJson(drain(processMemSamples_));
    }
    report["totalMem"] = totalMem_.load();
    return json::write(report);
}

void ZuvaLogReports::resourceReport() {
    log_.logInfo(kResourceReportCode, takeResourceReport(), false);
    // Failed uploads get their regular new attempt here; otherwise they wait for uploadAllLog.
    log_.retryFailed();
}

}  // namespace zuva
