/*
 * Turns notices from the system audio into calls on one registered listener. A notice enters
 * through onNotice, is reduced to a kind and perhaps a unique id, and runForListener delivers it
 * on a thread owned by jobs. The listener pointer and the count of calls under way share
 * listenerMutex, which is how removeListener can tell when the old listener is out of use.
 */
#include "private/zvhotplug.h"

#include <cstdio>
#include <system_error>

#include "Sdk/utils/stdoutline.h"
#include "Sdk/utils/zuvalog.h"
#include "private/mediasdkparts.h"
#include "private/zvmedialog.h"

namespace zuva {

ZvHotPlug* ZvHotPlug::getInstance() { return &MediaSdkParts::process().hotPlug(); }

ZvHotPlug::ZvHotPlug(std::shared_ptr<SystemAudio> systemAudio) : audio(std::move(systemAudio)) {
    // The sound server may take seconds to answer (or never): its creator does not wait for it.
    try {
        jobs.start([this] {
            const AudioStatus status = audio->subscribe([this](const AudioNotice& notice) { onNotice(notice); });
            if (status == kAudioOk) {
                isSubscribed = true;
                return;
            }
            ZV_MEDIA_LOG("audio notices not subscribed: " + audioStatusText(status));
            ZuvaLog::getInstance()->logInfo(kListenerFailedEvent, kListenerFailedText, false);
        });
    } catch (const std::system_error& error) {
        // Without a thread the object still comes up; subscribed() simply stays false.
        ZV_MEDIA_LOG(std::string("audio notices not subscribed: ") + error.what());
    }
}

ZvHotPlug::~ZvHotPlug() { stop(); }

void ZvHotPlug::stop() {
    // The jobs first (notices under way still reach the listener; later ones find the jobs
    // stopped), then the handler; then nobody is told anything any more.
    jobs.stop();
    audio->subscribe(nullptr);
    removeListener();
}

namespace {
// Set while this thread passes a notice to the listener, which may remove itself meanwhile.
thread_local bool t_inListenerCall = false;
}  // namespace

void ZvHotPlug::setListener(ZvHotListener* newListener) {
    std::lock_guard<std::mutex> lock(listenerMutex);
    listener = newListener;
}

void ZvHotPlug::removeListener() {
    std::unique_lock<std::mutex> lock(listenerMutex);
    listener = nullptr;
    // A listener that removes itself is part of listenerCalls, and waiting for its own call would
    // never end. With two calls running, one of them on this thread, the wait ends once the count
    // is down to 1.
    const int ownCall = t_inListenerCall ? 1 : 0;
    listenerCallEnded.wait(lock, [&] { return listenerCalls <= ownCall; });
}

int ZvHotPlug::setMicInfo(const ZvDeviceInfo& device) {
    std::lock_guard<std::mutex> lock(micMutex);
    watchedMic = device;
    return 0;
}

ZvDeviceInfo ZvHotPlug::micInfo() const {
    std::lock_guard<std::mutex> lock(micMutex);
    return watchedMic;
}

void ZvHotPlug::onNotice(const AudioNotice& notice) {
    if (notice.kind == AudioNotice::Kind::DefaultChanged) {
        updateAudioStatus(notice.scope == AudioScope::Input ? kDefaultInputChanged : kDefaultOutputChanged, "");
        return;
    }
    if (notice.scope != AudioScope::Input || notice.device == kNoAudioDevice) return;
    std::string uniqueId;
    {
        std::lock_guard<std::mutex> lock(micMutex);
        // An index of -1 never matches, whatever the device id. The unique id is copied out so
        // that micMutex is free again before the notice is passed on.
        if (watchedMic.deviceIndex() == -1 || watchedMic.deviceId() != notice.device) return;
        uniqueId = watchedMic.deviceUuid();
    }
    updateAudioStatus(kMicRemoved, uniqueId);
}

void ZvHotPlug::runForListener(std::function<void(ZvHotListener&)> call) {
    // The notice may come on the sound server's own thread, which must not wait for the listener.
    try {
        jobs.start([this, call = std::move(call)] {
            ZvHotListener* current = nullptr;
            {
                std::lock_guard<std::mutex> lock(listenerMutex);
                current = listener;
                if (!current) return;
                // Counted under the same lock that read the pointer: removeListener either sees
                // this call and waits for it, or came first and left null here.
                ++listenerCalls;
            }
            // Its destructor runs after the call: it clears the thread's mark, lowers the count,
            // then wakes removeListener with the lock already free.
            struct CallEnd {
                ZvHotPlug& plug;
                ~CallEnd() {
                    t_inListenerCall = false;
                    {
                        std::lock_guard<std::mutex> lock(plug.listenerMutex);
                        --plug.listenerCalls;
                    }
                    plug.listenerCallEnded.notify_all();
                }
            } end{*this};
            t_inListenerCall = true;
            call(*current);
        });
    } catch (const std::system_error& error) {
        ZV_MEDIA_LOG(std::string("device notice dropped: ") + error.what());
    }
}

void ZvHotPlug::updateAudioStatus(int kind, const std::string& uniqueId) {
    if (kind == kDefaultInputChanged || kind == kDefaultOutputChanged) {
        runForListener([kind](ZvHotListener& target) { target.defaultDeviceChanged(kind); });
    } else if (kind == kDeviceAdded || kind == kMicRemoved) {
        // uniqueId is captured by value because the call runs later on another thread, when the
        // caller's string may be gone.
        runForListener(
            [kind, uniqueId](ZvHotListener& target) { target.updateAudioStatus(kind == kDeviceAdded, uniqueId); });
    }
}

void ZvHotPlug::updateCameraStatus(int kind, const std::string& uniqueId) {
    // Written on the caller's thread before the listener is looked up, so the line appears even
    // when no listener is set.
    writeStdoutLine("camera status " + std::to_string(kind) + " " + uniqueId);
    runForListener([kind, uniqueId](ZvHotListener& target) { target.updateCameraStatus(kind == 0, uniqueId); });
}

}  // namespace zuva
