/*
 * Brings the engine's pictures and sound to the application and feeds the application's own pcm
 * blocks back. Video taps register static callbacks with libobs; these pack or copy the frame,
 * leave the newest one in a mailbox or image slot, and a posted function picks it up and emits the
 * signal. The raw and whole taps share one I420 path, and the raw, image and whole taps share one
 * frame size, while the thumb tap keeps its own. Pcm sources are kept by name across several maps,
 * and setAudioData decides by the output's state where a block goes.
 */
#include "zvobs/zuvataphub.h"

#include <QDebug>
#include <algorithm>
#include <cstring>

#include "zvobs/zuvaoutput.h"
#include "zvobs/zuvaoutputowner.h"
#include "zvobs/zuvapreviewengine.h"
#include "zvobs/zuvascenemodel.h"
#include "zvobs/zvobsrecorder.h"

using namespace zvpreview;

// Joins the three planes into one block without row padding: for 640x480, 307200 luma bytes
// followed by two chroma planes of 76800 each. Odd sizes round down for chroma, and a size of zero
// or less gives an empty array.
QByteArray packI420(const video_data& frame, int width, int height) {
    if (width <= 0 || height <= 0) return QByteArray();
    const int chromaWidth = width / 2;
    const int chromaHeight = height / 2;
    // The 128 fill matters for planes that are skipped below: a missing chroma plane then reads as
    // neutral, giving a grey picture instead of a colour cast.
    QByteArray data(int(VideoFrame::requiredSize(width, height)), char(128));
    char* out = data.data();
    const int widths[3] = {width, chromaWidth, chromaWidth};
    const int heights[3] = {height, chromaHeight, chromaHeight};
    for (int plane = 0; plane < 3; ++plane) {
        const uint8_t* in = frame.data[plane];
        const int line = int(frame.linesize[plane]);
        // The write position still moves past a skipped plane, so the planes after it land at
        // their right offsets.
        if (!in || line < widths[plane]) {
            out += widths[plane] * heights[plane];
            continue;
        }
        // Rows are copied singly because linesize may be longer than the row: with width 100 and
        // linesize 128, the third row is read from offset 256 but written at 200.
        for (int row = 0; row < heights[plane]; ++row) {
            std::memcpy(out, in + size_t(row) * line, widths[plane]);
            out += widths[plane];
        }
    }
    return data;
}

namespace {

// The value is the index of the slot in m_images and m_imageFull and also picks the signal in
// postImage, so a new kind needs a change in both places.
enum ImageKind { VideoImage = 0, ThumbImage = 1, WholeImage = 2 };

struct video_scale_info scaleInfo(video_format format, int width, int height) {
    struct video_scale_info info = {};
    info.format = format;
    info.width = uint32_t(width);
    info.height = uint32_t(height);
    info.range = VIDEO_RANGE_PARTIAL;
    info.colorspace = VIDEO_CS_601;
    return info;
}

// Expects a BGRX frame already scaled to this size. On little-endian machines that is the memory
// layout of Format_RGB32, so rows are copied without conversion.
QImage imageOf(const video_data& frame, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    const int line = int(frame.linesize[0]);
    if (!frame.data[0] || line <= 0) return image;
    // The shorter of the two strides bounds the copy: at width 100 an image row has 400 bytes, so
    // a linesize of 448 still copies 400.
    const int bytes = std::min(line, image.bytesPerLine());
    for (int row = 0; row < height; ++row)
        std::memcpy(image.scanLine(row), frame.data[0] + size_t(row) * line, size_t(bytes));
    return image;
}

// obs_get_video_info returns false while the engine has no video set up, in which case there is
// nothing to tap.
bool hasVideo() {
    struct obs_video_info video = {};
    return obs_get_video_info(&video);
}

}  // namespace

ZuVaTapHub::ZuVaTapHub(ZuVaSceneModel& scenes, ZuVaOutputOwner& output, QObject* parent)
    : QObject(parent), m_scenes(scenes), m_output(output) {}

// Releases the pcm buffers and records with bfree, as they came from bzalloc. Registered taps hold
// a pointer to the hub and are not removed here, so stopAll has to come before.
ZuVaTapHub::~ZuVaTapHub() {
    for (obs_source_audio* record : qAsConst(m_pcmRecords)) {
        bfree(const_cast<uint8_t*>(record->data[0]));
        bfree(record);
    }
    m_pcmRecords.clear();
}

// ---- taps -----------------------------------------------------------------------------------------

void ZuVaTapHub::onRawFrame(void* param, video_data* frame) {
    auto* hub = static_cast<ZuVaTapHub*>(param);
    if (hub->m_rawTapOn && frame) hub->deliverI420(*frame);
}

// Shares deliverI420 with the raw tap, so the yuv callback and videoDataChanged serve both.
void ZuVaTapHub::onWholeFrame(void* param, video_data* frame) {
    auto* hub = static_cast<ZuVaTapHub*>(param);
    if (!hub->m_wholeOff && frame) hub->deliverI420(*frame);
}

void ZuVaTapHub::onWholeImage(void* param, video_data* frame) {
    auto* hub = static_cast<ZuVaTapHub*>(param);
    if (hub->m_wholeOff || !frame) return;
    hub->postImage(imageOf(*frame, hub->m_tapWidth, hub->m_tapHeight), WholeImage);
}

void ZuVaTapHub::onImageFrame(void* param, video_data* frame) {
    auto* hub = static_cast<ZuVaTapHub*>(param);
    if (hub->m_videoImageOff || !frame) return;
    hub->postImage(imageOf(*frame, hub->m_tapWidth, hub->m_tapHeight), VideoImage);
}

void ZuVaTapHub::onThumbFrame(void* param, video_data* frame) {
    auto* hub = static_cast<ZuVaTapHub*>(param);
    if (hub->m_thumbOff || !frame) return;
    // Uses the values stored by startThumb, since the engine scales to the size and format
    // registered then.
    const ZvThumbVideoInfo info{hub->m_thumbTapMode, hub->m_thumbTapWidth, hub->m_thumbTapHeight};
    if (info.mode != 0) {
        ++hub->m_thumbFramesSeen;
        // Image mode passes one frame in three: counts 0, 3 and 6 are posted, 1, 2, 4 and 5 are
        // dropped before the costly copy.
        if (s_thumbFrames++ % 3 != 0) return;
        hub->postImage(imageOf(*frame, info.width, info.height), ThumbImage);
        return;
    }
    const QByteArray data = packI420(*frame, info.width, info.height);
    if (hub->m_thumbMailbox.put(VideoFrame(data, info.width, info.height)))
        hub->m_handOver.post([hub] {
            // The tap may have been stopped between the post and this call, so the flag is checked
            // again and a late frame is not announced.
            const VideoFrame taken = hub->m_thumbMailbox.take();
            if (taken.isValid() && !hub->m_thumbOff)
                emit hub->thumbVideoDataChanged(taken.data(), taken.width(), taken.height());
        });
}

void ZuVaTapHub::deliverI420(const video_data& frame) {
    // The size is read once, so packing, callback and mailbox agree on it for this frame.
    const int width = m_tapWidth, height = m_tapHeight;
    const QByteArray data = packI420(frame, width, height);
    // Called here, on the engine's video thread: its user hands the frame on itself.
    if (YuvCallback callback = m_yuvCallback.load()) callback(m_yuvUser.load(), data, width, height);
    if (m_videoMailbox.put(VideoFrame(data, width, height))) m_handOver.post([this] { takeVideoFrame(); });
}

void ZuVaTapHub::takeVideoFrame() {
    const VideoFrame frame = m_videoMailbox.take();
    if (frame.isValid()) emit videoDataChanged(frame.data(), frame.width(), frame.height());
}

// Keeps one slot per kind, and a newer image replaces one not yet taken. If two arrive before the
// posted function runs, the second overwrites the first, m_imageDrops grows by one, and a single
// signal carries the second.
void ZuVaTapHub::postImage(const QImage& image, int kind) {
    bool wake;
    {
        std::lock_guard<std::mutex> lock(m_imageMutex);
        m_images[kind] = image;
        wake = !m_imageFull[kind];
        if (!wake) ++m_imageDrops;
        m_imageFull[kind] = true;
    }
    // A full slot means a function is already on its way and will find the new image, so posting
    // again would only pile up calls.
    if (!wake) return;
    m_handOver.post([this, kind] {
        QImage taken;
        {
            // The lock covers just the move out of the slot; the signal is emitted after it is
            // released, so slow receivers do not hold up the thread that delivers frames.
            std::lock_guard<std::mutex> lock(m_imageMutex);
            taken = std::move(m_images[kind]);
            m_images[kind] = QImage();
            m_imageFull[kind] = false;
        }
        if (kind == VideoImage)
            emit videoImageChanged(taken);
        else if (kind == ThumbImage)
            emit thumbVideoImageChanged(taken);
        else
            emit wholeVideoImageChanged(taken);
    });
}

void ZuVaTapHub::noteTapSize(const QSize& size) {
    m_tapWidth = size.width();
    m_tapHeight = size.height();
}

// The size is stored before the callback is registered, because frames may arrive on the video
// thread at once and are packed with it.
void ZuVaTapHub::startRaw(const QSize& size) {
    if (m_rawTapOn) return;
    noteTapSize(size);
    m_rawTapOn = true;
    // The tap counts as on even without engine video, which lets injectVideo pass frames through.
    if (!hasVideo()) return;
    const video_scale_info info = scaleInfo(VIDEO_FORMAT_I420, size.width(), size.height());
    obs_add_raw_video_callback(&info, onRawFrame, this);
}

// The flag changes before the callback is removed, so a frame arriving in between is ignored. The
// other video taps stop in the same order.
void ZuVaTapHub::stopRaw() {
    if (!m_rawTapOn) return;
    m_rawTapOn = false;
    obs_remove_raw_video_callback(onRawFrame, this);
}

void ZuVaTapHub::startImage(const QSize& size) {
    if (!m_videoImageOff || !hasVideo()) return;
    noteTapSize(size);
    m_videoImageOff = false;
    const video_scale_info info = scaleInfo(VIDEO_FORMAT_BGRX, size.width(), size.height());
    obs_add_raw_video_callback(&info, onImageFrame, this);
}

void ZuVaTapHub::stopImage() {
    if (m_videoImageOff) return;
    m_videoImageOff = true;
    obs_remove_raw_video_callback(onImageFrame, this);
}

// Mode 0 asks for I420 data, any other mode for images. A running tap ignores the call, so a new
// size or mode takes effect only after stopThumb.
void ZuVaTapHub::startThumb(const ZvThumbVideoInfo& thumb) {
    if (!m_thumbOff || thumb.width <= 0 || thumb.height <= 0) return;
    m_thumbTapMode = thumb.mode;
    m_thumbTapWidth = thumb.width;
    m_thumbTapHeight = thumb.height;
    m_thumbOff = false;
    const video_scale_info info =
        scaleInfo(thumb.mode ? VIDEO_FORMAT_BGRX : VIDEO_FORMAT_I420, thumb.width, thumb.height);
    obs_add_raw_video_callback(&info, onThumbFrame, this);
}

void ZuVaTapHub::stopThumb() {
    if (m_thumbOff) return;
    m_thumbOff = true;
    obs_remove_raw_video_callback(onThumbFrame, this);
}

void ZuVaTapHub::startWhole(const QSize& size, bool data) {
    if (!m_wholeOff) return;
    noteTapSize(size);
    // Remembered because stopWhole must name the same function that was registered here; libobs
    // finds a callback by function and parameter.
    m_wholeData = data;
    m_wholeOff = false;
    const video_scale_info info = scaleInfo(data ? VIDEO_FORMAT_I420 : VIDEO_FORMAT_BGRX, size.width(), size.height());
    obs_add_raw_video_callback(&info, data ? onWholeFrame : onWholeImage, this);
}

void ZuVaTapHub::stopWhole() {
    if (m_wholeOff) return;
    m_wholeOff = true;
    obs_remove_raw_video_callback(m_wholeData ? onWholeFrame : onWholeImage, this);
}

// Can be called in any state, since each stop returns at once when its tap is off.
void ZuVaTapHub::stopAll() {
    stopRaw();
    stopImage();
    stopThumb();
    stopWhole();
    stopMix();
}

void ZuVaTapHub::setYuvCallback(YuvCallback fn, void* user) {
    // The user is stored before the function, so a frame that sees the function appear where there
    // was none also finds its user.
    m_yuvUser = user;
    m_yuvCallback = fn;
}

void ZuVaTapHub::removeYuvCallback() {
    m_yuvCallback = nullptr;
    m_yuvUser = nullptr;
}

// Takes a finished I420 frame from outside the engine and hands it on directly, without the
// mailbox, so receivers connected directly run before this returns. Frames are ignored unless the
// raw or whole tap is on.
void ZuVaTapHub::injectVideo(const QByteArray& data, const QSize& size) {
    if (!m_rawTapOn && m_wholeOff) return;
    if (YuvCallback callback = m_yuvCallback.load()) callback(m_yuvUser.load(), data, size.width(), size.height());
    emit videoDataChanged(data, size.width(), size.height());
}

// ---- sound ----------------------------------------------------------------------------------------

int ZuVaTapHub::spaceChannel() const {
    // obs_get_output_source adds a reference, so a source found in a taken channel is released
    // before moving on. A result of kChannels means that none is free.
    for (int channel = kFirstPcmChannel; channel < kChannels; ++channel) {
        obs_source_t* source = obs_get_output_source(channel);
        if (!source) return channel;
        obs_source_release(source);
    }
    return kChannels;
}

QString ZuVaTapHub::addAudioSource() {
    const int channel = spaceChannel();
    if (channel >= kChannels) {
        qWarning() << "no free output channel for a pcm source";
        return QString();
    }
    const QString name = ZuVaSceneModel::newName(QStringLiteral("pcm_source_"));
    if (obs_source_t* source = m_scenes.createSource("pcm_source", name)) {
        obs_set_output_source(uint32_t(channel), source);
        // The output channel holds its own reference, so the one from creation is given back.
        obs_source_release(source);
    }
    qInfo() << "add audio channels" << channel;
    m_pcmChannels[name] = channel;
    // bzalloc zeroes the record; its null data[0] tells fillPcmRecord that no block has come yet.
    m_pcmRecords[name] = static_cast<obs_source_audio*>(bzalloc(sizeof(obs_source_audio)));
    return name;
}

// Empties the output channel so that spaceChannel can hand it out again, then frees the sample
// buffer before the record that points to it.
void ZuVaTapHub::destroyAudioSource(const QString& name) {
    if (!m_pcmChannels.contains(name)) return;
    const int channel = m_pcmChannels.take(name);
    if (obs_source_t* source = obs_get_source_by_name(name.toUtf8().constData())) {
        obs_source_remove(source);
        obs_source_release(source);
        obs_set_output_source(uint32_t(channel), nullptr);
    }
    if (obs_source_audio* record = m_pcmRecords.take(name)) {
        bfree(const_cast<uint8_t*>(record->data[0]));
        bfree(record);
    }
    m_pcmBufferSizes.remove(name);
}

// Advances the source's clock by one block, and copies the samples in unless `marker` is set. The
// first block has timestamp 0 and fixes the buffer size; the third has twice kBlockNs.
bool ZuVaTapHub::fillPcmRecord(const QString& name, obs_source_audio* record, const QByteArray& pcm, int sampleRate,
                               int channels, bool marker) {
    if (!record->data[0]) {
        record->data[0] = static_cast<uint8_t*>(bzalloc(size_t(pcm.size())));
        m_pcmBufferSizes[name] = size_t(pcm.size());
        record->timestamp = 0;
        if (marker) record->frames = 1;
    } else {
        // The buffer never grows, so a longer block would overrun it. It is dropped before the
        // timestamp moves, so the clock does not count it.
        if (size_t(pcm.size()) > m_pcmBufferSizes.value(name)) {
            qWarning() << "pcm block of" << pcm.size() << "bytes for" << name << "is longer than its first ("
                       << m_pcmBufferSizes.value(name) << "), dropped";
            return false;
        }
        record->timestamp += kBlockNs;
    }
    m_pcmTimestamps[name] = record->timestamp;
    if (!marker) {
        record->format = AUDIO_FORMAT_16BIT;
        // A block stands for 10 ms, and the count comes from the rate rather than from the length
        // of `pcm`: at 48000 Hz it is 480 frames, which in 16-bit stereo takes 1920 bytes.
        record->frames = uint32_t(sampleRate / 100);
        record->speakers = static_cast<speaker_layout>(channels);
        record->samples_per_sec = uint32_t(sampleRate);
        std::memcpy(const_cast<uint8_t*>(record->data[0]), pcm.constData(), size_t(pcm.size()));
    }
    return true;
}

// A recorder, when there is one, takes everything. Otherwise sound is dropped unless recording or
// streaming; streaming and window recording go to the output object, and plain recording plays the
// block into the named libobs source.
void ZuVaTapHub::setAudioData(const QString& name, const QByteArray& pcm, int sampleRate, int channels, int fromEngine,
                              const obs_source_audio* engineAudio) {
    if (ZvObsRecorder* recorder = m_output.recorder()) {
        recorder->setAudioData(name, pcm, sampleRate, channels, fromEngine, engineAudio);
        return;
    }
    if (!m_output.recording() && !m_output.streaming()) return;
    ZuvaOutput* output = m_output.output();
    if (m_output.streaming() || m_output.recordingWithWindow()) {
        // Engine sound carries its own timing in `engineAudio`, so frame count and timestamp are
        // passed as 0 and no pcm record is needed.
        if (fromEngine) {
            if (output) output->setAudioData(name, pcm, sampleRate, channels, 0, 0, engineAudio);
            return;
        }
        obs_source_audio* record = m_pcmRecords.value(name);
        if (!record || !m_pcmChannels.contains(name)) return;
        // Marker mode: the output gets the samples from `pcm` itself, so the record serves just
        // for its timestamp.
        if (!fillPcmRecord(name, record, pcm, sampleRate, channels, true)) return;
        if (output) output->setAudioData(name, pcm, sampleRate, channels, sampleRate / 100, record->timestamp, record);
        return;
    }
    if (!m_pcmChannels.contains(name)) return;
    obs_source_t* source = obs_get_source_by_name(name.toUtf8().constData());
    if (!source) return;
    if (fromEngine) {
        if (engineAudio) obs_source_output_audio(source, engineAudio);
    } else if (obs_source_audio* record = m_pcmRecords.value(name)) {
        if (fillPcmRecord(name, record, pcm, sampleRate, channels, false)) obs_source_output_audio(source, record);
    }
    obs_source_release(source);
}

// Returns -1 for a name that has had no block, as 0 is the valid timestamp of a first block.
long long ZuVaTapHub::pcmTimestamp(const QString& name) const {
    return m_pcmTimestamps.contains(name) ? static_cast<long long>(m_pcmTimestamps.value(name)) : -1;
}

void ZuVaTapHub::audioHandler(int sampleRate, int channels, int fromEngine, int, int size, const void* bytes,
                              const audio_data* record, const char* name, void* user) {
    auto* hub = static_cast<ZuVaTapHub*>(user);
    if (!hub) return;
    const QByteArray copy = bytes && size > 0 ? QByteArray(static_cast<const char*>(bytes), size) : QByteArray();
    // audio_data has no layout, rate or format, so these are filled in from the engine's audio
    // settings and its planar float format. The struct lives on the stack and borrows the plane
    // pointers, so it is valid only during the setAudioData call below.
    struct obs_source_audio audio = {};
    const obs_source_audio* engineAudio = nullptr;
    if (record) {
        struct obs_audio_info info = {};
        obs_get_audio_info(&info);
        for (int plane = 0; plane < MAX_AV_PLANES; ++plane) audio.data[plane] = record->data[plane];
        audio.frames = record->frames;
        audio.timestamp = record->timestamp;
        audio.speakers = info.speakers;
        audio.samples_per_sec = info.samples_per_sec;
        audio.format = AUDIO_FORMAT_FLOAT_PLANAR;
        engineAudio = &audio;
    }
    hub->setAudioData(QString::fromUtf8(name ? name : ""), copy, sampleRate, channels, fromEngine, engineAudio);
}

void ZuVaTapHub::mixHandler(void* param, size_t, struct audio_data* data) {
    auto* hub = static_cast<ZuVaTapHub*>(param);
    if (!hub || !data || !data->data[0]) return;
    // Counts four bytes per frame, as in interleaved 16-bit stereo: 1024 frames give 4096 bytes.
    // The bytes are copied because the engine owns the buffer only lent for this call.
    const QByteArray bytes(reinterpret_cast<const char*>(data->data[0]), int(data->frames * 4));
    emit hub->audioFrameCallback(44100, 2, 1024, 2, bytes);
}

void ZuVaTapHub::stopMix() {
    if (!m_wholeMixOn) return;
    m_wholeMixOn = false;
    obs_remove_raw_audio_callback(0, mixHandler, this);
}

// Puts a device source on an output channel, but leaves a source already using that device
// untouched, so its sound is not interrupted.
void ZuVaTapHub::resetAudioDevice(const char* kind, const char* deviceId, const char* name, int channel) {
    if (obs_source_t* current = obs_get_output_source(uint32_t(channel))) {
        obs_data_t* settings = obs_source_get_settings(current);
        // Compared before the settings are released, because the returned string belongs to them.
        const bool same = std::strcmp(obs_data_get_string(settings, "device_id"), deviceId) == 0;
        obs_data_release(settings);
        obs_source_release(current);
        if (same) return;
    }
    obs_set_output_source(uint32_t(channel), nullptr);
    // The channel has been emptied by now, so "disabled" simply leaves it without a source.
    if (std::strcmp(deviceId, "disabled") == 0) return;
    obs_data_t* settings = obs_data_create();
    obs_data_set_string(settings, "device_id", deviceId);
    if (obs_source_t* source = m_scenes.createSource(kind, QString::fromUtf8(name), settings)) {
        obs_set_output_source(uint32_t(channel), source);
        obs_source_release(source);
    }
    obs_data_release(settings);
}
