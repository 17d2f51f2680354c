/*
 * Holds the settings of one publish, play or preview behind a single pointer, so fields can be
 * added without changing the public layout. Most accessors just read or write the private record;
 * the rest limit values, apply a size preset or keep two fields in step. The size, rate and bit
 * rate setters depend on the custom size flag, and the H.264 setter on the live flag, so the order
 * of calls can change the outcome. Nothing here locks, so a profile shared between threads needs
 * outside synchronisation.
 */
#include "zvmediaprofile.h"

#include <array>

#include "Sdk/utils/tool.h"

namespace zuva {

// The profile's copy constructor and assignment use the implicit member-by-member copy of this
// class, so a new field is copied without further code. The window is a bare pointer: copies share
// it and none of them owns it.
class ZvMediaProfilePrivate {
public:
    // Both defaults are asked for whenever a record is default-constructed. Copying a record takes
    // over the other one's devices and does not ask.
    ZvDeviceInfo mic = ZvDeviceInfo::getDefaultMic();
    ZvDeviceInfo sound = ZvDeviceInfo::getDefaultSound();
    ZvDeviceInfo camera;
    VideoDataSource videoDataSource = VideoDataSource_Camera;
    VideoDataType videoDataType = VideoDataType_Default;
    ContentType contentType = ContentType_Default;
    MediaType mediaType = MediaType_AudioVideo;
    bool customMediaType = false;
    int32_t width = 640;
    int32_t height = 360;
    // On from the start, so the size, rate and bit rate setters work until a caller turns it off.
    bool customSize = true;
    // The numbers around this field are set on their own, not read from the preset row. Calling
    // setVideoSize(VideoSize_360P_Low) on a fresh profile therefore moves the frame rate from 15
    // to 10 and the average bit rate from 600 to 675.
    VideoSize videoSize = VideoSize_360P_Low;
    int32_t fps = 15;
    int32_t startBitrate = 600;
    int32_t maxBitrate = 900;
    int32_t avgBitrate = 600;
    int32_t targetBitrate = 900;
    int32_t minBitrate = 450;
    EncodeLevel encodeLevel = EncodeLevel_Default;
    // Codec 2 and mode 15 form a pair in kCodecModes, so the two fields start in step.
    AudioCodec audioCodec = AudioCodec_2;
    int32_t audioCodecMode = 15;
    H264CodecType h264CodecType = H264CodecType_Default;
    bool live = false;
    bool deinterlaced = false;
    std::string roomId;
    std::string userId;
    void* window = nullptr;
    uint32_t aid = 0;
    uint32_t vid = 0;
    uint32_t localAid = 0;
    uint32_t localVid = 0;
    std::string extendJson;
    bool captureSound = false;
    bool videoHide = false;
};

namespace {

// The table rows are filled by position and all numbers have the same type, so reordering these
// members without the rows would compile and mix up the values.
struct Preset {
    VideoSize size;
    int32_t width, height, fps, start, max, avg, target, min;
};

// Each size occurs once, as setVideoSize stops at the first match. VideoSize_720P_High, for
// example, gives 1280x720 at 30 fps with bit rates of 1000 start, 1500 maximum, 1200 average, 1500
// target and 900 minimum.
constexpr std::array<Preset, 10> kPresets = {{
    {VideoSize_90P_Low, 160, 90, 5, 75, 150, 110, 150, 70},
    {VideoSize_90P_High, 160, 90, 10, 75, 150, 110, 150, 70},
    {VideoSize_180P_Low, 320, 180, 10, 200, 300, 225, 300, 150},
    {VideoSize_180P_High, 320, 180, 15, 200, 300, 225, 300, 150},
    {VideoSize_360P_Low, 640, 360, 10, 600, 900, 675, 900, 450},
    {VideoSize_360P_High, 640, 360, 15, 600, 900, 675, 900, 450},
    {VideoSize_720P_Low, 1280, 720, 15, 900, 1200, 900, 1200, 600},
    {VideoSize_720P_High, 1280, 720, 30, 1000, 1500, 1200, 1500, 900},
    {VideoSize_1080P_Low, 1920, 1080, 30, 2000, 3000, 2250, 2500, 1500},
    {VideoSize_1080P_High, 1920, 1080, 60, 4000, 6000, 4500, 5000, 3000},
}};

struct CodecMode {
    AudioCodec codec;
    int32_t mode;
};

// Each codec and each mode occurs once, which lets the table be read in both directions. The
// setters' loops do not stop at a match, so with a repeated entry the last row would win.
constexpr std::array<CodecMode, 5> kCodecModes = {{
    {AudioCodec_1, 24},
    {AudioCodec_2, 15},
    {AudioCodec_3, 13},
    {AudioCodec_4, 17},
    {AudioCodec_5, 16},
}};

// Above the maximum: the maximum; below 0: the fallback; else the value.
int32_t clamp(int32_t value, int32_t maximum, int32_t fallback) {
    // With the width limits 4000 gives 1920 and -5 gives 640, while 0 is kept as 0 and makes
    // isValid false.
    if (value > maximum) return maximum;
    if (value < 0) return fallback;
    return value;
}

}  // namespace

ZvMediaProfile::ZvMediaProfile() : d(std::make_unique<ZvMediaProfilePrivate>()) {}

// Declaring the copy operations suppresses the implicit moves, so moving a profile copies it. That
// keeps d non-null in every profile, and the accessors use it without a test.
ZvMediaProfile::ZvMediaProfile(const ZvMediaProfile& other) : d(std::make_unique<ZvMediaProfilePrivate>(*other.d)) {}

ZvMediaProfile& ZvMediaProfile::operator=(const ZvMediaProfile& other) {
    // Copies into the existing record instead of allocating a new one; the test only spares a
    // self-copy.
    if (this != &other) *d = *other.d;
    return *this;
}

// Defined here because unique_ptr needs the complete private class to delete it, and the header
// only declares that class.
ZvMediaProfile::~ZvMediaProfile() = default;

ZvDeviceInfo ZvMediaProfile::micInfo() const { return d->mic; }
void ZvMediaProfile::setMicInfo(const ZvDeviceInfo& device) { d->mic = device; }
ZvDeviceInfo ZvMediaProfile::soundInfo() const { return d->sound; }
void ZvMediaProfile::setSoundInfo(const ZvDeviceInfo& device) { d->sound = device; }
ZvDeviceInfo ZvMediaProfile::cameraInfo() const { return d->camera; }
void ZvMediaProfile::setCameraInfo(const ZvDeviceInfo& device) { d->camera = device; }
VideoDataSource ZvMediaProfile::videoDataSource() const { return d->videoDataSource; }
void ZvMediaProfile::setVideoDataSource(VideoDataSource source) { d->videoDataSource = source; }
VideoDataType ZvMediaProfile::videoDataType() const { return d->videoDataType; }
void ZvMediaProfile::setVideoDataType(VideoDataType type) { d->videoDataType = type; }
ContentType ZvMediaProfile::contentType() const { return d->contentType; }
void ZvMediaProfile::setContentType(ContentType type) { d->contentType = type; }
MediaType ZvMediaProfile::mediaType() const { return d->mediaType; }
void ZvMediaProfile::setMediaType(MediaType type) { d->mediaType = type; }
bool ZvMediaProfile::customMediaType() const { return d->customMediaType; }
void ZvMediaProfile::setCustomMediaType(bool custom) { d->customMediaType = custom; }

int ZvMediaProfile::videoWidth() const { return d->width; }
void ZvMediaProfile::setVideoWidth(int width) {
    // With custom size off the call is dropped silently. Width and height are limited separately,
    // so the aspect ratio can change: 1000x2000 is stored as 1000x1080.
    if (d->customSize) d->width = clamp(width, kMaxWidth, kFallbackWidth);
}
int ZvMediaProfile::videoHeight() const { return d->height; }
void ZvMediaProfile::setVideoHeight(int height) {
    if (d->customSize) d->height = clamp(height, kMaxHeight, kFallbackHeight);
}
bool ZvMediaProfile::isCustomSize() const { return d->customSize; }
void ZvMediaProfile::setCustomSize(bool custom) { d->customSize = custom; }

VideoSize ZvMediaProfile::videoSize() const { return d->videoSize; }
void ZvMediaProfile::setVideoSize(VideoSize size) {
    // Stored before the search, so a number outside the table is kept too, while size, rate and
    // bit rates stay as they were.
    d->videoSize = size;
    for (const Preset& preset : kPresets) {
        if (preset.size != size) continue;
        // Written to the fields directly, because the setters would drop the values while custom
        // size is off. Values set by hand earlier are lost, so custom ones must be set after the
        // preset.
        d->width = preset.width;
        d->height = preset.height;
        d->fps = preset.fps;
        d->startBitrate = preset.start;
        d->maxBitrate = preset.max;
        d->avgBitrate = preset.avg;
        d->targetBitrate = preset.target;
        d->minBitrate = preset.min;
        return;
    }
}

int ZvMediaProfile::fps() const { return d->fps; }
void ZvMediaProfile::setFps(int fps) {
    if (d->customSize) d->fps = clamp(fps, kMaxFps, kFallbackFps);
}
int ZvMediaProfile::startBitrate() const { return d->startBitrate; }
void ZvMediaProfile::setStartBitrate(int bitrate) {
    // None of the five bit rates is limited or compared with the others; a negative or oversized
    // value is stored as given.
    if (d->customSize) d->startBitrate = bitrate;
}
int ZvMediaProfile::maxBitrate() const { return d->maxBitrate; }
void ZvMediaProfile::setMaxBitrate(int bitrate) {
    if (d->customSize) d->maxBitrate = bitrate;
}
int ZvMediaProfile::avgBitrate() const { return d->avgBitrate; }
void ZvMediaProfile::setAvgBitrate(int bitrate) {
    if (d->customSize) d->avgBitrate = bitrate;
}
int ZvMediaProfile::targetBitrate() const { return d->targetBitrate; }
void ZvMediaProfile::setTargetBitrate(int bitrate) {
    if (d->customSize) d->targetBitrate = bitrate;
}
int ZvMediaProfile::minBitrate() const { return d->minBitrate; }
void ZvMediaProfile::setMinBitrate(int bitrate) {
    if (d->customSize) d->minBitrate = bitrate;
}

EncodeLevel ZvMediaProfile::encodeLevel() const { return d->encodeLevel; }
void ZvMediaProfile::setEncodeLevel(EncodeLevel level) { d->encodeLevel = level; }

AudioCodec ZvMediaProfile::audioCodec() const { return d->audioCodec; }
void ZvMediaProfile::setAudioCodec(AudioCodec codec) {
    d->audioCodec = codec;
    for (const CodecMode& pair : kCodecModes) {
        // Writes the partner field directly, as setAudioCodecMode does in return; if each called
        // the other's setter, they would recurse without end.
        if (pair.codec == codec) d->audioCodecMode = pair.mode;
    }
}
int ZvMediaProfile::audioCodecMode() const { return d->audioCodecMode; }
void ZvMediaProfile::setAudioCodecMode(int mode) {
    d->audioCodecMode = mode;
    for (const CodecMode& pair : kCodecModes) {
        // The later call decides the pair: AudioCodec_1 followed by mode 13 ends as AudioCodec_3
        // with mode 13.
        if (pair.mode == mode) d->audioCodec = pair.codec;
    }
}

H264CodecType ZvMediaProfile::h264CodecType() const { return d->h264CodecType; }
void ZvMediaProfile::setH264CodecType(H264CodecType type) {
    // A live stream is always sent with the default H.264 type.
    d->h264CodecType = d->live ? H264CodecType_Default : type;
}
bool ZvMediaProfile::isLive() const { return d->live; }
// Leaves the stored H.264 type alone. The flag is read only when setH264CodecType runs, so the
// order of the two calls matters.
void ZvMediaProfile::setIsLive(bool live) { d->live = live; }
bool ZvMediaProfile::isDeinterlaced() const { return d->deinterlaced; }
void ZvMediaProfile::setIsDeinterlaced(bool deinterlaced) { d->deinterlaced = deinterlaced; }

std::string ZvMediaProfile::roomId() const { return d->roomId; }
void ZvMediaProfile::setRoomId(const std::string& roomId) { d->roomId = roomId; }
std::string ZvMediaProfile::userId() const { return d->userId; }
void ZvMediaProfile::setUserId(const std::string& userId) { d->userId = userId; }
void* ZvMediaProfile::winId() const { return d->window; }
void ZvMediaProfile::setWinId(void* window) { d->window = window; }
unsigned ZvMediaProfile::aid() const { return d->aid; }
void ZvMediaProfile::setAid(unsigned aid) { d->aid = aid; }
unsigned ZvMediaProfile::vid() const { return d->vid; }
void ZvMediaProfile::setVid(unsigned vid) { d->vid = vid; }
unsigned ZvMediaProfile::localeAid() const { return d->localAid; }
void ZvMediaProfile::setLocaleAid(unsigned aid) { d->localAid = aid; }
unsigned ZvMediaProfile::localeVid() const { return d->localVid; }
void ZvMediaProfile::setLocaleVid(unsigned vid) { d->localVid = vid; }
std::string ZvMediaProfile::extendJson() const { return d->extendJson; }
void ZvMediaProfile::setExtendJson(const std::string& json) { d->extendJson = json; }
bool ZvMediaProfile::captrueSound() const { return d->captureSound; }
void ZvMediaProfile::setCaptrueSound(bool capture) { d->captureSound = capture; }
bool ZvMediaProfile::videoHide() const { return d->videoHide; }
void ZvMediaProfile::setVideoHide(bool hide) { d->videoHide = hide; }

// Built anew on each call, so it follows later changes of the local ids; 12 and 13 give "12_13".
std::string ZvMediaProfile::getMediaId() const { return Tool::mediaId(d->localAid, d->localVid); }

std::string ZvMediaProfile::getRemoteMediaId() const { return Tool::mediaId(d->aid, d->vid); }

// Catches the zeros that the clamping setters let through, and a maximum bit rate of 0 or less.
// The other four bit rates are not looked at.
bool ZvMediaProfile::isValid() const { return d->fps > 0 && d->maxBitrate > 0 && d->width > 0 && d->height > 0; }

}  // namespace zuva
