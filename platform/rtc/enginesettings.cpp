#include "enginesettings.h"

#include <cstdlib>

namespace ave {
namespace {

int syntheticCountFromEnvironment() {
    const char* text = std::getenv("ZV_RTC_SYNTHETIC_DEVICES");
    if (!text || !*text) return kDefaultSyntheticDevices;
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (*end != '\0' || value < 0 || value > 16) return kDefaultSyntheticDevices;
    return static_cast<int>(value);
}

void resetFaults(DeviceFaults& faults) {
    faults.enumerationResult = 0;
    faults.reportedCount = -1;
    faults.openFails = false;
}

}  // namespace

EngineSettings& EngineSettings::instance() {
    static EngineSettings settings;
    return settings;
}

EngineSettings::EngineSettings() { reset(); }

void EngineSettings::reset() {
    silenceTimeoutMs = kRelaySilenceMs;
    acceptWaitMs = kAcceptWaitMs;
    controlResendMs = kControlResendMs;
    keepAliveMs = kKeepAliveMs;
    syntheticCameras = syntheticCountFromEnvironment();
    syntheticMicrophones = syntheticCountFromEnvironment();
    realDevicesListed = true;
    createResult = 0;
    resetFaults(recordingFaults);
    resetFaults(playoutFaults);
    resetFaults(captureFaults);
    rendererFails = false;
    std::lock_guard<std::mutex> lock(hostsMutex_);
    refusedPublishHosts_.clear();
    refusedPlayHosts_.clear();
}

DeviceFaults& EngineSettings::faultsFor(avetest::DeviceKind kind) {
    switch (kind) {
        case avetest::DeviceKind::Recording:
            return recordingFaults;
        case avetest::DeviceKind::Playout:
            return playoutFaults;
        case avetest::DeviceKind::Capture:
            break;
    }
    return captureFaults;
}

bool EngineSettings::publishRefused(const std::string& host) const {
    std::lock_guard<std::mutex> lock(hostsMutex_);
    return refusedPublishHosts_.count(host) > 0;
}

bool EngineSettings::playRefused(const std::string& host) const {
    std::lock_guard<std::mutex> lock(hostsMutex_);
    return refusedPlayHosts_.count(host) > 0;
}

void EngineSettings::setPublishRefused(const std::string& host, bool refuse) {
    std::lock_guard<std::mutex> lock(hostsMutex_);
    if (refuse)
        refusedPublishHosts_.insert(host);
    else
        refusedPublishHosts_.erase(host);
}

void EngineSettings::setPlayRefused(const std::string& host, bool refuse) {
    std::lock_guard<std::mutex> lock(hostsMutex_);
    if (refuse)
        refusedPlayHosts_.insert(host);
    else
        refusedPlayHosts_.erase(host);
}

}  // namespace ave
