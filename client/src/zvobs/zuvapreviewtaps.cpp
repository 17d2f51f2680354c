// The preview widget's frame taps, raw frame source and sound.
#include <QDebug>
#include <cstring>

#include "zvobs/zuvaoutput.h"
#include "zvobs/zuvapreviewengine.h"
#include "zvobs/zuvapreviewwidget.h"
#include "zvobs/zvobsrecorder.h"

using namespace zvpreview;

namespace {

// The values double as indexes into m_images and m_imageFull, so each kind of image has its own
// slot and a waiting thumbnail never displaces a video image.
enum ImageKind { VideoImage = 0, ThumbImage = 1, WholeImage = 2 };

// Describes the frames a tap wants from libobs, which converts and scales before calling back. The
// callbacks read the planes with the width and height asked for here, so both sides must use the
// same size.
struct video_scale_info scaleInfo(video_format format, int width, int height) {
    struct video_scale_info info = {};
    info.format = format;
    info.width = uint32_t(width);
    info.height = uint32_t(height);
    info.range = VIDEO_RANGE_PARTIAL;
    info.colorspace = VIDEO_CS_601;
    return info;
}

// Copies the pixels out of the engine's frame, which is only on loan during the callback.
QImage imageOf(const video_data& frame, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    const int line = int(frame.linesize[0]);
    if (!frame.data[0] || line <= 0) return image;
    // The two strides can differ because of padding, so rows are copied one by one at the shorter
    // length. At width 100 the image has 400 bytes a line; with a frame stride of 416, 400 bytes
    // are copied and the source still advances by 416.
    const int bytes = std::min(line, image.bytesPerLine());
    for (int row = 0; row < height; ++row)
        std::memcpy(image.scanLine(row), frame.data[0] + size_t(row) * line, size_t(bytes));
    return image;
}

bool hasVideo() {
    struct obs_video_info video = {};
    return obs_get_video_info(&video);
}

}  // namespace

// ---- taps -----------------------------------------------------------------------------------------

void ZuVaPreviewWidget::onRawFrame(void* param, video_data* frame) {
    auto* widget = static_cast<ZuVaPreviewWidget*>(param);
    // The flag is tested here because stopGetVideo clears it before removing the callback, so a
    // frame that arrives in between is dropped.
    if (widget->m_rawTapOn && frame) widget->deliverI420(*frame);
}

void ZuVaPreviewWidget::onWholeFrame(void* param, video_data* frame) {
    auto* widget = static_cast<ZuVaPreviewWidget*>(param);
    if (!widget->m_wholeOff && frame) widget->deliverI420(*frame);
}

void ZuVaPreviewWidget::onWholeImage(void* param, video_data* frame) {
    auto* widget = static_cast<ZuVaPreviewWidget*>(param);
    if (widget->m_wholeOff || !frame) return;
    widget->postImage(imageOf(*frame, widget->m_tapWidth, widget->m_tapHeight), WholeImage);
}

void ZuVaPreviewWidget::onImageFrame(void* param, video_data* frame) {
    auto* widget = static_cast<ZuVaPreviewWidget*>(param);
    if (widget->m_videoImageOff || !frame) return;
    widget->postImage(imageOf(*frame, widget->m_tapWidth, widget->m_tapHeight), VideoImage);
}

void ZuVaPreviewWidget::onThumbFrame(void* param, video_data* frame) {
    auto* widget = static_cast<ZuVaPreviewWidget*>(param);
    if (widget->m_thumbOff || !frame) return;
    // Works from the values startGetThumbVideo saved, not from m_thumbInfo, so a later change
    // there cannot alter how frames of the running tap are read.
    const ZvThumbVideoInfo info{widget->m_thumbTapMode, widget->m_thumbTapWidth, widget->m_thumbTapHeight};
    if (info.mode != 0) {
        ++widget->m_thumbFramesSeen;
        // Lets one image in three through: counts 0, 3 and 6 pass, while 1, 2, 4 and 5 return. The
        // counter does not belong to the widget, so thumbnail image taps of several widgets
        // advance it together, whereas m_thumbFramesSeen counts this widget's frames, skipped ones
        // included.
        if (s_thumbFrames++ % 3 != 0) return;
        widget->postImage(imageOf(*frame, info.width, info.height), ThumbImage);
        return;
    }
    const QByteArray data = packI420(*frame, info.width, info.height);
    if (widget->m_thumbMailbox.put(VideoFrame(data, info.width, info.height)))
        widget->m_handOver.post([widget] {
            // The frame is taken when the posted call runs, and m_thumbOff is tested again so that
            // one still waiting when the tap was stopped is not announced.
            const VideoFrame taken = widget->m_thumbMailbox.take();
            if (taken.isValid() && !widget->m_thumbOff)
                emit widget->thumbVideoDataChanged(taken.data(), taken.width(), taken.height());
        });
}

// Shared by the raw tap and the whole tap in its I420 form. Both feed the same callback, mailbox
// and signal, so a receiver cannot tell which tap a frame came from.
void ZuVaPreviewWidget::deliverI420(const video_data& frame) {
    const int width = m_tapWidth, height = m_tapHeight;
    const QByteArray data = packI420(frame, width, height);
    // Called here, on the engine's video thread: its user hands the frame on itself.
    if (YuvCallback callback = m_yuvCallback.load()) callback(m_yuvUser.load(), data, width, height);
    if (m_videoMailbox.put(VideoFrame(data, width, height))) m_handOver.post([this] { takeVideoFrame(); });
}

void ZuVaPreviewWidget::takeVideoFrame() {
    const VideoFrame frame = m_videoMailbox.take();
    // An invalid frame means the mailbox had nothing to give, and then no signal goes out.
    if (frame.isValid()) emit videoDataChanged(frame.data(), frame.width(), frame.height());
}

// Holds at most one image per kind and lets a newer one replace it. If three arrive before the
// posted call runs, the first fills the slot and posts, the next two overwrite it and raise
// m_imageDrops by two, and only the third is emitted.
void ZuVaPreviewWidget::postImage(const QImage& image, int kind) {
    bool wake;
    {
        std::lock_guard<std::mutex> lock(m_imageMutex);
        m_images[kind] = image;
        wake = !m_imageFull[kind];
        if (!wake) ++m_imageDrops;
        m_imageFull[kind] = true;
    }
    // A full slot already has a call on its way, which will pick up the newer image, so a second
    // post would find the slot empty.
    if (!wake) return;
    m_handOver.post([this, kind] {
        // The image is moved out under the lock but emitted after it is released, so a slow
        // receiver does not hold up the video thread in postImage.
        QImage taken;
        {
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

// Fixes the size with which the raw, image and whole taps read their frames. The fields are
// shared, so the latest start sets them for all three, and they must be written before the
// callback is registered because frames may follow at once.
void ZuVaPreviewWidget::noteTapSize() {
    m_tapWidth = m_videoInfo.width;
    m_tapHeight = m_videoInfo.height;
}

void ZuVaPreviewWidget::startGetVideo() {
    if (m_rawTapOn) return;
    noteTapSize();
    // Set even when the engine has no video yet: setVideoData checks this flag, so frames pushed
    // in by hand still go out although no engine callback is registered.
    m_rawTapOn = true;
    if (!hasVideo()) return;
    const video_scale_info info = scaleInfo(VIDEO_FORMAT_I420, m_videoInfo.width, m_videoInfo.height);
    obs_add_raw_video_callback(&info, onRawFrame, this);
}

void ZuVaPreviewWidget::stopGetVideo() {
    if (!m_rawTapOn) return;
    // Cleared before the callback is removed, so that onRawFrame ignores frames still arriving.
    // The other stop methods keep the same order.
    m_rawTapOn = false;
    obs_remove_raw_video_callback(onRawFrame, this);
}

void ZuVaPreviewWidget::startGetVideoImage() {
    // Unlike startGetVideo, this leaves the tap off when there is no engine video, so a later call
    // can try again.
    if (!m_videoImageOff || !hasVideo()) return;
    noteTapSize();
    m_videoImageOff = false;
    const video_scale_info info = scaleInfo(VIDEO_FORMAT_BGRX, m_videoInfo.width, m_videoInfo.height);
    obs_add_raw_video_callback(&info, onImageFrame, this);
}

void ZuVaPreviewWidget::stopGetVideoImage() {
    if (m_videoImageOff) return;
    m_videoImageOff = true;
    obs_remove_raw_video_callback(onImageFrame, this);
}

void ZuVaPreviewWidget::startGetThumbVideo() {
    if (!m_thumbOff || m_thumbInfo.width <= 0 || m_thumbInfo.height <= 0) return;
    // Mode and size are saved before the flag opens the tap and before the callback is registered,
    // since onThumbFrame relies on them from its first frame.
    m_thumbTapMode = m_thumbInfo.mode;
    m_thumbTapWidth = m_thumbInfo.width;
    m_thumbTapHeight = m_thumbInfo.height;
    m_thumbOff = false;
    const video_scale_info info =
        scaleInfo(m_thumbInfo.mode ? VIDEO_FORMAT_BGRX : VIDEO_FORMAT_I420, m_thumbInfo.width, m_thumbInfo.height);
    obs_add_raw_video_callback(&info, onThumbFrame, this);
}

void ZuVaPreviewWidget::stopGetThumbVideo() {
    if (m_thumbOff) return;
    m_thumbOff = true;
    obs_remove_raw_video_callback(onThumbFrame, this);
}

void ZuVaPreviewWidget::startGetWholeVideo(bool data) {
    if (!m_wholeOff) return;
    noteTapSize();
    // Remembers which of the two callbacks is registered. libobs finds a callback by function and
    // parameter together, so stopGetWholeVideo has to name the same one.
    m_wholeData = data;
    m_wholeOff = false;
    const video_scale_info info =
        scaleInfo(data ? VIDEO_FORMAT_I420 : VIDEO_FORMAT_BGRX, m_videoInfo.width, m_videoInfo.height);
    obs_add_raw_video_callback(&info, data ? onWholeFrame : onWholeImage, this);
}

void ZuVaPreviewWidget::stopGetWholeVideo() {
    if (m_wholeOff) return;
    m_wholeOff = true;
    obs_remove_raw_video_callback(m_wholeData ? onWholeFrame : onWholeImage, this);
}

void ZuVaPreviewWidget::setYuvCallback(YuvCallback fn, void* user) {
    // The user pointer is stored first because deliverI420 loads the callback first; when none was
    // set before, whoever sees the new function also finds its pointer.
    m_yuvUser = user;
    m_yuvCallback = fn;
}

void ZuVaPreviewWidget::removeYuvCallback() {
    // The reverse of the order in setYuvCallback: a frame that starts between the two stores finds
    // no callback and skips the call.
    m_yuvCallback = nullptr;
    m_yuvUser = nullptr;
}

// Feeds in a frame from outside the engine, as long as the raw or the whole tap is on. It bypasses
// the mailbox, so callback and signal run directly in this call, and the size reported is that of
// m_videoInfo, not one derived from the data.
void ZuVaPreviewWidget::setVideoData(const QByteArray& data) {
    if (!m_rawTapOn && m_wholeOff) return;
    if (YuvCallback callback = m_yuvCallback.load())
        callback(m_yuvUser.load(), data, m_videoInfo.width, m_videoInfo.height);
    emit videoDataChanged(data, m_videoInfo.width, m_videoInfo.height);
}

void ZuVaPreviewWidget::setThumbVideoData(const QByteArray& data) {
    // Goes out whether or not the thumbnail tap is running.
    emit thumbVideoDataChanged(data, m_thumbInfo.width, m_thumbInfo.height);
}

// ---- raw frame source -----------------------------------------------------------------------------

void ZuVaPreviewWidget::addYuvWidget() {
    if (!m_currentScene) return;
    const QString name = newName(QStringLiteral("yuv_source"));
    // Names and frames are keyed by scene, one raw source each, so the earlier entry is dropped
    // before the new one takes its place.
    forgetRawSource(m_currentScene);
    m_rawSourceNames[m_currentScene] = name;
    // The zeroed memory matters: setYuv takes a width and height of 0 as the sign that no planes
    // have been allocated yet.
    m_rawFrames[m_currentScene] = static_cast<obs_source_frame*>(bzalloc(sizeof(obs_source_frame)));
    obs_source_t* source = createSource("rawdata_source", name);
    if (!source) return;
    obs_sceneitem_t* item = addToScene(source);
    if (item) {
        // The item is selected just for the fit action and deselected right after it, then locked.
        obs_sceneitem_select(item, true);
        on_actionFitToScreen_triggered();
        obs_sceneitem_select(item, false);
        setSceneItemFirst(false);
        setItemLocked(item, true);
    }
    obs_source_release(source);
    LogoSourceMoveTop();
}

void ZuVaPreviewWidget::setYuv(const QByteArray& data, int width, int height) {
    obs_source_frame* frame = m_rawFrames.value(m_currentScene);
    // Each side is checked against the plane size allocated below, so a 1080 by 1920 frame is
    // refused even though its pixel count would fit.
    if (!frame || width > 1920 || height > 1080 || width <= 0 || height <= 0) return;
    const qint64 needed = VideoFrame::requiredSize(width, height);
    if (data.size() < needed) {
        qWarning() << "yuv frame of" << width << "x" << height << "needs" << needed << "bytes, got" << data.size()
                   << ": dropped";
        return;
    }
    if (frame->width == 0 && frame->height == 0) {
        // Planes for the largest frame, reused for every frame.
        frame->data[0] = static_cast<uint8_t*>(bmalloc(1920 * 1080));
        frame->data[1] = static_cast<uint8_t*>(bmalloc(1920 * 1080 / 4));
        frame->data[2] = static_cast<uint8_t*>(bmalloc(1920 * 1080 / 4));
    }
    // The input is packed I420, the three planes back to back. For 640 by 480, luma is 307200
    // bytes, the second plane starts there with 76800 bytes, and the third starts at 384000.
    const size_t luma = size_t(width) * size_t(height);
    std::memcpy(frame->data[0], data.constData(), luma);
    std::memcpy(frame->data[1], data.constData() + luma, luma / 4);
    std::memcpy(frame->data[2], data.constData() + luma + luma / 4, luma / 4);
    frame->linesize[0] = uint32_t(width);
    frame->linesize[1] = uint32_t(width / 2);
    frame->linesize[2] = uint32_t(width / 2);
    frame->width = uint32_t(width);
    frame->height = uint32_t(height);
    frame->format = VIDEO_FORMAT_I420;
    frame->timestamp = 0;
    // Uses the same colour space and range that scaleInfo requests for the taps.
    video_format_get_parameters(VIDEO_CS_601, VIDEO_RANGE_PARTIAL, frame->color_matrix, frame->color_range_min,
                                frame->color_range_max);
    // Looked up by name for each frame, so no reference is kept between calls; if the source has
    // gone, the frame stays in the buffer and nothing is output.
    obs_source_t* source = obs_get_source_by_name(m_rawSourceNames.value(m_currentScene).toUtf8().constData());
    if (!source) return;
    obs_source_yuv_frame(source, frame);
    obs_source_release(source);
}

// Gives an invalid size when the scene has no raw source, and 0 by 0 from addYuvWidget until
// setYuv has stored a first frame.
QSize ZuVaPreviewWidget::rawFrameSize() const {
    const obs_source_frame* frame = m_rawFrames.value(m_currentScene);
    return frame ? QSize(int(frame->width), int(frame->height)) : QSize();
}

bool ZuVaPreviewWidget::rawFrameAllocated() const {
    const obs_source_frame* frame = m_rawFrames.value(m_currentScene);
    return frame && frame->data[0];
}

void ZuVaPreviewWidget::setYuvSize(int width, int height) {
    m_rawWidth = width;
    m_rawHeight = height;
    obs_source_t* source = obs_get_source_by_name("yuv_source");
    if (!source) return;
    // This call returns a counted reference, as the lookup by name does, so settings and source
    // are both released below.
    obs_data_t* settings = obs_source_get_settings(source);
    obs_data_set_int(settings, "width", width);
    obs_data_set_int(settings, "height", height);
    obs_data_release(settings);
    obs_source_release(source);
}

// ---- sound ----------------------------------------------------------------------------------------

int ZuVaPreviewWidget::getSpaceChannel() const {
    // Finds the first channel with nothing on it. kChannels, one past the last, means that none is
    // free, which addAudioSource tests for. The lookup adds a reference, so an occupied channel's
    // source must be released before moving on.
    for (int channel = kFirstPcmChannel; channel < kChannels; ++channel) {
        obs_source_t* source = obs_get_output_source(channel);
        if (!source) return channel;
        obs_source_release(source);
    }
    return kChannels;
}

QString ZuVaPreviewWidget::addAudioSource() {
    const int channel = getSpaceChannel();
    if (channel >= kChannels) {
        qWarning() << "no free output channel for a pcm source";
        return QString();
    }
    const QString name = newName(QStringLiteral("pcm_source_"));
    if (obs_source_t* source = createSource("pcm_source", name)) {
        obs_set_output_source(uint32_t(channel), source);
        // The output channel holds its own reference, so the source lives on after this one is
        // given up.
        obs_source_release(source);
    }
    qInfo() << "add audio channels" << channel;
    m_pcmChannels[name] = channel;
    // Starts zeroed, and the null data[0] tells fillPcmRecord that the first block is still to
    // come.
    m_pcmRecords[name] = static_cast<obs_source_audio*>(bzalloc(sizeof(obs_source_audio)));
    return name;
}

void ZuVaPreviewWidget::destroyAudioSource(const QString& name) {
    if (!m_pcmChannels.contains(name)) return;
    const int channel = m_pcmChannels.take(name);
    if (obs_source_t* source = obs_get_source_by_name(name.toUtf8().constData())) {
        obs_source_remove(source);
        obs_source_release(source);
        obs_set_output_source(uint32_t(channel), nullptr);
    }
    if (obs_source_audio* record = m_pcmRecords.take(name)) {
        // The buffer comes from fillPcmRecord; the cast is needed because libobs declares the
        // plane pointers const. A record that never received a block holds null here, which bfree
        // accepts.
        bfree(const_cast<uint8_t*>(record->data[0]));
        bfree(record);
    }
    m_pcmBufferSizes.remove(name);
}

// Advances the clock of one PCM source and, unless marker is set, loads the block into the record.
// With marker only the timestamp matters, since setAudioData hands the samples to m_output
// separately. Returns false when the block is dropped.
bool ZuVaPreviewWidget::fillPcmRecord(const QString& name, obs_source_audio* record, const QByteArray& pcm,
                                      int sampleRate, int channels, bool marker) {
    if (!record->data[0]) {
        record->data[0] = static_cast<uint8_t*>(bzalloc(size_t(pcm.size())));
        // The first block fixes the buffer size for the life of the record: later ones may be
        // shorter, but longer ones are dropped.
        m_pcmBufferSizes[name] = size_t(pcm.size());
        record->timestamp = 0;
        if (marker) record->frames = 1;
    } else {
        if (size_t(pcm.size()) > m_pcmBufferSizes.value(name)) {
            qWarning() << "pcm block of" << pcm.size() << "bytes for" << name << "is longer than its first ("
                       << m_pcmBufferSizes.value(name) << "), dropped";
            return false;
        }
        // Time is counted in blocks, not read from a clock: the first block is stamped 0, the
        // second kBlockNs, the third twice that. A dropped block returns earlier and does not move
        // it.
        record->timestamp += kBlockNs;
    }
    m_pcmTimestamps[name] = record->timestamp;
    if (!marker) {
        record->format = AUDIO_FORMAT_16BIT;
        // A block is taken to hold a hundredth of a second, whatever its byte count: 480 frames at
        // 48000, 441 at 44100.
        record->frames = uint32_t(sampleRate / 100);
        // Works for mono and stereo because libobs numbers those layouts 1 and 2.
        record->speakers = static_cast<speaker_layout>(channels);
        record->samples_per_sec = uint32_t(sampleRate);
        std::memcpy(const_cast<uint8_t*>(record->data[0]), pcm.constData(), size_t(pcm.size()));
    }
    return true;
}

// Picks one destination per block. A recorder takes everything; without one, sound is ignored
// unless recording or streaming. Streaming and recording with window go to m_output, and plain
// recording goes to the libobs source of that name.
void ZuVaPreviewWidget::setAudioData(const QString& name, const QByteArray& pcm, int sampleRate, int channels,
                                     int fromEngine, const obs_source_audio* engineAudio) {
    if (m_recorder) {
        m_recorder->setAudioData(name, pcm, sampleRate, channels, fromEngine, engineAudio);
        return;
    }
    if (!m_recording && !m_streaming) return;
    if (m_streaming || m_recordingWithWindow) {
        if (fromEngine) {
            // Engine sound travels with its own record, so frame count and timestamp are passed as
            // 0 and the PCM clock is left alone.
            if (m_output) m_output->setAudioData(name, pcm, sampleRate, channels, 0, 0, engineAudio);
            return;
        }
        obs_source_audio* record = m_pcmRecords.value(name);
        if (!record || !m_pcmChannels.contains(name)) return;
        // Runs even when m_output is null, so the source's timestamps keep advancing with each
        // accepted block.
        if (!fillPcmRecord(name, record, pcm, sampleRate, channels, true)) return;
        if (m_output)
            m_output->setAudioData(name, pcm, sampleRate, channels, sampleRate / 100, record->timestamp, record);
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

long long ZuVaPreviewWidget::pcmTimestamp(const QString& name) const {
    // Zero is a real timestamp, that of the first block, so -1 stands for a name that has had
    // none.
    return m_pcmTimestamps.contains(name) ? static_cast<long long>(m_pcmTimestamps.value(name)) : -1;
}

void ZuVaPreviewWidget::setTimeAudioData(const QString& name, const QByteArray& pcm, int sampleRate, int channels,
                                         int third, unsigned long long timestamp) {
    if (m_recorder) m_recorder->setTimeAudioData(name, pcm, sampleRate, channels, third, timestamp);
}

// Turns the engine's callback arguments into a setAudioData call. The raw bytes are copied, but
// the planes in audio are only pointed to and the struct lives on this stack, so engineAudio must
// not be kept beyond the call.
void ZuVaPreviewWidget::audioHandler(int sampleRate, int channels, int fromEngine, int, int size, const void* bytes,
                                     const audio_data* record, const char* name, void* user) {
    auto* widget = static_cast<ZuVaPreviewWidget*>(user);
    if (!widget) return;
    const QByteArray copy = bytes && size > 0 ? QByteArray(static_cast<const char*>(bytes), size) : QByteArray();
    struct obs_source_audio audio = {};
    const obs_source_audio* engineAudio = nullptr;
    if (record) {
        struct obs_audio_info info = {};
        // audio_data carries neither layout nor sample rate, so both are taken from the engine's
        // current audio settings.
        obs_get_audio_info(&info);
        for (int plane = 0; plane < MAX_AV_PLANES; ++plane) audio.data[plane] = record->data[plane];
        audio.frames = record->frames;
        audio.timestamp = record->timestamp;
        audio.speakers = info.speakers;
        audio.samples_per_sec = info.samples_per_sec;
        audio.format = AUDIO_FORMAT_FLOAT_PLANAR;
        engineAudio = &audio;
    }
    widget->setAudioData(QString::fromUtf8(name ? name : ""), copy, sampleRate, channels, fromEngine, engineAudio);
}

void ZuVaPreviewWidget::mixHandler(void* param, size_t, struct audio_data* data) {
    auto* widget = static_cast<ZuVaPreviewWidget*>(param);
    if (!widget || !data || !data->data[0]) return;
    // Four bytes are taken per frame from the first plane, so 1024 frames give 4096 bytes. The
    // numbers sent along in the signal are constants, not read from the block.
    const QByteArray bytes(reinterpret_cast<const char*>(data->data[0]), int(data->frames * 4));
    emit widget->audioFrameCallback(44100, 2, 1024, 2, bytes);
}

void ZuVaPreviewWidget::stopGetAudio() {
    if (!m_wholeMixOn) return;
    m_wholeMixOn = false;
    // Mix index, function and parameter together identify the callback to libobs, so they must
    // match those it was registered with.
    obs_remove_raw_audio_callback(0, mixHandler, this);
}

void ZuVaPreviewWidget::resetAudio() {
    ResetAudioDevice("coreaudio_output_capture", "default", "Basic.DesktopDevice1", 1);
    ResetAudioDevice("coreaudio_input_capture", "default", "Basic.AuxDevice1", 3);
}

// Puts a device source on an output channel, leaving the channel untouched when its source already
// uses that device id, so a repeated reset does not interrupt the sound.
void ZuVaPreviewWidget::ResetAudioDevice(const char* kind, const char* deviceId, const char* name, int channel) {
    if (obs_source_t* current = obs_get_output_source(uint32_t(channel))) {
        obs_data_t* settings = obs_source_get_settings(current);
        // Compared before the settings are released, because the returned string belongs to them.
        const bool same = std::strcmp(obs_data_get_string(settings, "device_id"), deviceId) == 0;
        obs_data_release(settings);
        obs_source_release(current);
        if (same) return;
    }
    // Emptied before the new source is made, so the channel stays silent if the device is
    // "disabled" or creation fails.
    obs_set_output_source(uint32_t(channel), nullptr);
    if (std::strcmp(deviceId, "disabled") == 0) return;
    obs_data_t* settings = obs_data_create();
    obs_data_set_string(settings, "device_id", deviceId);
    if (obs_source_t* source = createSource(kind, QString::fromUtf8(name), settings)) {
        obs_set_output_source(uint32_t(channel), source);
        obs_source_release(source);
    }
    obs_data_release(settings);
}
