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

class ZvMediaSdk;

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

    // The parts of the process's ZvSdkOwner (zvsdkowner.h), made on first use; it shuts them down
    // and destroys them before the signalling SDK's. A program without an owner stops with a message.
    static MediaSdkParts& process();
    // The process's parts once made (while its owner exists), else null (none is made).
    static MediaSdkParts* existing();

    // Made by the process's ZvSdkOwner. Its destruction shuts the parts down first.
    MediaSdkParts();
    ~MediaSdkParts();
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
    // The public facade (ZvMediaSdk::getInstance()), over the implementation.
    ZvMediaSdk& facade();

    // Stops the parts in the reverse order of their making: the implementation's workers and pools,
    // the helper's jobs and speed test, the recording requests' pool, the sound server's waits, the
    // device, camera and network notices, and last the engine's link to the sink. Idempotent; a
    // second caller returns once the first one's stop has ended.
    void shutDown();

private:
    ZvMediaBridge sink;
    ZvHotPlug watcher;
    ZvCameraMonitor cameras;
    ZvNetworkDeviceNotify network;
    ZvMediaHelper mediaHelper;
    std::once_flag implementationMade;
    std::unique_ptr<ZvMediaSdkPrivate> implementation;
    std::atomic<ZvMediaSdkPrivate*> madeSdk{nullptr};
    std::once_flag facadeMade;
    std::atomic<ZvMediaSdk*> facadeObject{nullptr};
    std::atomic<bool> stopping{false};
    std::once_flag stopped;
};

}  // namespace zuva
