/*
 * Carries calls made on other threads over to this object's thread. Most post functions pack
 * copies of their arguments into a closure for m_handOver, and the closure emits the signal when
 * it runs. Audio frames go through the m_audioFrames ring instead, and the closure merely empties
 * it. The raw audio handler is the exception: setAudioData runs it directly on the calling thread.
 */
#include "zvobs/zvobssignal.h"

#include <QDebug>
#include <utility>

namespace {

QString textOf(const char* text) { return text ? QString::fromUtf8(text) : QString(); }

}  // namespace

ZvObsSignal* ZvObsSignal::instance() {
    // Never deleted: engine threads may still call in while the process ends.
    static ZvObsSignal* const relay = new ZvObsSignal;
    return relay;
}

ZvObsSignal::ZvObsSignal(QObject* parent) : ZvObsSignal(Limits(), parent) {}

ZvObsSignal::ZvObsSignal(const Limits& limits, QObject* parent)
    : QObject(parent), m_handOver(this), m_audioFrames(limits.audioFrames) {}

void ZvObsSignal::setAudioCallback(AudioCallback callback, void* user) {
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    m_audioCallback = callback;
    m_audioUser = user;
}

void ZvObsSignal::setAudioData(int a, int b, int c, int d, int e, const void* samples, const audio_data* audio,
                               const char* name) {
    AudioCallback callback;
    void* user;
    {
        // The pair is copied under the lock and called after it, so a handler may itself call
        // setAudioCallback without deadlock. A call already under way keeps the old handler and
        // user pointer.
        std::lock_guard<std::mutex> lock(m_callbackMutex);
        callback = m_audioCallback;
        user = m_audioUser;
    }
    if (callback) callback(a, b, c, d, e, samples, audio, name, user);
}

void ZvObsSignal::postPlayCallback(int pos, int duration, const char* input) {
    m_handOver.post([this, pos, duration, name = textOf(input)] { emit signalPlayCallback(pos, duration, name); });
}

void ZvObsSignal::postAudioFrame(int samplerate, int channel, int nbSample, int format, const void* data, int size) {
    if (!data || size <= 0) return;
    PcmBlock frame{QByteArray(static_cast<const char*>(data), size), channel, samplerate, nbSample, format};
    // A delivery is posted just when push returns true; deliverAudioFrames then takes all that
    // waits, so one delivery can cover several frames.
    if (m_audioFrames.push(std::move(frame))) m_handOver.post([this] { deliverAudioFrames(); });
}

void ZvObsSignal::postSliderPos(const char* input, int x, int y, int width, int height) {
    m_handOver.post(
        [this, name = textOf(input), x, y, width, height] { emit sliderPosChanged(name, x, y, width, height); });
}

void ZvObsSignal::postRecorderResult(int type, int code, quint64 output) {
    m_handOver.post([this, type, code, output] {
        emit recorderResult(type, code);
        emit recorderResultOf(output, type, code);
    });
}

void ZvObsSignal::deliverAudioFrames() {
    // The ring counts drops as a running total; with 7 dropped and 5 already logged, the warning
    // says 2.
    const std::uint64_t dropped = m_audioFrames.dropped();
    if (dropped > m_audioDropsLogged) {
        qWarning() << dropped - m_audioDropsLogged << "media audio frames dropped: the GUI thread fell behind";
        m_audioDropsLogged = dropped;
    }
    for (const PcmBlock& frame : m_audioFrames.takeAll())
        emit audioFrameCallback(frame.sampleRate, frame.channels, frame.samples, frame.format, frame.data);
}
