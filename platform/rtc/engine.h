// The engine behind avesdk.h: owns GStreamer's start-up, the device list, the volumes and
// switches, and every publish, play, preview and device test by its id.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "avesdk.h"
#include "devicelist.h"

namespace ave {

// The maps below hold these types through smart pointers, so declaring them is enough here. The
// unique_ptr maps need CameraPreview and DeviceTest complete wherever an entry can be destroyed,
// so the constructor and destructor must be defined where both are.
class PublishStream;
class PlayStream;
class CameraPreview;
class DeviceTest;

// Engine-wide audio settings read by pipelines when they start. Running streams take volumes, gain
// and mix scaling at once; a change of gain control or noise suppression restarts a running
// publish's microphone pipeline.
struct AudioSettings {
    // Each field is atomic on its own, so it can be read without mutex_ while another thread
    // writes it. The fields do not change as a group: a reader that loads agc and then ns can see
    // one from before a change and the other from after it.
    std::atomic<unsigned> micVolume{255};
    std::atomic<unsigned> speakerVolume{255};
    std::atomic<bool> agc{false}, ns{false};
    std::atomic<float> digitalGain{1.0f};
    std::atomic<float> mixScaling{1.0f};
    std::atomic<bool> externalMediaInput{false};
    std::atomic<int> recordingIndex{0};
    std::atomic<int> playoutIndex{0};
    std::atomic<bool> micVolumeSet{false};
};

// startPublishStream(), startPlayStream() and the open calls hand out an integer id through their
// pointer parameter, and the matching stop or close call takes it back. rePublish() and rePlay()
// take no such id and name their stream by its video and audio ids.
class Engine {
public:
    static Engine& instance();
    ~Engine();

    // Gives out the live settings, not a copy, and takes no lock.
    AudioSettings& audio() { return audio_; }
    DeviceList& devices() { return devices_; }
    bool webrtcDspAvailable() const { return webrtcDsp_; }
    // Stops every stream, preview and device test (test reset).
    void stopAll();
    // Stops everything stopAll() does and the device monitor: the owner's end (aveowner.h).
    void stop();
    // Live publish streams, for remote PCM and external PCM fan-out.
    template <class Visit>
    void forEachPublish(Visit visit);

    // Test control.
    void resetForTests();
    void setStartingMicVolume(unsigned volume);
    void dropTraffic(int streamId, bool drop);
    avetest::LinkCounters linkCounters(int streamId);
    bool injectMediaError(int streamId);
    long playDecodedFrames(int streamId);

    int create(int reserved1, int reserved2, int reserved3);
    int setSDKSink(AveObserver* observer);
    int getSDKVersion(char* buffer);
    int setUserId(const char* userId);
    int setTraceFilter(int level);
    int setTraceCallback(AveTraceCallback* callback);
    int startPublishStream(int* streamId, int mediaType, unsigned int videoId, unsigned int audioId, int reserved1,
                           int reserved2, int audioMode, int maxBitrateKbps, int width, int height, int notLive,
                           const char* mediaJson, const char* host, int port);
    int stopPublishStream(int streamId, int mediaType, unsigned int videoId, unsigned int audioId);
    int rePublish(int mediaType, unsigned int videoId, unsigned int audioId, const char* mediaJson, const char* host,
                  int port);
    int setVideoSendCodec(int streamId, int codecType, int width, int height, int startBitrateKbps, int maxBitrateKbps,
                          int minBitrateKbps, int targetBitrateKbps, int frameRate, const char* codecName,
                          int encodeLevel, bool deinterlaced, int h264CodecType, bool live);
    int reConfigVideoSendCodecWithNoRestartCapture(int streamId, int width, int height, int startBitrateKbps,
                                                   int maxBitrateKbps, int targetBitrateKbps, int frameRate);
    int setAudioSendCodec(int streamId, int audioMode);
    int startAudioSend(int streamId);
    int stopAudioSend(int streamId);
    int audioSendPause(int streamId, bool pause);
    int setLowBandWidthMode(int streamId, bool on);
    int enableMixMicMute(int streamId, bool mute);
    int enableRemotePCMToMix(int streamId, bool on);
    int externalPcmCapture(int streamId, bool on);
    int captureSoundCard(int streamId, bool on);
    int setSoundCardDevice(int playoutIndex);
    int startVideoCapture(int streamId, int cameraIndex, void* window);
    int stopVideoCapture(int streamId, int cameraIndex);
    int startVideoFakeCapture(int streamId, int reserved, void* window);
    int stopVideoFakeCapture(int streamId);
    int externalFrameReady(int streamId);
    int openVideoDevice(int* videoId, int cameraIndex, int frameRate, int width, int height, int timeoutMs,
                        void* window);
    int closeVideoDevice(int videoId, int cameraIndex);
    int startPlayStream(int* streamId, int mediaType, unsigned int ownVideoId, unsigned int ownAudioId,
                        unsigned int remoteVideoId, unsigned int remoteAudioId, int reserved1, int reserved2,
                        int maxBitrateKbps, int width, int height, int audioMode, const char* mediaJson,
                        const char* host, int port);
    int stopPlayStream(int streamId, int mediaType, unsigned int ownVideoId, unsigned int ownAudioId);
    int rePlay(int mediaType, unsigned int ownVideoId, unsigned int ownAudioId, const char* mediaJson, const char* host,
               int port);
    int setVideoReceiveCodec(int streamId, int codecType, int width, int height, int startBitrateKbps,
                             int maxBitrateKbps, int minBitrateKbps, int targetBitrateKbps, unsigned char frameRate,
                             const char* codecName);
    int startRendererVideo(int streamId, void* window);
    int stopRendererVideo(int streamId, int reserved);
    int startAudioReceive(int streamId);
    int stopAudioReceive(int streamId);
    int startAudioPlayout(int streamId);
    int stopAudioPlayout(int streamId);
    int getNumOfRecordingDevices(int* count);
    int getRecordingDeviceName(int index, char* name, char* uniqueId);
    int getNumOfPlayoutDevices(int* count);
    int getPlayoutDeviceName(int index, char* name, char* uniqueId);
    int numberOfCaptureDevices();
    int getCaptureDevice(int index, char* name, int nameLength, char* uniqueId, int uniqueIdLength);
    int setRecordingDevice(int index, int reserved);
    int setPlayoutDevice(int index);
    int openAudioRecordingDevice(int* handle, int index);
    int closeAudioRecordingDevice(int handle, int index);
    int openPlayoutDevice(int* handle, int index, const char* soundFile);
    int closePlayoutDevice(int handle, int index);
    int getMicVolume(unsigned int* volume);
    int setMicVolume(unsigned int volume);
    int getSpeakerVolume(unsigned int* volume);
    int setSpeakerVolume(unsigned int volume);
    int setAgcStatus(bool on);
    int setNsStatus(bool on);
    int setEcStatus(bool on);
    int setAudioDigitalAgc(float scale);
    int inPutPCMToMix(const unsigned char* data, int length, int channels, int sampleRate, int bytesPerSample);
    int externalMeidaAudioInput(bool on);
    int setMixVolumeScaling(float scale);

private:
    // The constructor is private, and ownedEngine() is the one function outside the class that may
    // call it.
    friend Engine& ownedEngine();
    Engine();
    // The atomic increment gives two threads calling at once different ids without mutex_. The
    // first calls return 1, 2 and 3.
    int nextId() { return nextId_++; }
    // The caller shares ownership, so it can go on using the stream after mutex_ is released, even
    // if another thread takes it out of publishes_ meanwhile.
    std::shared_ptr<PublishStream> publish(int streamId);
    std::shared_ptr<PlayStream> play(int streamId);
    int deviceName(DeviceKind kind, int index, char* name, int nameLength, char* uniqueId, int uniqueIdLength);
    int countDevices(DeviceKind kind, int* count);
    void applyAudioSettingsToStreams();
    int setProcessing(std::atomic<bool>& setting, bool on, const char* what);

    // Members are destroyed in reverse order of declaration, so the maps at the end go first,
    // while devices_, audio_ and mutex_ still exist. Keep the maps below them.
    DeviceList devices_;
    AudioSettings audio_;
    bool webrtcDsp_ = false;
    std::string userId_;

    std::mutex mutex_;  // guards the maps and userId_
    std::atomic<int> nextId_{1};
    std::map<int, std::shared_ptr<PublishStream>> publishes_;
    std::map<int, std::shared_ptr<PlayStream>> plays_;
    // The map is the sole owner, so erasing an entry destroys the preview at once, whereas a
    // stream lives on while a shared_ptr to it remains. The raw pointers in startingPreviews_ own
    // nothing, so each must be taken out before its preview is destroyed.
    std::map<int, std::unique_ptr<CameraPreview>> previews_;
    // Previews waiting for their first frame: stopAll() ends those waits.
    std::set<CameraPreview*> startingPreviews_;
    std::map<int, std::unique_ptr<DeviceTest>> deviceTests_;
};

// Copies the map under mutex_ and runs the visitor on the calling thread after releasing it.
// std::mutex is not recursive, so a visitor calling an engine method that locks mutex_ would
// deadlock if the lock were still held. The visitor is taken by value: results must leave through
// a reference or pointer it holds.
template <class Visit>
void Engine::forEachPublish(Visit visit) {
    std::map<int, std::shared_ptr<PublishStream>> copy;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The copied shared_ptrs keep the streams alive for the whole walk. With streams 1 and 4
        // in the map, both are visited in that order even if 4 is removed during the visit to 1; a
        // stream added after the copy is not visited.
        copy = publishes_;
    }
    // There is no null check, so publishes_ must hold no empty pointers. A visitor can meet a
    // stream that has already left the map.
    for (auto& [id, stream] : copy) visit(*stream);
}

}  // namespace ave
