/*
 * Forwards recording and streaming jobs to the recorder control and feeds it audio while at least
 * one job is confirmed. A start sets the job's requested flag, the control's success signal sets
 * the active one, and a failure or a stop clears both. The client's own PCM gets running stamps
 * and a silence watch per source, while engine audio passes with the stamp it carries. Both jobs
 * share this audio state, so endAudio() resets it only when neither is active any more.
 */
#include "zvobs/zvobsrecorder.h"

#include <QCoreApplication>
#include <QDebug>
#include <QTimer>
#include <atomic>
#include <chrono>

#include "capture/zuvashowmodule.h"
#include "common/moption.h"

namespace {

const char kLocalSource[] = "localeAudio";
const char kRemoteSource[] = "remoteAudio";

// Steady clock, so a change of the system time can neither fake nor hide a silence.
quint64 nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The length of a block of 16-bit interleaved PCM in ns; 0 when it cannot be told.
quint64 blockDurationNs(const QByteArray& pcm, int sampleRate, int channels) {
    if (sampleRate <= 0 || channels <= 0) return 0;
    // A frame is 2 bytes per channel: 1764 bytes of stereo are 441 frames, at 44100 Hz 10,000,000
    // ns. A block shorter than one frame gives 0 as well.
    const quint64 frames = quint64(pcm.size()) / (2 * quint64(channels));
    return frames * 1000000000ULL / quint64(sampleRate);
}

// Each facade has channels of its own: two in one client (the recording bar's and a student's
// automatic recording) would otherwise take each other's reply channel.
QString channelFolderOf(const ZvObsRecorderSetup& setup) {
    // Atomic, so facades made on different threads still get different numbers; the process id
    // keeps two running clients apart. Folder "/a" in process 42 gives "/a#42.1" for the first
    // facade and "/a#42.2" for the second.
    static std::atomic<int> count{0};
    const QString folder = setup.channelFolder.isEmpty() ? getAppDataPathV2() : setup.channelFolder;
    return QStringLiteral("%1#%2.%3").arg(folder).arg(QCoreApplication::applicationPid()).arg(++count);
}

}  // namespace

ZvObsRecorder::ZvObsRecorder(QObject* parent, const Setup& setup)
    : QObject(parent),
      m_timings(setup.timings),
      m_control(new ZuvaOutput(true, setup.output, channelFolderOf(setup))),
      m_spareTimer(new QTimer(this)) {
    if (!setup.programPath.isEmpty()) m_control->setProgramPath(setup.programPath);
    m_control->setProgramEnvironment(setup.environment);

    // Failures clear their kind at once; the facade's own signal follows from the event loop.
    connect(m_control, &ZuvaOutput::recordeFailed, this, [this] { onControlFailed(false); });
    connect(m_control, &ZuvaOutput::streamFailed, this, [this] { onControlFailed(true); });
    connect(m_control, &ZuvaOutput::recordeSuccess, this, &ZvObsRecorder::onRecordeSuccess);
    connect(m_control, &ZuvaOutput::streamSuccess, this, &ZvObsRecorder::onStreamSuccess);
    // Queued, so listeners hear of an outcome after the direct handlers above have set the flags,
    // and never from inside startRecord() or startWholeStream().
    connect(m_control, &ZuvaOutput::recordeFailed, this, &ZvObsRecorder::recordeFailed, Qt::QueuedConnection);
    connect(m_control, &ZuvaOutput::streamFailed, this, &ZvObsRecorder::streamFailed, Qt::QueuedConnection);
    connect(m_control, &ZuvaOutput::recordeSuccess, this, &ZvObsRecorder::recordeSuccess, Qt::QueuedConnection);
    connect(m_control, &ZuvaOutput::streamSuccess, this, &ZvObsRecorder::streamSuccess, Qt::QueuedConnection);
    connect(m_control, &ZuvaOutput::recordeFinished, this, &ZvObsRecorder::recordeFinished);
    connect(m_control, &ZuvaOutput::streamFinished, this, &ZvObsRecorder::streamFinished);
    connect(m_control, &ZuvaOutput::streamInfo, this, &ZvObsRecorder::streamInfo);
    connect(m_control, &ZuvaOutput::rtmpStatus, this, &ZvObsRecorder::rtmpStatus);
    connect(m_control, &ZuvaOutput::recoedFinshed, this, &ZvObsRecorder::recordUpload);

    m_spareTimer->setSingleShot(true);
    m_spareTimer->setInterval(m_timings.spareMs);
    connect(m_spareTimer, &QTimer::timeout, this, [this] { timerOut(m_spareTimer->property("name").toString()); });
    for (Silence* silence : {&m_localSilence, &m_remoteSilence}) {
        silence->timer = new QTimer(this);
        silence->timer->setInterval(m_timings.silenceTickMs);
        // The tick captures the name by value, because the loop variables are gone when it fires,
        // and finds its state again through silenceOf().
        const QString source = silence == &m_localSilence ? kLocalSource : kRemoteSource;
        connect(silence->timer, &QTimer::timeout, this, [this, source] { onSilenceTick(source); });
    }
}

ZvObsRecorder::~ZvObsRecorder() {
    // The control's own destruction stops what runs and lets the recorder finish its file.
    m_control->disconnect(this);
    // Deleted only after the disconnect above, so nothing the control emits while it stops its
    // jobs calls back into a facade that is being destroyed.
    delete m_control;
}

bool ZvObsRecorder::startRecord(const QString& path, void* window, const QString& title, const QSize& size, int level,
                                bool flag, int extra) {
    qInfo() << "path:" << path;
    // Asked before the control answers: a start it refuses at once reports its failure here.
    m_recordRequested = true;
    // A new start counts as unconfirmed until onRecordeSuccess(); until then blocks are dropped
    // unless a stream is active.
    m_recordActive = false;
    const bool started = m_control->StartRecording(path, level, window, title, size, flag, extra);
    qInfo() << (started ? "true" : "false");
    return started;
}

void ZvObsRecorder::startWholeStream(int level, void* window, const QString& title, const QString& addr,
                                     const QString& key, bool auth, const QString& user, const QString& passwd,
                                     bool desktop, int desktopIndex) {
    m_streamRequested = true;
    m_streamActive = false;
    m_control->startWholeStream(level, window, title, addr, key, auth, user, passwd, desktop, desktopIndex);
}

void ZvObsRecorder::onRecordeSuccess() { m_recordActive = true; }

void ZvObsRecorder::onStreamSuccess(bool isUdp) {
    qInfo() << "isUdp" << (isUdp ? "true" : "false");
    m_streamActive = true;
}

// Clears the failed kind only. If a recording fails while a stream is active, the stream's stamps
// and silence watches carry on untouched.
void ZvObsRecorder::onControlFailed(bool stream) {
    if (stream) {
        m_streamRequested = m_streamActive = false;
    } else {
        m_recordRequested = m_recordActive = false;
    }
    // The last job gone: the next one's stamps start at 0 again.
    if (!m_recordActive && !m_streamActive) endAudio();
}

// Acts on a confirmed recording only, so a second call does nothing. The flags are cleared before
// the control is told, so whatever it emits during the call finds the recording already ended
// here.
void ZvObsRecorder::stopRecorde() {
    if (!m_recordActive) return;
    m_recordRequested = m_recordActive = false;
    if (!m_streamActive) endAudio();
    m_control->StopRecording();
}

void ZvObsRecorder::stopWholeStream() {
    if (!m_streamActive) return;
    m_streamRequested = m_streamActive = false;
    if (!m_recordActive) endAudio();
    m_control->stopWholeStream();
}

// An arrival of 0 means the source is not being watched; the next block then counts as a first one
// and starts the timer again.
void ZvObsRecorder::endAudio() {
    m_localSilence.arrival = 0;
    m_remoteSilence.arrival = 0;
    m_localSilence.timer->stop();
    m_remoteSilence.timer->stop();
    m_spareTimer->stop();
    m_stamps.clear();
}

// Any name but the local one maps to the remote watch, whereas the stamps are kept for each name
// separately.
ZvObsRecorder::Silence& ZvObsRecorder::silenceOf(const QString& name) {
    return name == QLatin1String(kLocalSource) ? m_localSilence : m_remoteSilence;
}

void ZvObsRecorder::setAudioData(const QString& name, const QByteArray& pcm, int sampleRate, int channels,
                                 int fromEngine, const void* engineAudio) {
    if (!m_recordActive && !m_streamActive) return;
    // Engine blocks bring their own timestamp, so they neither advance m_stamps nor arm the
    // silence watch.
    if (fromEngine) {
        const auto* audio = static_cast<const obs_source_audio*>(engineAudio);
        m_control->setAudioData(name, pcm, sampleRate, channels, sampleRate / 100, audio ? audio->timestamp : 0, audio);
        return;
    }
    const quint64 duration = blockDurationNs(pcm, sampleRate, channels);
    // Blocks whose length cannot be told are dropped: they could not move the stamp on, and the
    // next block would get the same one.
    if (duration == 0) return;
    Silence& silence = silenceOf(name);
    // A QTimer may only be started from the thread it lives in, so the start is queued to that
    // thread, whichever one delivers the block. Only the first block after a silence needs it.
    if (silence.arrival == 0)
        QMetaObject::invokeMethod(silence.timer, qOverload<>(&QTimer::start), Qt::QueuedConnection);
    silence.arrival = nowNs();
    // Each block follows the one before it by that one's length, whenever it arrives.
    auto found = m_stamps.find(name);
    // Three blocks of 10 ms get the stamps 0, 10,000,000 and 20,000,000. A pause adds nothing: the
    // block after it continues where the last one ended, until endAudio() clears the table.
    const quint64 stamp = found == m_stamps.end() ? 0 : found.value();
    m_stamps.insert(name, stamp + duration);
    m_control->setAudioData(name, pcm, sampleRate, channels, sampleRate / 100, stamp, nullptr);
}

// Leaves m_stamps and the silence watch alone, so blocks sent this way do not shift the stamps
// given by setAudioData().
void ZvObsRecorder::setTimeAudioData(const QString& name, const QByteArray& pcm, int a, int b, int c, quint64 stamp) {
    if (m_recordActive || m_streamActive) m_control->setAudioData(name, pcm, a, b, c, stamp, nullptr);
}

void ZvObsRecorder::onSilenceTick(const QString& source) {
    Silence& silence = silenceOf(source);
    // A start queued by setAudioData() can run after endAudio() has already stopped the timer;
    // this tick then stops it again.
    if (silence.arrival == 0) {
        // Its bookkeeping ended meanwhile.
        silence.timer->stop();
        return;
    }
    // With the default periods, a tick 150 ms after the last block returns here, and the next one
    // at 250 ms goes on to send the marker. Exactly 200 ms is not yet a silence.
    if (nowNs() - silence.arrival <= quint64(m_timings.silenceMs) * 1000000ULL) return;
    // Clearing the arrival and stopping the timer limits each silence to one marker; the next
    // block arms the watch anew.
    silence.arrival = 0;
    silence.timer->stop();
    qInfo() << source + " timeout";
    sendEndMarker(source);
}

// The marker is a block without PCM, with rate and stamp 0. It goes straight to the control, since
// setAudioData() above drops blocks of zero length.
void ZvObsRecorder::sendEndMarker(const QString& source) {
    m_control->setAudioData(source, QByteArray(), 0, 2, 0, 0, nullptr);
}

void ZvObsRecorder::timerOut(QString name) {
    qInfo() << "audio timeout:" << name;
    sendEndMarker(name);
}

// Every call returns the same fixed name, so callers that use it share one series of stamps and
// one silence watch.
QString ZvObsRecorder::addAudioSource() {
    if (!m_audio) m_audio = std::make_unique<obs_source_audio>();
    return QString::fromLatin1(kRemoteSource);
}

// From here down, settings go to the control whether or not a job is active, unlike audio, which
// needs a confirmed one.
void ZvObsRecorder::setRecordeHard(bool hard) { m_control->setRecordeHard(hard); }
void ZvObsRecorder::setMacId(const QString& id) { m_control->setMacId(id); }
void ZvObsRecorder::setMicUuid(const QString& id) { m_control->setMicUuid(id); }
void ZvObsRecorder::changeMic(const QString& id) { m_control->changeMic(id); }
void ZvObsRecorder::changeSound(const QString& id) { m_control->changeSound(id); }

void ZvObsRecorder::setOffset(int left, int right, int top, int bottom, bool relative) {
    m_control->setOffset(left, right, top, bottom, relative);
}

void ZvObsRecorder::updateOffset(int left, int right, int top, int bottom, bool relative) {
    m_control->updateOffset(left, right, top, bottom, relative);
}

void ZvObsRecorder::updateDesktopOffset(int left, int right, int top, int bottom, bool relative) {
    m_control->updateDesktopOffset(left, right, top, bottom, relative);
}

void ZvObsRecorder::updateRtmpService(int bitrate, const QString& server, const QString& key, bool useAuth,
                                      const QString& username, const QString& password) {
    m_control->updateRtmpService(bitrate, server, key, useAuth, username, password);
}

void ZvObsRecorder::changeWidget(void* window) { m_control->changeWidget(window); }
void ZvObsRecorder::changeDesktop(int desktop, bool isOffset) { m_control->changeDesktop(desktop, isOffset); }
void ZvObsRecorder::changeGame(const QString& title) { m_control->changeGame(title); }
