#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>

#include "Sdk/v3/manager/manager.h"
#include "private/zvlocalvolumecheck.h"
#include "zvmedialistener.h"

namespace zuva {

class PlayRegistry;
class PublishRegistry;
class RoomStreams;
class ZvMediaStatistics;

// Turns the engine's events, the device notices and the network's changes into listener calls,
// event log records and statistics samples, with their automatic reactions on the media tables
// (microphone and speaker resets, a lost microphone stopped, the streams moved to renewed servers).
// Its one lock guards the speaker in use and the lost microphone (device notices overlap); it is
// never held while the relay calls out.
class EventRelay {
public:
    // How the relay runs work: queued on the media SDK's task pool, on a background job of its own,
    // and waits on such a job that only the shut-down cuts short (false then).
    struct Runner {
        std::function<bool(const char* what, std::function<void()> task)> queue;
        std::function<void(const char* what, std::function<void()> job)> startJob;
        std::function<bool(std::chrono::milliseconds delay)> wait;
    };
    // How long a device notice waits before the device lists are read again.
    struct Delays {
        std::chrono::milliseconds audioInsert;
        std::chrono::milliseconds cameraChange;
        std::chrono::milliseconds cameraInsert;
    };

    EventRelay(Runner runner, Delays delays, Manager<ZvMediaListener*>& listeners, ZvMediaStatistics& statistics,
               PublishRegistry& publishes, PlayRegistry& plays, RoomStreams& rooms);

    // ---- state the media SDK's calls set ----
    void setMicMuted(bool muted) { micMuted = muted; }
    void setSpeakerUuid(const std::string& uuid);
    // The network's state when its notices start.
    void setNetworkConnected(bool connected) { networkConnected = connected; }
    bool isNetworkConnected() const { return networkConnected.load(); }
    // Log-out: the microphone is no longer muted and the next device error resets the device again.
    void forgetSession();

    // ---- engine events ----
    void OutAveLocalVolumeLevel(unsigned level);
    void OutAveLocalPcm(unsigned char* data, int a, int b, int c);
    void OutAveRemotePcm(unsigned char* data, int a, int b, int c);
    void OutAveBandwidth(long upload, long download);
    void OutAveAlarmLog(int kind, int code, const std::string& text);
    void OnAecStatus(unsigned a, int b, int c, int d, int e);
    void AudioDeviceError(int code);

    // ---- device notices ----
    void updateAudioStatus(bool inserted, const std::string& uniqueId);
    void updateCameraStatus(bool inserted, const std::string& uniqueId);
    void defaultDeviceChanged(int kind);

    // ---- network and media servers ----
    void networkDisconnect();
    void networkConnect();
    void speedFinished(int loss, int rtt);
    void reGetFinished();

private:
    template <class Call>
    void notify(Call&& call) {
        listeners.forEachListener(call);
    }
    std::string speakerUuid() const;
    void resetSounds();
    void resetMics();
    void stopMics();

    const Runner runner;
    const Delays delays;
    Manager<ZvMediaListener*>& listeners;
    ZvMediaStatistics& statistics;
    PublishRegistry& publishes;
    PlayRegistry& plays;
    RoomStreams& rooms;

    mutable std::mutex mutex;
    std::string speakerUuidValue;
    std::string lostMic;
    std::atomic<bool> micResetMark{false};
    std::atomic<bool> speakerResetMark{false};
    std::atomic<bool> networkConnected{true};
    std::atomic<bool> micMuted{false};
    ZvLocalVolumeCheck volumeCheck;
};

}  // namespace zuva
