#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "wapper/latestframemailbox.h"
#include "wapper/threadhandover.h"
#include "zvobs/zuvapreviewtypes.h"

class ZuVaOutputOwner;
class ZuVaSceneModel;
struct audio_data;
struct obs_source_audio;
struct video_data;

// The I420 array of a tap: Y (height rows of `width` bytes), then U and V (height / 2 rows of
// width / 2 bytes each), whatever line sizes the engine used.
QByteArray packI420(const video_data& frame, int width, int height);

// The preview widget's frame and sound taps: the composed frames it hands out (I420 data and
// pictures, whole and thumbnail) and the sound it takes in (PCM sources on free output channels,
// or the recording output and the recorder facade while they record or stream).
//
// Tap callbacks run on the engine's video thread: frames wait in one latest-frame mailbox per kind
// (a newer frame replaces one not yet taken) and reach this object's thread as signals. The I420
// callback set with setYuvCallback() is called directly on the video thread.
class ZuVaTapHub : public QObject {
    Q_OBJECT
public:
    using YuvCallback = void (*)(void* user, const QByteArray& data, int width, int height);

    ZuVaTapHub(ZuVaSceneModel& scenes, ZuVaOutputOwner& output, QObject* parent = nullptr);
    // Frees the PCM sources' blocks; the taps must have been stopped.
    ~ZuVaTapHub() override;

    // Frame taps, in the given output size.
    void startRaw(const QSize& size);
    void stopRaw();
    bool rawOn() const { return m_rawTapOn; }
    void startImage(const QSize& size);
    void stopImage();
    bool imageOff() const { return m_videoImageOff; }
    void startThumb(const ZvThumbVideoInfo& info);
    void stopThumb();
    bool thumbOff() const { return m_thumbOff; }
    // `data`: I420 data, else pictures.
    void startWhole(const QSize& size, bool data);
    void stopWhole();
    bool wholeOff() const { return m_wholeOff; }
    void stopAll();
    void setYuvCallback(YuvCallback fn, void* user);
    void removeYuvCallback();
    // A frame from outside, handed on as a tapped one while the raw or whole tap runs.
    void injectVideo(const QByteArray& data, const QSize& size);

    std::uint64_t droppedVideoFrames() const { return m_videoMailbox.dropped(); }
    std::uint64_t droppedImages() const { return m_imageDrops; }
    std::uint64_t thumbFramesSeen() const { return m_thumbFramesSeen; }

    // Sound in.
    int spaceChannel() const;
    QString addAudioSource();
    void destroyAudioSource(const QString& name);
    void setAudioData(const QString& name, const QByteArray& pcm, int sampleRate, int channels, int fromEngine,
                      const obs_source_audio* engineAudio);
    long long pcmTimestamp(const QString& name) const;
    void stopMix();
    void resetAudioDevice(const char* kind, const char* deviceId, const char* name, int channel);
    // The relay's sound callback; `user` is the hub.
    static void audioHandler(int sampleRate, int channels, int fromEngine, int, int size, const void* bytes,
                             const audio_data* record, const char* name, void* user);

signals:
    void videoDataChanged(QByteArray data, int width, int height);
    void videoImageChanged(QImage image);
    void thumbVideoDataChanged(QByteArray data, int width, int height);
    void thumbVideoImageChanged(QImage image);
    void wholeVideoImageChanged(QImage image);
    void audioFrameCallback(int samplerate, int channel, int nb_sample, int format, QByteArray frame);

private:
    static void onRawFrame(void* param, video_data* frame);
    static void onWholeFrame(void* param, video_data* frame);
    static void onWholeImage(void* param, video_data* frame);
    static void onImageFrame(void* param, video_data* frame);
    static void onThumbFrame(void* param, video_data* frame);
    static void mixHandler(void* param, size_t mix, struct audio_data* data);
    void deliverI420(const video_data& frame);
    void postImage(const QImage& image, int kind);
    void takeVideoFrame();
    void noteTapSize(const QSize& size);
    bool fillPcmRecord(const QString& name, obs_source_audio* record, const QByteArray& pcm, int sampleRate,
                       int channels, bool marker);

    ZuVaSceneModel& m_scenes;
    ZuVaOutputOwner& m_output;

    // Sizes the engine's video thread reads: set when a tap starts.
    std::atomic<int> m_tapWidth{0}, m_tapHeight{0};
    std::atomic<int> m_thumbTapMode{0}, m_thumbTapWidth{0}, m_thumbTapHeight{0};
    std::atomic<bool> m_rawTapOn{false};
    std::atomic<bool> m_videoImageOff{true};
    std::atomic<bool> m_thumbOff{true};
    std::atomic<bool> m_wholeOff{true};
    bool m_wholeData = false;
    bool m_wholeMixOn = false;
    std::atomic<YuvCallback> m_yuvCallback{nullptr};
    std::atomic<void*> m_yuvUser{nullptr};
    ThreadHandOver m_handOver;
    LatestFrameMailbox m_videoMailbox;
    LatestFrameMailbox m_thumbMailbox;
    std::mutex m_imageMutex;
    QImage m_images[3];
    bool m_imageFull[3] = {false, false, false};
    std::atomic<std::uint64_t> m_imageDrops{0};
    std::atomic<std::uint64_t> m_thumbFramesSeen{0};

    QHash<QString, obs_source_audio*> m_pcmRecords;
    QHash<QString, int> m_pcmChannels;
    QHash<QString, unsigned long long> m_pcmTimestamps;
    QHash<QString, size_t> m_pcmBufferSizes;
};
