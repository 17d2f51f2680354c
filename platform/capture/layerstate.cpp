#include "layerstate.h"

#include <atomic>
#include <mutex>
#include <set>

#include "capturetestcontrol.h"
#include "rtc/devicecount.h"

namespace zvcapture {
namespace {

std::mutex faultMutex;
bool audioResetFault = false;       // guarded by faultMutex
bool videoResetFault = false;       // guarded by faultMutex
bool outputStartFault = false;      // guarded by faultMutex
bool modulesHidden = false;         // guarded by faultMutex
std::set<std::string> hiddenKinds;  // guarded by faultMutex
std::set<std::string> failingModules;  // guarded by faultMutex
std::atomic<uint32_t> background{0};

bool take(bool& flag) {
    std::lock_guard<std::mutex> lock(faultMutex);
    bool was = flag;
    flag = false;
    return was;
}

}  // namespace

bool takeAudioResetFault() { return take(audioResetFault); }
bool takeVideoResetFault() { return take(videoResetFault); }
bool takeOutputStartFault() { return take(outputStartFault); }
bool takeModulesHidden() { return take(modulesHidden); }

bool kindHidden(const std::string& kind) {
    std::lock_guard<std::mutex> lock(faultMutex);
    return hiddenKinds.count(kind) != 0;
}

bool moduleFails(const std::string& name) {
    std::lock_guard<std::mutex> lock(faultMutex);
    return failingModules.count(name) != 0;
}

void setBackgroundColor(uint32_t color) { background = color; }
uint32_t backgroundColor() { return background; }

int syntheticCameraCount() {
    return zvdevices::countFromEnvironment("ZV_RTC_SYNTHETIC_CAMERAS",
                                           zvdevices::countFromEnvironment("ZV_RTC_SYNTHETIC_DEVICES", 0));
}

}  // namespace zvcapture

namespace capturetest {

void failNextAudioReset() {
    std::lock_guard<std::mutex> lock(zvcapture::faultMutex);
    zvcapture::audioResetFault = true;
}

void failNextVideoReset() {
    std::lock_guard<std::mutex> lock(zvcapture::faultMutex);
    zvcapture::videoResetFault = true;
}

void hideKind(const std::string& kind) {
    std::lock_guard<std::mutex> lock(zvcapture::faultMutex);
    zvcapture::hiddenKinds.insert(kind);
}

void refuseNextOutputStart() {
    std::lock_guard<std::mutex> lock(zvcapture::faultMutex);
    zvcapture::outputStartFault = true;
}

void hideModules() {
    std::lock_guard<std::mutex> lock(zvcapture::faultMutex);
    zvcapture::modulesHidden = true;
}

void failModule(const std::string& name) {
    std::lock_guard<std::mutex> lock(zvcapture::faultMutex);
    zvcapture::failingModules.insert(name);
}

void reset() {
    std::lock_guard<std::mutex> lock(zvcapture::faultMutex);
    zvcapture::audioResetFault = false;
    zvcapture::videoResetFault = false;
    zvcapture::outputStartFault = false;
    zvcapture::modulesHidden = false;
    zvcapture::hiddenKinds.clear();
    zvcapture::failingModules.clear();
}

}  // namespace capturetest
