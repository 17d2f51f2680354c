#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <mutex>

// The client's writer of the shared-memory audio channel: packets pushed on the caller's thread are
// queued and written, one at a time, by a thread of its own into the segment named by the key, each
// once the reader has taken the one before. A reader that stops reading costs queued packets, never
// a blocked caller: more than ten waiting are dropped at the next push.
class ZvShareWirteThread : public QThread {
    Q_OBJECT
public:
    static constexpr int kMaxQueued = 10;

    explicit ZvShareWirteThread(QObject* parent = nullptr);
    // Stops the thread first (see stopShare()).
    ~ZvShareWirteThread() override;

    // Starts writing into the segment of `key` (stopping a thread that writes for another key first).
    void startShare(const QString& key);
    // Ends the thread: it is woken wherever it waits, leaves its segment and forgets what is queued.
    // Returns once it has ended, which takes milliseconds.
    void stopShare();
    // Queues one packet; ignored while not sharing. A packet longer than the segment can hold is
    // dropped with a log line.
    void pushData(const QByteArray& packet);

    bool isSharing() const { return m_running.load(); }
    // The thread has made its segment and writes what is pushed.
    bool isWriting() const { return m_writing.load(); }
    QString key() const { return m_key; }
    int queuedCount() const;

protected:
    void run() override;

private:
    void writeEntry(class ZvShareSegment& segment, const QByteArray& packet);
    void releaseSourceLock();
    void joined();

    // Standard locks, which the thread sanitizer sees (Qt's own are not instrumented).
    mutable std::mutex m_queueLock;
    std::condition_variable m_queueChanged;
    QList<QByteArray> m_queue;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_writing{false};
    QString m_key;
    // Held while the thread makes or discards its semaphores, so a stop releases "zvlockSrc" only
    // while the thread's own semaphore exists (a release before would create a second one).
    std::mutex m_lockLifetime;
    bool m_locksMade = false;
};
