#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Sdk/zvexport.h"
#include "zvdeviceinfo.h"

namespace zuva {

// The numbers of these enumerations are what crosses the library's interface; other numbers may be
// stored too (a video size outside the presets, for example).
enum MediaType : int32_t {
    MediaType_Audio = 1,
    MediaType_Video = 2,
    MediaType_AudioVideo = 3,
};

// 0: the profile's camera; any other value: frames handed in by the caller.
enum VideoDataSource : int32_t {
    VideoDataSource_Camera = 0,
    VideoDataSource_External = 1,
};

// Stored and copied only.
enum VideoDataType : int32_t {
    VideoDataType_Default = 2,
};

// Announced with the stream so that receivers can tell streams apart.
enum ContentType : int32_t {
    ContentType_Default = 2,
};

// Picture size presets: the tens give the size (160x90, 320x180, 640x360, 1280x720, 1920x1080),
// the ones the lower or higher frame rate.
enum VideoSize : int32_t {
    VideoSize_90P_Low = 0,
    VideoSize_90P_High = 1,
    VideoSize_180P_Low = 10,
    VideoSize_180P_High = 11,
    VideoSize_360P_Low = 20,
    VideoSize_360P_High = 21,
    VideoSize_720P_Low = 30,
    VideoSize_720P_High = 31,
    VideoSize_1080P_Low = 40,
    VideoSize_1080P_High = 41,
};

// The encoder level given to the engine's video codec set-up.
enum EncodeLevel : int32_t {
    EncodeLevel_Default = 3,
};

// Each tied to one audio codec mode of the engine (see setAudioCodec).
enum AudioCodec : int32_t {
    AudioCodec_1 = 1,
    AudioCodec_2 = 2,
    AudioCodec_3 = 3,
    AudioCodec_4 = 4,
    AudioCodec_5 = 5,
};

enum H264CodecType : int32_t {
    H264CodecType_Default = 1,
};

class ZvMediaProfilePrivate;

// Everything a publish, a play or a local camera preview needs. A value record: copies are deep,
// and the layout seen across the library's interface is one pointer.
class ZV_EXPORT ZvMediaProfile {
public:
    // Largest and fallback picture sizes and frame rates of the clamping setters.
    static constexpr int kMaxWidth = 1920;
    static constexpr int kFallbackWidth = 640;
    static constexpr int kMaxHeight = 1080;
    static constexpr int kFallbackHeight = 360;
    static constexpr int kMaxFps = 60;
    static constexpr int kFallbackFps = 15;

    // 640x360 at 15 fps, bit rates 600/900/600/900/450, audio and video, the system default
    // microphone and speaker (so it waits until the media engine has started) and no camera.
    ZvMediaProfile();
    ZvMediaProfile(const ZvMediaProfile& other);
    ZvMediaProfile& operator=(const ZvMediaProfile& other);
    ~ZvMediaProfile();

    ZvDeviceInfo micInfo() const;
    void setMicInfo(const ZvDeviceInfo& device);
    ZvDeviceInfo soundInfo() const;
    void setSoundInfo(const ZvDeviceInfo& device);
    ZvDeviceInfo cameraInfo() const;
    void setCameraInfo(const ZvDeviceInfo& device);
    VideoDataSource videoDataSource() const;
    void setVideoDataSource(VideoDataSource source);
    VideoDataType videoDataType() const;
    void setVideoDataType(VideoDataType type);
    ContentType contentType() const;
    void setContentType(ContentType type);
    MediaType mediaType() const;
    void setMediaType(MediaType type);
    // A play profile filled from a room stream keeps its own media type when this is set.
    bool customMediaType() const;
    void setCustomMediaType(bool custom);

    // The size, frame rate and bit rate setters act only while custom size is on.
    // Above kMaxWidth stores kMaxWidth, below 0 kFallbackWidth.
    int videoWidth() const;
    void setVideoWidth(int width);
    // Above kMaxHeight stores kMaxHeight, below 0 kFallbackHeight.
    int videoHeight() const;
    void setVideoHeight(int height);
    bool isCustomSize() const;
    void setCustomSize(bool custom);
    // Stores the value; a preset also overwrites size, frame rate and bit rates, custom size or not.
    VideoSize videoSize() const;
    void setVideoSize(VideoSize size);
    // Above kMaxFps stores kMaxFps, below 0 kFallbackFps.
    int fps() const;
    void setFps(int fps);
    int startBitrate() const;
    void setStartBitrate(int bitrate);
    int maxBitrate() const;
    void setMaxBitrate(int bitrate);
    int avgBitrate() const;
    void setAvgBitrate(int bitrate);
    int targetBitrate() const;
    void setTargetBitrate(int bitrate);
    int minBitrate() const;
    void setMinBitrate(int bitrate);

    EncodeLevel encodeLevel() const;
    void setEncodeLevel(EncodeLevel level);
    // Codec and codec mode keep each other in step: 1-24, 2-15, 3-13, 4-17, 5-16; any other value
    // leaves the partner as it is.
    AudioCodec audioCodec() const;
    void setAudioCodec(AudioCodec codec);
    int audioCodecMode() const;
    void setAudioCodecMode(int mode);
    // Stores 1 when the profile is live at the time of the call.
    H264CodecType h264CodecType() const;
    void setH264CodecType(H264CodecType type);
    bool isLive() const;
    void setIsLive(bool live);
    bool isDeinterlaced() const;
    void setIsDeinterlaced(bool deinterlaced);

    std::string roomId() const;
    void setRoomId(const std::string& roomId);
    std::string userId() const;
    void setUserId(const std::string& userId);
    // The native window the engine renders into.
    void* winId() const;
    void setWinId(void* window);
    // The remote stream's ids (plays).
    unsigned aid() const;
    void setAid(unsigned aid);
    unsigned vid() const;
    void setVid(unsigned vid);
    // The ids of this client's own stream (publishes).
    unsigned localeAid() const;
    void setLocaleAid(unsigned aid);
    unsigned localeVid() const;
    void setLocaleVid(unsigned vid);
    std::string extendJson() const;
    void setExtendJson(const std::string& json);
    // The publish also captures the sound the computer plays.
    bool captrueSound() const;
    void setCaptrueSound(bool capture);
    bool videoHide() const;
    void setVideoHide(bool hide);

    // "<local audio id>_<local video id>" and "<audio id>_<video id>".
    std::string getMediaId() const;
    std::string getRemoteMediaId() const;
    // Frame rate, maximum bit rate, width and height all above 0.
    bool isValid() const;

private:
    std::unique_ptr<ZvMediaProfilePrivate> d;
};

}  // namespace zuva
