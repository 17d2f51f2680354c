#pragma once

#include <QByteArray>
#include <QString>
#include <QThread>
#include <atomic>
#include <mutex>

// The reader of the shared-memory audio channel, the recorder program's side: it takes each entry the
// writer puts into the segment of the key and hands on its packet. Its stop wakes it through the
// semaphore it waits on, so it always ends by itself.
class ZvShareReadThread : public QThread {
    Q_OBJECT
public:
    explicit ZvShareReadThread(QObject* parent = nullptr);
    // Stops the thread first (see stopShare()).
    ~ZvShareReadThread() override;

    // Starts reading the segment of `key`; a reader that runs already is stopped first.
    void startShare(const QString& key);
    // Ends the thread and returns once it has ended, which takes milliseconds.
    void stopShare();

    bool isSharing() const { return m_running.load(); }

signals:
    // One packet (emitted on the reader's thread).
    void readReady(QByteArray data);
    // The segment could not be opened, or the reader was stopped while reading.
    void failed();

protected:
    void run() override;

private:
    void joined();

    std::atomic<bool> m_running{false};
    QString m_key;
    // Held while the thread holds the semaphores, so a stop's wake-up finds the thread's semaphore.
    std::mutex m_lockLifetime;
    bool m_attached = false;
};
