/*
 * Buffers PCM blocks and plays them into a capture engine source from a thread of its own.
 * setAudioData queues blocks and starts the thread once kStartBlocks are waiting; run then takes
 * one at a time, finds the source by name and hands over a copy with a growing time stamp. m_mutex
 * guards the queue with its name and format, while the stop flag and counters are atomic.
 */
#include "zvobs/zvpcmthread.h"

#include <QDebug>
#include <cstring>

#include "capture/zuvashowmodule.h"

ZvPcmThread::ZvPcmThread(QObject* parent) : ZvPcmThread(Timings(), parent) {}

ZvPcmThread::ZvPcmThread(const Timings& timings, QObject* parent) : QThread(parent), m_timings(timings) {}

ZvPcmThread::~ZvPcmThread() {
    // A QThread must not be destroyed while it runs, so the destructor waits for the loop to end.
    stopThread();
    wait();
}

void ZvPcmThread::setAudioData(const QString& name, const QByteArray& pcm, int sampleRate, int channels) {
    bool start = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_name = name;
        m_sampleRate = sampleRate;
        m_channels = channels;
        m_queue.append(pcm);
        start = m_queue.size() >= kStartBlocks;
    }
    if (start && !isRunning() && !m_stop) this->start(QThread::InheritPriority);
}

// Nothing resets the flag, so a stopped object does not start again.
void ZvPcmThread::stopThread() { m_stop = true; }

int ZvPcmThread::queued() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_queue.size();
}

void ZvPcmThread::run() {
    unsigned long long timestamp = 0;
    while (!m_stop) {
        QByteArray block;
        QString name;
        int rate = 0, channels = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_queue.isEmpty()) {
                // Name and format are those of the latest setAudioData call, which may be newer
                // than this block.
                block = m_queue.takeFirst();
                name = m_name;
                rate = m_sampleRate;
                channels = m_channels;
            }
        }
        // An empty queue is polled again after one block's pause.
        if (block.isEmpty()) {
            msleep(m_timings.blockMs);
            continue;
        }
        obs_source_t* source = obs_get_source_by_name(name.toUtf8().constData());
        if (source) {
            if (!m_started) {
                // The first block fixes the buffer size for all later ones.
                m_buffer.assign(block.size(), 0);
                timestamp = 0;
                m_started = true;
            } else {
                // 10 ms in nanoseconds; the third block gets 20000000. A block dropped below for
                // its length still uses up its slot.
                timestamp += 10000000ULL;
            }
            if (static_cast<size_t>(block.size()) > m_buffer.size()) {
                // The buffer has the size of the source's first block.
                qWarning() << "pcm block of" << block.size() << "bytes for" << name << "is longer than the first ("
                           << m_buffer.size() << "), dropped";
                ++m_droppedLong;
            } else {
                std::memcpy(m_buffer.data(), block.constData(), block.size());
                struct obs_source_audio audio = {};
                audio.data[0] = m_buffer.data();
                // Samples per channel in 10 ms: 480 at 48000 Hz.
                audio.frames = rate / 100;
                audio.speakers = channels > 1 ? SPEAKERS_STEREO : SPEAKERS_MONO;
                audio.format = AUDIO_FORMAT_16BIT;
                audio.samples_per_sec = rate;
                audio.timestamp = timestamp;
                obs_source_output_audio(source, &audio);
                m_lastTimestamp = timestamp;
                ++m_handed;
            }
            msleep(m_timings.blockMs);
            // Gives back the reference that obs_get_source_by_name took.
            obs_source_release(source);
        }
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.clear();
}
