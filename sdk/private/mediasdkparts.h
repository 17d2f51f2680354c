#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "private/network/zvcameramonitor.h"
#include "private/network/zvnetworkdevicenotify.h"
#include "private/quitnotes.h"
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

    // Ends every wait for the sound server, then stops the parts in the reverse order of their
    // making: the implementation's workers and pools, the helper's jobs and speed test, the
    // recording requests' pool, the device, camera and network notices, and last the engine's link
    // to the sink. Queued tasks are dropped. All within the implementation's quitLimit (the default
    // one when it was not made), whatever a device or server does: true when everything ended.
    // Otherwise what still runs is logged by name and left running, and the parts must not be
    // destroyed (their owner leaves them to the process exit). Idempotent; every caller returns by
    // the first one's deadline, a later one true when what was left running has ended since.
    bool shutDown();

private:
    // The stop itself, on a thread of its own so that the caller's wait has a bound.
    void stopParts(std::chrono::steady_clock::time_point deadline);
    // Whether the tasks the stop left running have ended since; once the stop has ended.
    bool leftTasksEnded();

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

    std::mutex quitMutex;  // guards the quit's state below
    std::condition_variable quitChanged;
    bool quitStarted = false;
    bool partsStopped = false;
    bool quitReported = false;
    std::chrono::milliseconds quitLimit{0};
    std::chrono::steady_clock::time_point quitDeadline;
    QuitNotes quitNotes;  // the step under way and the tasks left running, named if the limit passes
    std::thread stopper;  // joined by the destructor once the stop has ended
};

}  // namespace zuva
