/*
 * Holds the switches by which tests make the capture layer fail, and a few values its parts share.
 * The functions in capturetest arm a fault; those in zvcapture are asked at the point where the
 * real call would be made, and say whether to fail it. One-shot flags and counters are used up by
 * the asking, while hidden kinds and failing modules stay until reset(). One mutex guards all the
 * faults; the background colour and the failure count are atomics outside it.
 */
#include "layerstate.h"

#include <atomic>
#include <mutex>
#include <set>

#include "capturetestcontrol.h"
#include "renderloop.h"
#include "rtc/devicecount.h"

namespace zvcapture {
namespace {

// Not recursive: the take and query functions lock it themselves, so none may be called with it
// held.
std::mutex faultMutex;
bool audioResetFault = false;       // guarded by faultMutex
bool videoResetFault = false;       // guarded by faultMutex
bool outputStartFault = false;      // guarded by faultMutex
bool modulesHidden = false;         // guarded by faultMutex
std::set<std::string> hiddenKinds;  // guarded by faultMutex
std::set<std::string> failingModules;  // guarded by faultMutex
int readBackFaults = 0;             // guarded by faultMutex
int mapFaults = 0;                  // guarded by faultMutex
std::atomic<uint32_t> background{0};
std::atomic<long> failedReadBacks{0};

// Reading and clearing under one lock means that a fault armed once fails exactly one call, even
// when two threads ask together.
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
// Asking clears the flag, so the modules are hidden from one load and a later one finds them
// again.
bool takeModulesHidden() { return take(modulesHidden); }

namespace {
// After failReadBacks(2) the answers are true, true, then false. A zero or negative count never
// fails anything.
bool takeOne(int& count) {
    std::lock_guard<std::mutex> lock(faultMutex);
    if (count <= 0) return false;
    --count;
    return true;
}
}  // namespace

bool takeReadBackFault() { return takeOne(readBackFaults); }
bool takeMapFault() { return takeOne(mapFaults); }
void countFailedReadBack() { ++failedReadBacks; }

// The name must match exactly, as the caller passes it; no translation between client and engine
// names happens here.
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
    // The general setting is read first and serves as the default for the camera one, so a camera
    // count that is set wins over it.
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

// Sets the number left rather than adding to it: 3 followed by 1 leaves one failure, and 0 cancels
// those pending.
void failReadBacks(int count) {
    std::lock_guard<std::mutex> lock(zvcapture::faultMutex);
    zvcapture::readBackFaults = count;
}

void failMaps(int count) {
    std::lock_guard<std::mutex> lock(zvcapture::faultMutex);
    zvcapture::mapFaults = count;
}

long failedReadBacks() { return zvcapture::failedReadBacks.load(); }

// The qualifier matters: without it the function would call itself.
void setIdleDelayMs(int ms) { zvcapture::setIdleDelayMs(ms); }

// Clears the faults only. The count of failed read-backs runs on, so a test should compare it with
// the value it had before; the idle delay and background colour also stay as set.
void reset() {
    std::lock_guard<std::mutex> lock(zvcapture::faultMutex);
    zvcapture::readBackFaults = 0;
    zvcapture::mapFaults = 0;
    zvcapture::audioResetFault = false;
    zvcapture::videoResetFault = false;
    zvcapture::outputStartFault = false;
    zvcapture::modulesHidden = false;
    zvcapture::hiddenKinds.clear();
    zvcapture::failingModules.clear();
}

}  // namespace capturetest
