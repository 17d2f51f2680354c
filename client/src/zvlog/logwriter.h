#pragma once

#include <QByteArray>
#include <QString>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

class QFile;

// Appends text to log files on a thread of its own, in the order it was queued and in batches, so a
// thread that logs never waits for the disk. Each batch is flushed to the files before the next one,
// so a reader (the log reporter) finds whole lines. The owner names the files and closes them under
// fileMutex(); a named file is created (readable by its owner only) with its first text, so a run
// leaves no empty files, and text for a file without a name is skipped.
class LogWriter {
public:
    LogWriter();
    // Writes what is still queued, then stops and joins the thread.
    ~LogWriter();

    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    // Queues `bytes` for `file`; with `echo` they also go to standard error.
    void append(QFile* file, QByteArray bytes, bool echo);
    // Returns once everything queued before the call has been written.
    void flush();
    // Writes everything queued and then `bytes` before returning: for the last line before an abort.
    void writeNow(QFile* file, const QByteArray& bytes, bool echo);

    std::mutex& fileMutex() { return m_fileMutex; }

    // Opens `file` (its name set) for writing, appending or truncating, creating it with mode 0600:
    // log lines carry addresses, names and what servers answered. Opened by descriptor, the file
    // forgets its name.
    static bool openOwnerOnly(QFile& file, bool truncate);
    // Creates the missing folders of `path` and makes the last one private to the user (0700) when it
    // is the user's own.
    static bool makeLogFolder(const QString& path);

    // After the first line of a batch arrives the writer gathers more for this long (unless someone
    // waits in flush()), so a burst costs one wake-up and one disk write per interval, not per line.
    static constexpr int kGatherMs = 2;

private:
    struct Entry {
        QFile* file;
        QByteArray bytes;
        bool echo;
    };

    void run();
    // Writes one batch; holds the file lock, not the queue lock.
    void writeBatch(const std::deque<Entry>& batch);

    std::mutex m_queueMutex;
    std::condition_variable m_queued;
    std::condition_variable m_written;
    std::deque<Entry> m_queue;
    std::uint64_t m_queuedCount = 0;
    std::uint64_t m_writtenCount = 0;
    bool m_stopping = false;
    bool m_finished = false;
    int m_flushWaiters = 0;
    std::mutex m_fileMutex;
    std::thread m_thread;
};
