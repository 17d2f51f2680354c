#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QThread>
#include <atomic>
#include <mutex>
#include <vector>

// Feeds queued 10 ms blocks of 16-bit PCM to the named PCM source of the capture engine at a steady
// pace (one block every 10 ms). Playback begins once five blocks (50 ms) are buffered. The queue is
// guarded by a standard mutex, which the thread sanitizer sees (Qt's own locks it cannot).
class ZvPcmThread : public QThread {
public:
    struct Timings {
        int blockMs = 10;  // one block's length, and the pause after each
    };
    static constexpr int kStartBlocks = 5;

    explicit ZvPcmThread(QObject* parent = nullptr);
    ZvPcmThread(const Timings& timings, QObject* parent);
    ~ZvPcmThread() override;

    // Queues one block for source `name` (the latest name, rate and channels win).
    void setAudioData(const QString& name, const QByteArray& pcm, int sampleRate, int channels);
    // Ends the loop after the block in hand.
    void stopThread();
    void setShared(const QString& name) { m_sharedName = name; }

    int queued() const;
    // Blocks handed to the source, and blocks dropped for being longer than the first one.
    int handed() const { return m_handed; }
    int droppedLong() const { return m_droppedLong; }
    // The time stamp of the last block handed over, in nanoseconds.
    unsigned long long lastTimestamp() const { return m_lastTimestamp; }

protected:
    void run() override;

private:
    const Timings m_timings;
    mutable std::mutex m_mutex;
    QString m_name;
    int m_sampleRate = 0;
    int m_channels = 0;
    QList<QByteArray> m_queue;
    std::atomic<bool> m_stop{false};
    QString m_sharedName;
    std::vector<uint8_t> m_buffer;
    bool m_started = false;
    std::atomic<unsigned long long> m_lastTimestamp{0};
    std::atomic<int> m_handed{0};
    std::atomic<int> m_droppedLong{0};
};

static_assert(ZvPcmThread::Timings{}.blockMs == 10, "10 ms per block");
