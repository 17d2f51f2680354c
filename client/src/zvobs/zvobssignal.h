#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <cstdint>
#include <mutex>

#include "wapper/latestframemailbox.h"
#include "wapper/threadhandover.h"

// The capture engine's record of one block of mixed audio; only passed through here.
struct audio_data;

// Relays the capture engine's callbacks, which arrive on the engine's own threads, to the thread this
// object lives on (the GUI thread) as Qt signals. The post* calls may come from any thread: they copy
// what they are given (texts included, so the engine may reuse its buffers at once) and the signals
// follow on this object's thread in the order of the calls. Decoded audio frames wait in a bounded
// ring: when the GUI thread falls behind, the oldest are dropped and counted rather than queued.
class ZvObsSignal : public QObject {
    Q_OBJECT
public:
    struct Limits {
        // About a second of decoded audio (frames of 1024 samples at 44.1 or 48 kHz).
        int audioFrames = 50;
    };

    // The raw audio handler: five ints, the samples, the engine's audio record, a source name, and
    // the user pointer given with it.
    using AudioCallback = void (*)(int, int, int, int, int, const void*, const audio_data*, const char*, void*);

    // The process's relay, made on first use (on the GUI thread) and kept until the process ends.
    static ZvObsSignal* instance();

    explicit ZvObsSignal(QObject* parent = nullptr);
    explicit ZvObsSignal(const Limits& limits, QObject* parent = nullptr);

    void setAudioCallback(AudioCallback callback, void* user);
    // Calls the stored audio handler with these arguments and its user pointer; nothing without one.
    void setAudioData(int a, int b, int c, int d, int e, const void* samples, const audio_data* audio,
                      const char* name);

    // Any thread: play progress in seconds of the media source `input`.
    void postPlayCallback(int pos, int duration, const char* input);
    // Any thread: one decoded audio frame of a media source, `size` bytes of samples.
    void postAudioFrame(int samplerate, int channel, int nbSample, int format, const void* data, int size);
    // Any thread: the box of the selected media item `input` on the preview.
    void postSliderPos(const char* input, int x, int y, int width, int height);
    // Any thread: a result of the recording output; `output` tells whose output it was (0: unknown).
    void postRecorderResult(int type, int code, quint64 output = 0);

    // Audio frames dropped because the GUI thread fell behind.
    std::uint64_t droppedAudioFrames() const { return m_audioFrames.dropped(); }

signals:
    void signalPlayCallback(int pos, int duration, QString input);
    void audioFrameCallback(int samplerate, int channel, int nb_sample, int format, QByteArray frame);
    void sliderPosChanged(QString input, int x, int y, int width, int height);
    void recorderResult(int type, int code);
    // The same result with its output's identity, for receivers that own one output among several.
    void recorderResultOf(quint64 output, int type, int code);
    // Declared for their receivers; nothing emits them.
    void openCameraFailed();
    void Signal_RtmpStreamResult(int type, int code);

private:
    void deliverAudioFrames();

    ThreadHandOver m_handOver;
    PcmRing m_audioFrames;
    std::uint64_t m_audioDropsLogged = 0;

    std::mutex m_callbackMutex;
    AudioCallback m_audioCallback = nullptr;
    void* m_audioUser = nullptr;
};
