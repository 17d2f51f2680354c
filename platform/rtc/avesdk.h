// Our real-time audio/video engine: publish and play RTP streams through a media relay, preview
// cameras, list and test audio/video devices. Built on GStreamer; nothing of it shows through here.
//
// Results: 0 success, negative failure (see AveError). Every function may be called from any
// thread; the engine never calls the observer or the trace callback on the caller's thread.
//
// Events reach the one registered AveObserver on the engine's own threads. Pointers handed to a
// slot are valid only during the call. Frames and PCM that an observer cannot take in time are
// dropped (and counted), so a slow observer never stalls capture or decoding.
//
// Units used by the slots:
//   video frames        I420, length = width * height * 3 / 2
//   PCM                 signed 16-bit little-endian, interleaved (length in bytes, rate, channels)
//   volume levels       0 (silence) .. 100 (full scale), from the signal's RMS in dB
//   bandwidth           kilobits per second
//   volumes             0 .. 255 (255 = unity gain)
#ifndef ZV_RTC_AVESDK_H
#define ZV_RTC_AVESDK_H

enum AveError {
    AVE_OK = 0,
    AVE_ERR_ARGUMENT = -1,        // bad argument (null pointer, unknown index, bad size)
    AVE_ERR_NO_STREAM = -2,       // no stream, preview or device test with that id
    AVE_ERR_REFUSED = -3,         // the relay answered REFUSE
    AVE_ERR_NO_ANSWER = -4,       // the relay did not accept within the wait
    AVE_ERR_DEVICE = -5,          // a device could not be opened or enumerated
    AVE_ERR_MEDIA = -6,           // the media pipeline could not be built or started
    AVE_ERR_STATE = -7,           // the call does not fit the stream's state
    AVE_ERR_NETWORK = -8,         // socket or address failure
    AVE_ERR_NOT_IMPLEMENTED = -9  // not available in this build
};

// Media types: 1 audio only, 2 video only, 3 both. Disconnect event types: 1 = the relay went silent,
// 2 = a media pipeline (capture, encoder, decoder, device) failed while running; a reconnect
// (AveRePublish, AveRePlay) builds it anew.
enum AveMediaType { AVE_MEDIA_AUDIO = 1, AVE_MEDIA_VIDEO = 2, AVE_MEDIA_BOTH = 3 };
enum AveDisconnectType { AVE_DISCONNECT_RELAY_SILENT = 1, AVE_DISCONNECT_MEDIA_FAILED = 2 };

// Trace levels; AveSetTraceFilter(n) delivers lines whose level is at most n.
enum AveTraceLevel { AVE_TRACE_ERROR = 1, AVE_TRACE_WARNING = 2, AVE_TRACE_INFO = 3, AVE_TRACE_DEBUG = 4 };

class AveObserver {
public:
    // A publish or play heard nothing from its relay (type AveDisconnectType) for the silence time.
    virtual void OnAvePlayDisconnetEvent(int /*type*/, unsigned int /*videoId*/, unsigned int /*audioId*/) {}
    virtual void OnAvePublishDisconnetEvent(int /*type*/, unsigned int /*videoId*/, unsigned int /*audioId*/) {}
    // A captured (publish or preview) frame; streamId is the publish stream id or preview id.
    virtual void OutAveLocalYuv(unsigned char* /*data*/, int /*length*/, int /*streamId*/, int /*width*/,
                                int /*height*/) {}
    // A decoded frame of a play stream.
    virtual void OutAveRemoteYuv(unsigned char* /*data*/, int /*length*/, int /*streamId*/, int /*width*/,
                                 int /*height*/) {}
    // The engine pulls the next external frame of a publish started with AveStartVideoFakeCapture:
    // the observer copies at most length bytes (the buffer holds one 1920x1080 I420 frame) and sets
    // length, width and height; width 0 means "no frame now" and nothing is sent.
    virtual void InAveLocalYuv(unsigned char* /*buffer*/, int& /*length*/, int /*streamId*/, int& /*width*/,
                               int& /*height*/) {}
    // Captured microphone PCM after the mix, and decoded remote PCM: (data, bytes, rate, channels).
    virtual void OutAveLocalPcm(unsigned char* /*data*/, int /*length*/, int /*sampleRate*/, int /*channels*/) {}
    virtual void OutAveRemotePcm(unsigned char* /*data*/, int /*length*/, int /*sampleRate*/, int /*channels*/) {}
    // Whole-engine sent and received rate, kbit/s, once per second while streams run.
    virtual void OutAveBandwidth(long /*upKbps*/, long /*downKbps*/) {}
    // One stream's rate, kbit/s, once per second: (stream id, kbit/s).
    virtual void OutAveStreamBandwidth(long /*streamId*/, long /*kbps*/) {}
    // Alarm lines: (kind, code, text bytes, length); kind < 0 is an error. A media pipeline that
    // fails while running gives kind -1, code AVE_ERR_MEDIA and a text naming the element.
    virtual void OutAveAlarmLog(int /*kind*/, int /*code*/, char* /*text*/, int /*length*/) {}
    virtual void OutRTSPPCM(signed char* /*data*/, int /*length*/) {}
    virtual void OnAveRTSPDisconnetEvent(int /*type*/, int /*code*/) {}
    // RTCP figures of one SSRC: (ssrc, stream id, round trip ms, loss percent, jitter ms, sending):
    // sending is true at the publisher (from the players' receiver reports), false at a player.
    virtual void OnRtcpStatus(unsigned int /*ssrc*/, int /*streamId*/, unsigned int /*rttMs*/,
                              unsigned int /*lossPercent*/, unsigned int /*jitterMs*/, bool /*sending*/) {}
    virtual void OutAveLocalVolumeLevel(unsigned int /*level*/) {}
    virtual void OutAveRemoteVolumeLevel(int /*streamId*/, unsigned int /*level*/) {}
    // Encoder figures of a published video SSRC, once per second: (video id, width, height, kbit/s).
    virtual void OnEncoded(unsigned int /*videoId*/, int /*width*/, int /*height*/, int /*kbps*/) {}
    virtual void AudioRecvDelayLimit(unsigned int /*ssrc*/, int /*delayMs*/, int /*limitMs*/) {}
    // Echo canceller state: (audio id, enabled, noise suppression, gain control, reserved).
    virtual void OnAecStatus(unsigned int /*audioId*/, int /*echoCancel*/, int /*noiseSuppression*/,
                             int /*gainControl*/, int /*reserved*/) {}
    virtual ~AveObserver() {}
};

class AveTraceCallback {
public:
    virtual void Print(int level, const char* text, int length) = 0;
    virtual ~AveTraceCallback() {}
};

// Engine
int AveCreate(int reserved1, int reserved2, int reserved3);
// Registers the event sink (nullptr: none). Returns after every event in progress on the previous
// sink has returned, unless called from inside an event.
int AveSetSDKSink(AveObserver* observer);
// Writes the version text, NUL-terminated, into a buffer of at least 32 bytes.
int AveGetSDKVersion(char* buffer);
int AveSetUserId(const char* userId);
int AveSetTraceFilter(int level);
int AveSetTraceCallback(AveTraceCallback* callback);

// Publish. SSRC of the video = videoId, of the audio = audioId. Returns 0 only when the relay at
// host:port accepted within 2 s; *streamId is filled in either case (-1 when nothing was made).
int AveStartPublishStream(int* streamId, int mediaType, unsigned int videoId, unsigned int audioId, int reserved1,
                          int reserved2, int audioMode, int maxBitrateKbps, int width, int height, int notLive,
                          const char* mediaJson, const char* host, int port);
int AveStopPublishStream(int streamId, int mediaType, unsigned int videoId, unsigned int audioId);
// Moves the running publish with these ids to another relay without restarting capture.
int AveRePublish(int mediaType, unsigned int videoId, unsigned int audioId, const char* mediaJson, const char* host,
                 int port);
int AveSetVideoSendCodec(int streamId, int codecType, int width, int height, int startBitrateKbps, int maxBitrateKbps,
                         int minBitrateKbps, int targetBitrateKbps, int frameRate, const char* codecName,
                         int encodeLevel, bool deinterlaced, int h264CodecType, bool live);
int AveReConfigVideoSendCodecWithNoRestartCapture(int streamId, int width, int height, int startBitrateKbps,
                                                  int maxBitrateKbps, int targetBitrateKbps, int frameRate);
int AveSetAudioSendCodec(int streamId, int audioMode);
int AveStartAudioSend(int streamId);
int AveStopAudioSend(int streamId);
int AveAudioSendPause(int streamId, bool pause);
// On: video is not sent (audio only) until switched off again.
int AveSetLowBandWidthMode(int streamId, bool on);
int AveEnableMixMicMute(int streamId, bool mute);
int AveEnableRemotePCMToMix(int streamId, bool on);
int AveExternalPcmCapture(int streamId, bool on);
int AveCaptureSoundCard(int streamId, bool on);
int AveSetSoundCardDevice(int playoutIndex);

// Capture
int AveStartVideoCapture(int streamId, int cameraIndex, void* window);
int AveStopVideoCapture(int streamId, int cameraIndex);
int AveStartVideoFakeCapture(int streamId, int reserved, void* window);
int AveStopVideoFakeCapture(int streamId);
// A new external frame of such a publish is ready: the engine pulls it now rather than at its next
// tick (the frame-rate clock only paces a source that says nothing). Pulls stay at least half
// of the frame interval apart. Cheap enough to call for every frame; not journalled.
int AveExternalFrameReady(int streamId);
// Preview of a camera without publishing: frames through OutAveLocalYuv with *videoId.
// 0 when the camera delivers within timeoutMs.
int AveOpenVideoDevice(int* videoId, int cameraIndex, int frameRate, int width, int height, int timeoutMs,
                       void* window);
int AveCloseVideoDevice(int videoId, int cameraIndex);

// Play. Asks the relay at host:port for remoteVideoId/remoteAudioId; 0 only when it accepted within 2 s.
int AveStartPlayStream(int* streamId, int mediaType, unsigned int ownVideoId, unsigned int ownAudioId,
                       unsigned int remoteVideoId, unsigned int remoteAudioId, int reserved1, int reserved2,
                       int maxBitrateKbps, int width, int height, int audioMode, const char* mediaJson,
                       const char* host, int port);
int AveStopPlayStream(int streamId, int mediaType, unsigned int ownVideoId, unsigned int ownAudioId);
int AveRePlay(int mediaType, unsigned int ownVideoId, unsigned int ownAudioId, const char* mediaJson, const char* host,
              int port);
int AveSetVideoReceiveCodec(int streamId, int codecType, int width, int height, int startBitrateKbps,
                            int maxBitrateKbps, int minBitrateKbps, int targetBitrateKbps, unsigned char frameRate,
                            const char* codecName);
// Starts decoding video; frames leave through OutAveRemoteYuv (the engine draws into no window).
int AveStartRendererVideo(int streamId, void* window);
int AveStopRendererVideo(int streamId, int reserved);
int AveStartAudioReceive(int streamId);
int AveStopAudioReceive(int streamId);
int AveStartAudioPlayout(int streamId);
int AveStopAudioPlayout(int streamId);

// Devices. Names and unique ids are NUL-terminated; the name/id buffers of the recording and
// playout calls hold 128 bytes each. Unique ids are stable for as long as a device is present.
int AveGetNumOfRecordingDevices(int* count);
int AveGetRecordingDeviceName(int index, char* name, char* uniqueId);
int AveGetNumOfPlayoutDevices(int* count);
int AveGetPlayoutDeviceName(int index, char* name, char* uniqueId);
// Number of cameras, negative on failure.
int AveNumberOfCaptureDevices();
int AveGetCaptureDevice(int index, char* name, int nameLength, char* uniqueId, int uniqueIdLength);
int AveSetRecordingDevice(int index, int reserved);
int AveSetPlayoutDevice(int index);
// Device tests: the microphone test reports OutAveLocalVolumeLevel; the speaker test plays a raw
// sound file (signed 16-bit little-endian PCM, 44100 Hz, 2 channels interleaved, no header) once.
int AveOpenAudioRecordingDevice(int* handle, int index);
int AveCloseAudioRecordingDevice(int handle, int index);
int AveOpenPlayoutDevice(int* handle, int index, const char* soundFile);
int AveClosePlayoutDevice(int handle, int index);

// Volumes 0-255 on the engine's own volume elements, and audio processing switches (applied
// through the webrtcdsp element where it exists; accepted either way).
int AveGetMicVolume(unsigned int* volume);
int AveSetMicVolume(unsigned int volume);
int AveGetSpeakerVolume(unsigned int* volume);
int AveSetSpeakerVolume(unsigned int volume);
int AveSetAgcStatus(bool on);
int AveSetNsStatus(bool on);
int AveSetEcStatus(bool on);
int AveSetAudioDigitalAgc(float scale);

// Mixing: external PCM into every publish with external PCM capture on (at most 8192 bytes a call).
int AveInPutPCMToMix(const unsigned char* data, int length, int channels, int sampleRate, int bytesPerSample);
int AveExternalMeidaAudioInput(bool on);
int AveSetMixVolumeScaling(float scale);

#endif
