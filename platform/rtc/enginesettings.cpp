/*
 * Holds the process's one set of periods, device counts and injected faults. configure() parks the
 * periods in file-level variables until the first instance() call takes them, and is turned down
 * from then on. The constructor fixes the periods and leaves the rest to reset(), which reads the
 * environment again each time it runs. The refused hosts are two sets behind their own mutex,
 * while the other settings are atomics that need none.
 */
#include "enginesettings.h"

#include <cstdlib>

#include "devicecount.h"

namespace ave {
namespace {

using zvdevices::countFromEnvironment;

int syntheticCountFromEnvironment() {
    return countFromEnvironment("ZV_RTC_SYNTHETIC_DEVICES", kDefaultSyntheticDevices);
}

// ZV_RTC_SYNTHETIC_CAMERA_COLOUR=RRGGBB (hex, "#" allowed); -1 when unset, -2 when not a colour.
long cameraColourFromEnvironment() {
    const char* text = std::getenv("ZV_RTC_SYNTHETIC_CAMERA_COLOUR");
    if (!text || !*text) return -1;
    const char* digits = *text == '#' ? text + 1 : text;
    char* end = nullptr;
    const long value = std::strtol(digits, &end, 16);
    // The number must fill six characters and end the string: "#FF8000" gives 0xFF8000, while
    // "FFF" stops after three and gives -2. The sign check turns away "-12345", which is also six
    // characters long.
    return end - digits == 6 && *end == '\0' && value >= 0 ? value : -2;
}

void resetFaults(DeviceFaults& faults) {
    faults.enumerationResult = 0;
    // -1 stands for no override, because 0 is itself a count that can be reported.
    faults.reportedCount = -1;
    faults.openFails = false;
}

}  // namespace

namespace {

std::mutex configuredMutex;
avetest::EngineTimings configuredTimings;  // guarded by configuredMutex
bool settingsMade = false;                 // guarded by configuredMutex

// Sets the flag and copies the periods under one lock, so a configure() on another thread either
// lands in this copy or returns false.
avetest::EngineTimings timingsOfTheSettings() {
    std::lock_guard<std::mutex> lock(configuredMutex);
    settingsMade = true;
    return configuredTimings;
}

}  // namespace

bool EngineSettings::configure(const avetest::EngineTimings& timings) {
    std::lock_guard<std::mutex> lock(configuredMutex);
    if (settingsMade) return false;
    configuredTimings = timings;
    return true;
}

EngineSettings& EngineSettings::instance() {
    static EngineSettings settings(timingsOfTheSettings());
    return settings;
}

EngineSettings::EngineSettings(const avetest::EngineTimings& timings)
    : silenceTimeoutMs(timings.silenceTimeoutMs),
      acceptWaitMs(timings.acceptWaitMs),
      controlResendMs(timings.controlResendMs),
      keepAliveMs(timings.keepAliveMs) {
    reset();
}

void EngineSettings::reset() {
    // A program that links the library cannot reach its engine's test control, so each kind can
    // also be counted apart from the environment.
    syntheticCameras = countFromEnvironment("ZV_RTC_SYNTHETIC_CAMERAS", syntheticCountFromEnvironment());
    syntheticMicrophones = countFromEnvironment("ZV_RTC_SYNTHETIC_MICROPHONES", syntheticCountFromEnvironment());
    nullSpeakerListed = countFromEnvironment("ZV_RTC_SYNTHETIC_SPEAKERS", syntheticCountFromEnvironment()) > 0;
    realDevicesListed = countFromEnvironment("ZV_RTC_REAL_DEVICES", 1) != 0;
    syntheticCameraColour = cameraColourFromEnvironment();
    createResult = 0;
    resetFaults(recordingFaults);
    resetFaults(playoutFaults);
    resetFaults(captureFaults);
    rendererFails = false;
    // Only the two sets need the lock. The values above change one by one, so a thread reading
    // during a reset can see old and new ones together.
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
    // Capture leaves the switch by its break, so a value outside the listed kinds also gets a
    // valid reference here.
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
