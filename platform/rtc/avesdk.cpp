// The engine's C-style entry points: each call is journalled for the test control and handed to the engine.
#include "avesdk.h"

#include "calljournal.h"
#include "engine.h"

using ave::Engine;
using ave::journalCall;

// Here and in the journalled calls below the entry is made first, so a call is on record even when
// the engine blocks or the process stops for want of an EngineOwner. The engine's result goes back
// to the caller unchanged.
int AveCreate(int reserved1, int reserved2, int reserved3) {
    journalCall("AveCreate", reserved1, reserved2, reserved3);
    return Engine::instance().create(reserved1, reserved2, reserved3);
}

// Only the pointer passes through: this layer copies nothing and takes no ownership. AudioSender's
// volume levels and local PCM reach an AveObserver through the EventDispatcher.
int AveSetSDKSink(AveObserver* observer) {
    journalCall("AveSetSDKSink", static_cast<const void*>(observer));
    return Engine::instance().setSDKSink(observer);
}

// The cast hands the journal an address. The buffer is for output and need not hold a terminated
// string before the engine has run, so it must not be taken for text as userId is below.
int AveGetSDKVersion(char* buffer) {
    journalCall("AveGetSDKVersion", static_cast<const void*>(buffer));
    return Engine::instance().getSDKVersion(buffer);
}

int AveSetUserId(const char* userId) {
    journalCall("AveSetUserId", userId);
    return Engine::instance().setUserId(userId);
}

int AveSetTraceFilter(int level) {
    journalCall("AveSetTraceFilter", level);
    return Engine::instance().setTraceFilter(level);
}

int AveSetTraceCallback(AveTraceCallback* callback) {
    journalCall("AveSetTraceCallback", static_cast<const void*>(callback));
    return Engine::instance().setTraceCallback(callback);
}

// The entry is made before the engine runs, so it cannot show anything the engine writes through
// streamId. Note the order audioMode, maxBitrateKbps, width, height: AveStartPlayStream has
// audioMode last of these, and the compiler accepts either order.
int AveStartPublishStream(int* streamId, int mediaType, unsigned int videoId, unsigned int audioId, int reserved1,
                          int reserved2, int audioMode, int maxBitrateKbps, int width, int height, int notLive,
                          const char* mediaJson, const char* host, int port) {
    journalCall("AveStartPublishStream", streamId, mediaType, videoId, audioId, reserved1, reserved2, audioMode,
                maxBitrateKbps, width, height, notLive, mediaJson, host, port);
    return Engine::instance().startPublishStream(streamId, mediaType, videoId, audioId, reserved1, reserved2, audioMode,
                                                 maxBitrateKbps, width, height, notLive, mediaJson, host, port);
}

// The engine gets the media type and both ids besides the stream id, so what happens when they
// disagree is its decision; nothing is compared here.
int AveStopPublishStream(int streamId, int mediaType, unsigned int videoId, unsigned int audioId) {
    journalCall("AveStopPublishStream", streamId, mediaType, videoId, audioId);
    return Engine::instance().stopPublishStream(streamId, mediaType, videoId, audioId);
}

// No stream id is passed, so the engine has the media type and the two ids to tell which publish
// is meant. Picture size, bit rate and audio mode are not parameters and cannot be changed through
// this call.
int AveRePublish(int mediaType, unsigned int videoId, unsigned int audioId, const char* mediaJson, const char* host,
                 int port) {
    journalCall("AveRePublish", mediaType, videoId, audioId, mediaJson, host, port);
    return Engine::instance().rePublish(mediaType, videoId, audioId, mediaJson, host, port);
}

// The bit rates run start, maximum, minimum, target. They are plain ints like their neighbours, so
// a swapped pair compiles without a warning; keep the order the same in the signature, the journal
// entry and the engine call.
int AveSetVideoSendCodec(int streamId, int codecType, int width, int height, int startBitrateKbps, int maxBitrateKbps,
                         int minBitrateKbps, int targetBitrateKbps, int frameRate, const char* codecName,
                         int encodeLevel, bool deinterlaced, int h264CodecType, bool live) {
    journalCall("AveSetVideoSendCodec", streamId, codecType, width, height, startBitrateKbps, maxBitrateKbps,
                minBitrateKbps, targetBitrateKbps, frameRate, codecName, encodeLevel, deinterlaced, h264CodecType,
                live);
    return Engine::instance().setVideoSendCodec(streamId, codecType, width, height, startBitrateKbps, maxBitrateKbps,
                                                minBitrateKbps, targetBitrateKbps, frameRate, codecName, encodeLevel,
                                                deinterlaced, h264CodecType, live);
}

// Takes fewer values than AveSetVideoSendCodec: no codec and no minimum bit rate, so the target
// follows the maximum directly.
int AveReConfigVideoSendCodecWithNoRestartCapture(int streamId, int width, int height, int startBitrateKbps,
                                                  int maxBitrateKbps, int targetBitrateKbps, int frameRate) {
    journalCall("AveReConfigVideoSendCodecWithNoRestartCapture", streamId, width, height, startBitrateKbps,
                maxBitrateKbps, targetBitrateKbps, frameRate);
    return Engine::instance().reConfigVideoSendCodecWithNoRestartCapture(streamId, width, height, startBitrateKbps,
                                                                         maxBitrateKbps, targetBitrateKbps, frameRate);
}

// opusBitrateForMode() turns a mode into a bit rate: 24 gives 64000, 13 gives 16000, 15 falls to
// the default 32000. AudioSender writes the rate into its pipeline at construction and has no
// setter for it, so a sender already built keeps its rate.
int AveSetAudioSendCodec(int streamId, int audioMode) {
    journalCall("AveSetAudioSendCodec", streamId, audioMode);
    return Engine::instance().setAudioSendCodec(streamId, audioMode);
}

int AveStartAudioSend(int streamId) {
    journalCall("AveStartAudioSend", streamId);
    return Engine::instance().startAudioSend(streamId);
}

int AveStopAudioSend(int streamId) {
    journalCall("AveStopAudioSend", streamId);
    return Engine::instance().stopAudioSend(streamId);
}

// In AudioSender a pause closes a valve ahead of the encoder, which stops the whole mix from being
// sent, while a microphone mute leaves the mixed-in PCM audible.
int AveAudioSendPause(int streamId, bool pause) {
    journalCall("AveAudioSendPause", streamId, pause);
    return Engine::instance().audioSendPause(streamId, pause);
}

int AveSetLowBandWidthMode(int streamId, bool on) {
    journalCall("AveSetLowBandWidthMode", streamId, on);
    return Engine::instance().setLowBandWidthMode(streamId, on);
}

int AveEnableMixMicMute(int streamId, bool mute) {
    journalCall("AveEnableMixMicMute", streamId, mute);
    return Engine::instance().enableMixMicMute(streamId, mute);
}

// AudioSender gives remote PCM and external PCM to its mixer as separate sources, so either can be
// mixed in without the other.
int AveEnableRemotePCMToMix(int streamId, bool on) {
    journalCall("AveEnableRemotePCMToMix", streamId, on);
    return Engine::instance().enableRemotePCMToMix(streamId, on);
}

int AveExternalPcmCapture(int streamId, bool on) {
    journalCall("AveExternalPcmCapture", streamId, on);
    return Engine::instance().externalPcmCapture(streamId, on);
}

int AveCaptureSoundCard(int streamId, bool on) {
    journalCall("AveCaptureSoundCard", streamId, on);
    return Engine::instance().captureSoundCard(streamId, on);
}

// There is no stream id here: the device is chosen for the engine as a whole, while
// AveCaptureSoundCard switches the capture for one stream.
int AveSetSoundCardDevice(int playoutIndex) {
    journalCall("AveSetSoundCardDevice", playoutIndex);
    return Engine::instance().setSoundCardDevice(playoutIndex);
}

// The window is journalled as an address only; the engine receives the caller's pointer itself,
// still not const.
int AveStartVideoCapture(int streamId, int cameraIndex, void* window) {
    journalCall("AveStartVideoCapture", streamId, cameraIndex, static_cast<const void*>(window));
    return Engine::instance().startVideoCapture(streamId, cameraIndex, window);
}

int AveStopVideoCapture(int streamId, int cameraIndex) {
    journalCall("AveStopVideoCapture", streamId, cameraIndex);
    return Engine::instance().stopVideoCapture(streamId, cameraIndex);
}

int AveStartVideoFakeCapture(int streamId, int reserved, void* window) {
    journalCall("AveStartVideoFakeCapture", streamId, reserved, static_cast<const void*>(window));
    return Engine::instance().startVideoFakeCapture(streamId, reserved, window);
}

int AveStopVideoFakeCapture(int streamId) {
    journalCall("AveStopVideoFakeCapture", streamId);
    return Engine::instance().stopVideoFakeCapture(streamId);
}

// The one entry point here that makes no journal entry, so its calls can be neither seen nor
// counted there.
int AveExternalFrameReady(int streamId) { return Engine::instance().externalFrameReady(streamId); }

// The journal entry precedes the engine call, so it exists even if opening takes the whole
// timeoutMs. videoId is a pointer here and a plain value in AveCloseVideoDevice.
int AveOpenVideoDevice(int* videoId, int cameraIndex, int frameRate, int width, int height, int timeoutMs,
                       void* window) {
    journalCall("AveOpenVideoDevice", videoId, cameraIndex, frameRate, width, height, timeoutMs,
                static_cast<const void*>(window));
    return Engine::instance().openVideoDevice(videoId, cameraIndex, frameRate, width, height, timeoutMs, window);
}

int AveCloseVideoDevice(int videoId, int cameraIndex) {
    journalCall("AveCloseVideoDevice", videoId, cameraIndex);
    return Engine::instance().closeVideoDevice(videoId, cameraIndex);
}

// Two pairs of ids go in, own before remote and video before audio within each. All four have the
// same type, so only their order tells them apart.
int AveStartPlayStream(int* streamId, int mediaType, unsigned int ownVideoId, unsigned int ownAudioId,
                       unsigned int remoteVideoId, unsigned int remoteAudioId, int reserved1, int reserved2,
                       int maxBitrateKbps, int width, int height, int audioMode, const char* mediaJson,
                       const char* host, int port) {
    journalCall("AveStartPlayStream", streamId, mediaType, ownVideoId, ownAudioId, remoteVideoId, remoteAudioId,
                reserved1, reserved2, maxBitrateKbps, width, height, audioMode, mediaJson, host, port);
    return Engine::instance().startPlayStream(streamId, mediaType, ownVideoId, ownAudioId, remoteVideoId, remoteAudioId,
                                              reserved1, reserved2, maxBitrateKbps, width, height, audioMode, mediaJson,
                                              host, port);
}

// Stopping takes the own ids only; the remote pair of the start call is not asked for again.
int AveStopPlayStream(int streamId, int mediaType, unsigned int ownVideoId, unsigned int ownAudioId) {
    journalCall("AveStopPlayStream", streamId, mediaType, ownVideoId, ownAudioId);
    return Engine::instance().stopPlayStream(streamId, mediaType, ownVideoId, ownAudioId);
}

// The counterpart of AveRePublish, again without a stream id. The remote ids are not parameters
// either, so the engine must have kept them from the start call if it needs them.
int AveRePlay(int mediaType, unsigned int ownVideoId, unsigned int ownAudioId, const char* mediaJson, const char* host,
              int port) {
    journalCall("AveRePlay", mediaType, ownVideoId, ownAudioId, mediaJson, host, port);
    return Engine::instance().rePlay(mediaType, ownVideoId, ownAudioId, mediaJson, host, port);
}

// frameRate is an unsigned char here, not an int as in the send call. A larger value is cut to
// eight bits at the call, 300 to 44, before the journal or the engine sees it.
int AveSetVideoReceiveCodec(int streamId, int codecType, int width, int height, int startBitrateKbps,
                            int maxBitrateKbps, int minBitrateKbps, int targetBitrateKbps, unsigned char frameRate,
                            const char* codecName) {
    journalCall("AveSetVideoReceiveCodec", streamId, codecType, width, height, startBitrateKbps, maxBitrateKbps,
                minBitrateKbps, targetBitrateKbps, frameRate, codecName);
    return Engine::instance().setVideoReceiveCodec(streamId, codecType, width, height, startBitrateKbps, maxBitrateKbps,
                                                   minBitrateKbps, targetBitrateKbps, frameRate, codecName);
}

int AveStartRendererVideo(int streamId, void* window) {
    journalCall("AveStartRendererVideo", streamId, static_cast<const void*>(window));
    return Engine::instance().startRendererVideo(streamId, window);
}

int AveStopRendererVideo(int streamId, int reserved) {
    journalCall("AveStopRendererVideo", streamId, reserved);
    return Engine::instance().stopRendererVideo(streamId, reserved);
}

int AveStartAudioReceive(int streamId) {
    journalCall("AveStartAudioReceive", streamId);
    return Engine::instance().startAudioReceive(streamId);
}

int AveStopAudioReceive(int streamId) {
    journalCall("AveStopAudioReceive", streamId);
    return Engine::instance().stopAudioReceive(streamId);
}

// Playout has its own start and stop apart from those of receiving, and this layer does not
// enforce an order between the two.
int AveStartAudioPlayout(int streamId) {
    journalCall("AveStartAudioPlayout", streamId);
    return Engine::instance().startAudioPlayout(streamId);
}

int AveStopAudioPlayout(int streamId) {
    journalCall("AveStopAudioPlayout", streamId);
    return Engine::instance().stopAudioPlayout(streamId);
}

int AveGetNumOfRecordingDevices(int* count) {
    journalCall("AveGetNumOfRecordingDevices", count);
    return Engine::instance().getNumOfRecordingDevices(count);
}

// Both pointers are output buffers, so they are journalled as addresses; the entry is made before
// the engine could have filled them.
int AveGetRecordingDeviceName(int index, char* name, char* uniqueId) {
    journalCall("AveGetRecordingDeviceName", index, static_cast<const void*>(name), static_cast<const void*>(uniqueId));
    return Engine::instance().getRecordingDeviceName(index, name, uniqueId);
}

int AveGetNumOfPlayoutDevices(int* count) {
    journalCall("AveGetNumOfPlayoutDevices", count);
    return Engine::instance().getNumOfPlayoutDevices(count);
}

int AveGetPlayoutDeviceName(int index, char* name, char* uniqueId) {
    journalCall("AveGetPlayoutDeviceName", index, static_cast<const void*>(name), static_cast<const void*>(uniqueId));
    return Engine::instance().getPlayoutDeviceName(index, name, uniqueId);
}

// With no output parameter the answer comes back as the return value, unlike the recording and
// playout counts, which take a pointer.
int AveNumberOfCaptureDevices() {
    journalCall("AveNumberOfCaptureDevices");
    return Engine::instance().numberOfCaptureDevices();
}

// Unlike the audio device name calls, this one carries the length of each buffer. Each length
// follows its own buffer, and both are journalled.
int AveGetCaptureDevice(int index, char* name, int nameLength, char* uniqueId, int uniqueIdLength) {
    journalCall("AveGetCaptureDevice", index, static_cast<const void*>(name), nameLength,
                static_cast<const void*>(uniqueId), uniqueIdLength);
    return Engine::instance().getCaptureDevice(index, name, nameLength, uniqueId, uniqueIdLength);
}

int AveSetRecordingDevice(int index, int reserved) {
    journalCall("AveSetRecordingDevice", index, reserved);
    return Engine::instance().setRecordingDevice(index, reserved);
}

int AveSetPlayoutDevice(int index) {
    journalCall("AveSetPlayoutDevice", index);
    return Engine::instance().setPlayoutDevice(index);
}

int AveOpenAudioRecordingDevice(int* handle, int index) {
    journalCall("AveOpenAudioRecordingDevice", handle, index);
    return Engine::instance().openAudioRecordingDevice(handle, index);
}

int AveCloseAudioRecordingDevice(int handle, int index) {
    journalCall("AveCloseAudioRecordingDevice", handle, index);
    return Engine::instance().closeAudioRecordingDevice(handle, index);
}

// soundFile is input text, so it goes to the journal without the cast that output buffers get.
int AveOpenPlayoutDevice(int* handle, int index, const char* soundFile) {
    journalCall("AveOpenPlayoutDevice", handle, index, soundFile);
    return Engine::instance().openPlayoutDevice(handle, index, soundFile);
}

int AveClosePlayoutDevice(int handle, int index) {
    journalCall("AveClosePlayoutDevice", handle, index);
    return Engine::instance().closePlayoutDevice(handle, index);
}

int AveGetMicVolume(unsigned int* volume) {
    journalCall("AveGetMicVolume", volume);
    return Engine::instance().getMicVolume(volume);
}

// AudioSender divides the microphone volume by 255 and multiplies it by the digital gain, so 255
// is the unchanged level when that gain is 1.
int AveSetMicVolume(unsigned int volume) {
    journalCall("AveSetMicVolume", volume);
    return Engine::instance().setMicVolume(volume);
}

int AveGetSpeakerVolume(unsigned int* volume) {
    journalCall("AveGetSpeakerVolume", volume);
    return Engine::instance().getSpeakerVolume(volume);
}

int AveSetSpeakerVolume(unsigned int volume) {
    journalCall("AveSetSpeakerVolume", volume);
    return Engine::instance().setSpeakerVolume(volume);
}

// AudioSender fixes gain control and noise suppression when it is built. A change of either shows
// in processingMatches() and takes a new sender to come into effect.
int AveSetAgcStatus(bool on) {
    journalCall("AveSetAgcStatus", on);
    return Engine::instance().setAgcStatus(on);
}

int AveSetNsStatus(bool on) {
    journalCall("AveSetNsStatus", on);
    return Engine::instance().setNsStatus(on);
}

// AudioSender sets echo-cancel=false whenever it uses webrtcdsp, and processingMatches() does not
// compare an echo setting, so this switch gives that check no cause to replace a sender.
int AveSetEcStatus(bool on) {
    journalCall("AveSetEcStatus", on);
    return Engine::instance().setEcStatus(on);
}

int AveSetAudioDigitalAgc(float scale) {
    journalCall("AveSetAudioDigitalAgc", scale);
    return Engine::instance().setAudioDigitalAgc(scale);
}

// The journal gets the address and the format, not the samples. AudioSender's mix methods read
// 16-bit samples and take no bytesPerSample, so any other size has to be dealt with in the engine
// before the PCM reaches them.
int AveInPutPCMToMix(const unsigned char* data, int length, int channels, int sampleRate, int bytesPerSample) {
    journalCall("AveInPutPCMToMix", static_cast<const void*>(data), length, channels, sampleRate, bytesPerSample);
    return Engine::instance().inPutPCMToMix(data, length, channels, sampleRate, bytesPerSample);
}

int AveExternalMeidaAudioInput(bool on) {
    journalCall("AveExternalMeidaAudioInput", on);
    return Engine::instance().externalMeidaAudioInput(on);
}

// AudioSender holds its mix scaling in an atomic that starts at 1.0 and is renewed by
// applySettings(), so a running pipeline can take a new value from one buffer to the next without
// being rebuilt.
int AveSetMixVolumeScaling(float scale) {
    journalCall("AveSetMixVolumeScaling", scale);
    return Engine::instance().setMixVolumeScaling(scale);
}
