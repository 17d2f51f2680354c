/*
 * Gives tests one set of free functions over the engine's process-wide singletons and keeps no
 * state of its own. Faults, device lists and timings are written into EngineSettings, stream
 * operations go to Engine, recorded calls come from CallJournal, and observer events pass through
 * EventDispatcher. Because that state is shared by the whole process, a setting made by one test
 * stays until it is switched off or reset() runs.
 */
#include "avetestcontrol.h"

#include "calljournal.h"
#include "engine.h"
#include "enginesettings.h"
#include "eventdispatcher.h"

namespace avetest {
namespace {

// Returns a reference into the shared settings, so assigning through it changes the fault itself.
ave::DeviceFaults& faultsFor(DeviceKind kind) { return ave::EngineSettings::instance().faultsFor(kind); }

}  // namespace

std::string JournalEntry::text() const {
    std::string out = name + "(";
    for (size_t i = 0; i < arguments.size(); ++i) out += (i ? ", " : "") + arguments[i];
    return out + ")";
}

// The journal is cleared after the engine reset, so entries recorded up to then do not reach the
// next test.
void reset() {
    ave::EngineSettings::instance().reset();
    ave::Engine::instance().resetForTests();
    ave::CallJournal::instance().clear();
    ave::CallJournal::instance().setRecording(true);
}

std::vector<JournalEntry> journal() { return ave::CallJournal::instance().entries(); }

// Also switches recording back on, even after recordJournal(false).
void clearJournal() {
    ave::CallJournal::instance().clear();
    ave::CallJournal::instance().setRecording(true);
}

void recordJournal(bool on) { ave::CallJournal::instance().setRecording(on); }

std::vector<JournalEntry> journalOf(const std::string& name) {
    std::vector<JournalEntry> out;
    for (auto& entry : journal())
        if (entry.name == name) out.push_back(entry);
    return out;
}

void refusePublishOnHost(const std::string& host, bool refuse) {
    ave::EngineSettings::instance().setPublishRefused(host, refuse);
}

void refusePlayOnHost(const std::string& host, bool refuse) {
    ave::EngineSettings::instance().setPlayRefused(host, refuse);
}

void dropStreamTraffic(int streamId, bool drop) { ave::Engine::instance().dropTraffic(streamId, drop); }

bool failStreamMedia(int streamId) { return ave::Engine::instance().injectMediaError(streamId); }

long playDecodedFrames(int streamId) {
    return ave::Engine::instance().playDecodedFrames(streamId);
}

// Only negative results count as a fault: -5 is stored as is, while 3 becomes 0 and switches the
// fault off.
void failDeviceEnumeration(DeviceKind kind, int result) { faultsFor(kind).enumerationResult = result < 0 ? result : 0; }

void setReportedDeviceCount(DeviceKind kind, int count) { faultsFor(kind).reportedCount = count; }

void failDeviceOpen(DeviceKind kind, bool fail) { faultsFor(kind).openFails = fail; }

void failRendererOpen(bool fail) { ave::EngineSettings::instance().rendererFails = fail; }

void failEngineCreate(int result) { ave::EngineSettings::instance().createResult = result < 0 ? result : 0; }

void setStartingMicVolume(unsigned int volume) { ave::Engine::instance().setStartingMicVolume(volume); }

void setSyntheticDeviceCount(int cameras, int microphones) {
    auto& settings = ave::EngineSettings::instance();
    settings.syntheticCameras = cameras < 0 ? 0 : cameras;
    settings.syntheticMicrophones = microphones < 0 ? 0 : microphones;
    settings.nullSpeakerListed = true;
}

void setSyntheticCameraColour(long rgb) {
    // 0 is a valid colour (black); anything outside 0..0xffffff, such as 0x1000000, becomes -1.
    ave::EngineSettings::instance().syntheticCameraColour = rgb >= 0 && rgb <= 0xffffff ? rgb : -1;
}

void setRealDevicesListed(bool listed) { ave::EngineSettings::instance().realDevicesListed = listed; }

// Goes through a static function instead of instance(), since the first use fixes the timings;
// even calling timings() earlier makes this return false.
bool configureTimings(const EngineTimings& timings) { return ave::EngineSettings::configure(timings); }

EngineTimings timings() {
    const auto& settings = ave::EngineSettings::instance();
    // Values follow the member order of EngineTimings; all are int, so a swapped pair would still
    // compile.
    return {settings.silenceTimeoutMs, settings.acceptWaitMs, settings.controlResendMs, settings.keepAliveMs};
}

bool fireObserverEvent(const std::function<void(AveObserver&)>& event) {
    return ave::EventDispatcher::instance().postAndWait(event);
}

long droppedObserverFrames() { return ave::EventDispatcher::instance().droppedFrames(); }

LinkCounters linkCounters(int streamId) { return ave::Engine::instance().linkCounters(streamId); }

}  // namespace avetest
