#pragma once

// Audio device notices for the media SDK: the system's default microphone or speaker changed, or
// the microphone in use went away. Camera changes are only written to standard output (see
// ZvNetworkImpl); no path of the system reaches the listener with them.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "Sdk/v3/manager/ownedthreads.h"
#include "private/device/systemaudio.h"
#include "zvdeviceinfo.h"

namespace zuva {

class ZvHotListener {
public:
    virtual ~ZvHotListener() = default;
    virtual void updateAudioStatus(bool /*available*/, const std::string& /*uniqueId*/) {}
    virtual void updateCameraStatus(bool /*available*/, const std::string& /*uniqueId*/) {}
    // 2: the default input changed, 3: the default output changed.
    virtual void defaultDeviceChanged(int /*kind*/) {}
};

class ZvHotPlug {
public:
    // Kinds of updateAudioStatus: 0 a device came, 1 the watched microphone went, 2 and 3 the
    // default input and output changed.
    static constexpr int kDeviceAdded = 0;
    static constexpr int kMicRemoved = 1;
    static constexpr int kDefaultInputChanged = 2;
    static constexpr int kDefaultOutputChanged = 3;
    // Recorded when the system's notices cannot be subscribed to.
    static constexpr uint32_t kListenerFailedEvent = 1;
    static constexpr const char* kListenerFailedText = "AudioObjectAddPropertyListener failed";

    // The watcher of the process's system audio, one of the media SDK's parts.
    static ZvHotPlug* getInstance();

    // Subscribes to the notices of `audio` on a thread of its own; a refused subscription is
    // recorded and the watcher goes on without notices.
    explicit ZvHotPlug(std::shared_ptr<SystemAudio> audio);
    // Ends the subscription, then waits for the notices under way.
    ~ZvHotPlug();
    // The same for good (the media SDK's shut-down): no notice reaches the listener after it.
    void stop();
    ZvHotPlug(const ZvHotPlug&) = delete;
    ZvHotPlug& operator=(const ZvHotPlug&) = delete;

    // One listener, not owned; it must stay alive while notices may reach it. Once removeListener
    // returns, none does: it waits for the notices already being passed on (but not for the one
    // that called it from the listener).
    void setListener(ZvHotListener* listener);
    void removeListener();

    // The microphone to watch from now on (the one just chosen); 0.
    int setMicInfo(const ZvDeviceInfo& device);
    ZvDeviceInfo micInfo() const;
    // Whether the notices are subscribed to (once the subscription job has succeeded).
    bool subscribed() const { return isSubscribed; }

    // Passes a notice to the listener on a thread of its own: kinds 2 and 3 as
    // defaultDeviceChanged(kind), 0 and 1 as updateAudioStatus(kind == 0, uniqueId); other kinds
    // are ignored.
    void updateAudioStatus(int kind, const std::string& uniqueId);
    // Writes the change to standard output and passes it on as updateCameraStatus(kind == 0, ...).
    void updateCameraStatus(int kind, const std::string& uniqueId);

private:
    void onNotice(const AudioNotice& notice);
    void runForListener(std::function<void(ZvHotListener&)> call);

    const std::shared_ptr<SystemAudio> audio;
    std::mutex listenerMutex;
    std::condition_variable listenerCallEnded;
    ZvHotListener* listener = nullptr;  // guarded by listenerMutex
    int listenerCalls = 0;              // notices being passed on now; guarded by listenerMutex
    std::atomic<bool> isSubscribed{false};
    mutable std::mutex micMutex;
    ZvDeviceInfo watchedMic;  // guarded by micMutex
    OwnedThreads jobs;
};

}  // namespace zuva
