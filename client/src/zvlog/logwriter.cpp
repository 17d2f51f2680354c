#include "zvlog/logwriter.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "common/privatedir.h"

LogWriter::LogWriter() : m_thread([this] { run(); }) {}

LogWriter::~LogWriter() {
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_stopping = true;
    }
    m_queued.notify_one();
    m_thread.join();
}

void LogWriter::append(QFile* file, QByteArray bytes, bool echo) {
    std::lock_guard<std::mutex> lock(m_queueMutex);
    // The writer sleeps only on an empty queue; waking it for every line would cost a system call each.
    const bool wake = m_queue.empty();
    m_queue.push_back(Entry{file, std::move(bytes), echo});
    ++m_queuedCount;
    // Under the lock: a thread of Qt's that logs while the process exits has then let go of the
    // condition before the log's destructor can take the lock and destroy it.
    if (wake) m_queued.notify_one();
}

void LogWriter::flush() {
    std::unique_lock<std::mutex> lock(m_queueMutex);
    const std::uint64_t target = m_queuedCount;
    ++m_flushWaiters;
    m_queued.notify_one();
    m_written.wait(lock, [&] { return m_writtenCount >= target || m_finished; });
    --m_flushWaiters;
}

void LogWriter::writeNow(QFile* file, const QByteArray& bytes, bool echo) {
    flush();
    writeBatch(std::deque<Entry>{Entry{file, bytes, echo}});
}

void LogWriter::run() {
    pthread_setname_np(pthread_self(), "zvlog-writer");
    std::unique_lock<std::mutex> lock(m_queueMutex);
    for (;;) {
        m_queued.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_queue.empty()) break;
        m_queued.wait_for(lock, std::chrono::milliseconds(kGatherMs),
                          [this] { return m_stopping || m_flushWaiters > 0; });
        std::deque<Entry> batch;
        batch.swap(m_queue);
        lock.unlock();
        writeBatch(batch);
        lock.lock();
        m_writtenCount += batch.size();
        m_written.notify_all();
    }
    m_finished = true;
    m_written.notify_all();
}

void LogWriter::writeBatch(const std::deque<Entry>& batch) {
    std::string echoed;
    std::vector<QFile*> touched;
    std::lock_guard<std::mutex> lock(m_fileMutex);
    for (const Entry& entry : batch) {
        if (entry.echo) echoed.append(entry.bytes.constData(), static_cast<size_t>(entry.bytes.size()));
        if (entry.file == nullptr) continue;
        if (!entry.file->isOpen() && (entry.file->fileName().isEmpty() || !openOwnerOnly(*entry.file, false))) continue;
        entry.file->write(entry.bytes);
        if (std::find(touched.begin(), touched.end(), entry.file) == touched.end()) touched.push_back(entry.file);
    }
    for (QFile* file : touched) file->flush();
    if (!echoed.empty()) {
        std::fwrite(echoed.data(), 1, echoed.size(), stderr);
        std::fflush(stderr);
    }
}

bool LogWriter::openOwnerOnly(QFile& file, bool truncate) {
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : O_APPEND);
    const int fd = ::open(QFile::encodeName(file.fileName()).constData(), flags, 0600);
    if (fd < 0) return false;
    // A file an older client created for everyone is narrowed too.
    ::fchmod(fd, 0600);
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | (truncate ? QIODevice::Truncate : QIODevice::Append);
    if (file.open(fd, mode, QFileDevice::AutoCloseHandle)) return true;
    ::close(fd);
    return false;
}

bool LogWriter::makeLogFolder(const QString& path) {
    // An installed client's shared folder is not the user's own: it keeps its rights.
    return makePrivateDir(path) || QDir().mkpath(path);
}
