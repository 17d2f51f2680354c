#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>

#include "Sdk/v3/manager/manager.h"
#include "avesdk.h"
#include "private/zvavelistener.h"
#include "private/zvframesource.h"

namespace zuva {

// The real-time engine's one event sink. It passes every event on to all registered engine
// listeners, in registration order, and answers the engine's pull of external frames from the
// publishes registered for their engine stream ids.
//
// Events come on the engine's threads; as everywhere in the library, no lock is held while a
// listener runs, so events of different engine threads may reach a listener at the same time. Once
// removeListener (or removeFrameSource) has returned, the listener (source) is not called again and
// may be destroyed.
//
// After shutDown() events and registrations are ignored. The process-wide sink, one of the media
// SDK's parts, is detached from the engine by their shut-down.
class ZvMediaBridge : public AveObserver {
public:
    // Longer alarm texts are dropped.
    static constexpr int kMaxAlarmTextBytes = 4096;
    // Wider external frames are not handed to the engine.
    static constexpr int kMaxPullWidth = 1920;

    // The process-wide sink, one of the media SDK's parts.
    static ZvMediaBridge* getInstance();

    ZvMediaBridge() = default;
    // Detaches from the engine when attachToEngine made this the sink, then shuts down.
    ~ZvMediaBridge() override;
    ZvMediaBridge(const ZvMediaBridge&) = delete;
    ZvMediaBridge& operator=(const ZvMediaBridge&) = delete;

    // Makes this bridge the engine's sink; the engine's result.
    int attachToEngine();

    // Ignored after shut-down; a null or already registered listener is ignored too.
    void addListener(ZvAveListener* listener);
    void removeListener(ZvAveListener* listener);
    size_t listenerCount() const;

    // The publish whose external frames the engine pulls for this engine stream id (the entry is
    // replaced when the id is registered again). Ignored after shut-down.
    void addFrameSource(int streamId, ZvFrameSource* source);
    // Returns once no frame pull reads the source any more.
    void removeFrameSource(int streamId);

    // Ignores events and registrations from now on and forgets every listener and frame source;
    // returns once no other thread delivers an event to a listener.
    void shutDown();
    bool isShutDown() const { return shut.load(); }
    // Shuts down, then stops being the engine's sink (when attachToEngine made it one); returns once
    // the engine delivers no event to it any more (the media SDK's shut-down).
    void detachFromEngine();

    // AveObserver: fan-out to the listeners, except as noted.
    void OnAvePlayDisconnetEvent(int type, unsigned int videoId, unsigned int audioId) override;
    void OnAvePublishDisconnetEvent(int type, unsigned int videoId, unsigned int audioId) override;
    void OutAveLocalYuv(unsigned char* data, int length, int streamId, int width, int height) override;
    void OutAveRemoteYuv(unsigned char* data, int length, int streamId, int width, int height) override;
    // The frame pull: copies the registered source's latest frame when it fits the engine's buffer
    // (length in: its size) and is at most kMaxPullWidth wide; else width, height and length are 0.
    void InAveLocalYuv(unsigned char* buffer, int& length, int streamId, int& width, int& height) override;
    void OutAveLocalPcm(unsigned char* data, int length, int sampleRate, int channels) override;
    void OutAveRemotePcm(unsigned char* data, int length, int sampleRate, int channels) override;
    void OutAveBandwidth(long up, long down) override;
    void OutAveStreamBandwidth(long a, long b) override;
    // The text of exactly length bytes; dropped when longer than kMaxAlarmTextBytes or unreadable.
    void OutAveAlarmLog(int kind, int code, char* text, int length) override;
    // Reaches nobody.
    void OutRTSPPCM(signed char* data, int length) override;
    void OnAveRTSPDisconnetEvent(int a, int b) override;
    // Listeners get (id, b, c, d, flag): the engine's stream id is not passed on.
    void OnRtcpStatus(unsigned int id, int streamId, unsigned int b, unsigned int c, unsigned int d,
                      bool flag) override;
    void OutAveLocalVolumeLevel(unsigned int level) override;
    void OutAveRemoteVolumeLevel(int streamId, unsigned int level) override;
    // The id goes on as a signed number.
    void OnEncoded(unsigned int id, int a, int b, int c) override;
    // Reaches nobody.
    void AudioRecvDelayLimit(unsigned int id, int a, int b) override;
    void OnAecStatus(unsigned int a, int b, int c, int d, int e) override;

private:
    class Listeners : public Manager<ZvAveListener*> {};

    template <class Call>
    void fanOut(Call&& call);

    std::atomic<bool> shut{false};
    std::atomic<bool> attached{false};
    Listeners listeners;
    std::mutex streamMapMutex;
    std::map<int32_t, ZvFrameSource*> streamMap;  // guarded by streamMapMutex; sources not owned
};

}  // namespace zuva
