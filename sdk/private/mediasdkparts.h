#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "private/network/zvcameramonitor.h"
#include "private/network/zvnetworkdevicenotify.h"
#include "private/zvhotplug.h"
#include "private/zvmediabridge.h"
#include "private/zvmediahelper.h"
#include "zvmediasdkprivate.h"

namespace zuva {

// The media SDK's composition: every part it owns, made in the order they depend on each other and
// stopped in the reverse order. The parts' getInstance() accessors hand out the members of the
// process's one owner; the parts themselves get their collaborators and periods from here.
//
// The media log relay is not among them: anything may log at any time, also while these parts are
// being made.
class MediaSdkParts {
public:
    // The periods the process's helper (implementation) is made with, and the implementation's test
    // hooks; false (and nothing changes) once it has been made.
    static bool configure(const ZvMediaHelper::Timings& timings);
    static bool configure(const ZvMediaSdkPrivate::Timings& timings);
    static bool configure(const ZvMediaSdkPrivate::TestHooks& hooks);

    // The process's owner, made on first use. Never destroyed: the engine and the signalling side's
    // threads, which the media SDK does not own, may still reach its engine sink or its helper while
    // the process exits; shutDown() ends every thread it owns.
    static MediaSdkParts& process();
    // The process's owner once made, else null (none is made).
    static MediaSdkParts* existing();

    MediaSdkParts(const MediaSdkParts&) = delete;
    MediaSdkParts& operator=(const MediaSdkParts&) = delete;

    ZvMediaBridge& engineSink() { return sink; }
    ZvHotPlug& hotPlug() { return watcher; }
    ZvCameraMonitor& cameraMonitor() { return cameras; }
    ZvNetworkDeviceNotify& networkNotice() { return network; }
    ZvMediaHelper& helper() { return mediaHelper; }
    // The facade's implementation, made on the first call (after the helper, whose timings a test
    // may set before).
    ZvMediaSdkPrivate& sdk();

    // Stops the parts in the reverse order of their making: the implementation's workers and pools,
    // the helper's jobs and speed test, the recording requests' pool, the sound server's waits, the
    // device, camera and network notices, and last the engine's link to the sink. Idempotent; a
    // second caller returns once the first one's stop has ended.
    void shutDown();

private:
    MediaSdkParts();

    ZvMediaBridge sink;
    ZvHotPlug watcher;
    ZvCameraMonitor cameras;
    ZvNetworkDeviceNotify network;
    ZvMediaHelper mediaHelper;
    std::once_flag implementationMade;
    std::unique_ptr<ZvMediaSdkPrivate> implementation;
    std::atomic<ZvMediaSdkPrivate*> madeSdk{nullptr};
    std::atomic<bool> stopping{false};
    std::once_flag stopped;
};

}  // namespace zuva
