#include "recorderlink/zvsharewirtethread.h"

#include <QDebug>
#include <QtEndian>
#include <cstring>
#include <memory>

#include "recorderlink/zvsharechannel.h"
#include "recorderlink/zvsharesegment.h"
#include "recorderlink/zvsharesemaphore.h"

using namespace ZvShareChannel;

ZvShareWirteThread::ZvShareWirteThread(QObject* parent) : QThread(parent) {}

ZvShareWirteThread::~ZvShareWirteThread() {
    stopShare();
    // A stop that timed out leaves a thread that has been woken: it ends shortly.
    wait();
    joined();
}

void ZvShareWirteThread::joined() {
    // The thread's last steps are under these locks: taking them orders its writes before ours for the
    // thread sanitizer, which does not see QThread::wait().
    std::lock_guard<std::mutex> lifetime(m_lockLifetime);
    std::lock_guard<std::mutex> queue(m_queueLock);
}

void ZvShareWirteThread::startShare(const QString& key) {
    if (isRunning() && key == m_key) {
        m_running = true;
        return;
    }
    if (isRunning()) stopShare();
    // A thread that outlived its stop's wait ends by itself; starting again would reuse it.
    if (!wait(kStopJoinMs)) {
        qWarning() << "share writer still running, not started with" << key;
        return;
    }
    joined();
    m_key = key;
    m_running = true;
    start();
}

void ZvShareWirteThread::stopShare() {
    if (!isRunning()) {
        m_running = false;
        return;
    }
    {
        std::lock_guard<std::mutex> locker(m_queueLock);
        m_running = false;
    }
    m_queueChanged.notify_all();
    releaseSourceLock();
    if (!wait(kStopJoinMs)) qWarning() << "share writer did not end within" << kStopJoinMs << "ms";
}

void ZvShareWirteThread::releaseSourceLock() {
    std::lock_guard<std::mutex> locker(m_lockLifetime);
    if (!m_locksMade) return;
    // A handle of our own on the thread's semaphore: Qt's semaphore object is not shared across threads.
    ZvShareSemaphore source(sourceLockName(m_key), 0, ZvShareSemaphore::Open);
    source.release();
}

void ZvShareWirteThread::pushData(const QByteArray& packet) {
    if (!m_running) return;
    if (packet.size() > kMaxPacketSize) {
        qWarning() << "share packet dropped:" << packet.size() << "bytes do not fit the segment";
        return;
    }
    {
        std::lock_guard<std::mutex> locker(m_queueLock);
        if (m_queue.size() > kMaxQueued) {
            qWarning() << "data size" << m_queue.size();
            m_queue.clear();
        }
        m_queue.append(packet);
    }
    m_queueChanged.notify_all();
}

int ZvShareWirteThread::queuedCount() const {
    std::lock_guard<std::mutex> locker(m_queueLock);
    return m_queue.size();
}

void ZvShareWirteThread::run() {
    ZvShareSegment segment(m_key);
    std::unique_ptr<ZvShareSemaphore> source;
    std::unique_ptr<ZvShareSemaphore> destination;
    {
        std::lock_guard<std::mutex> locker(m_lockLifetime);
        // Create resets semaphores that a killed run left behind.
        source.reset(new ZvShareSemaphore(sourceLockName(m_key), 1, ZvShareSemaphore::Create));
        destination.reset(new ZvShareSemaphore(destinationLockName(m_key), 0, ZvShareSemaphore::Create));
        m_locksMade = source->isValid() && destination->isValid();
    }
    if (!m_locksMade) qWarning() << "share semaphores not made:" << source->errorString() << destination->errorString();

    if (!m_locksMade) {
        qWarning() << "create share failed" << m_key;
    } else if (!segment.create(kSegmentSize)) {
        qWarning() << "create share failed" << m_key << segment.errorString();
    } else {
        qInfo() << "start write" << m_key;
        m_writing = true;
        while (m_running) {
            QByteArray packet;
            {
                std::unique_lock<std::mutex> locker(m_queueLock);
                m_queueChanged.wait(locker, [this] { return !m_running || !m_queue.isEmpty(); });
                if (!m_running) break;
                packet = m_queue.takeFirst();
            }
            // Room once the reader has taken the last entry; a stop wakes this wait at once, and it
            // looks at the flag every 100 ms besides.
            bool room = false;
            while (m_running && !(room = source->acquire(kStopRoundMs)) && !source->removed()) {
            }
            if (!m_running) break;
            if (!room) {
                qWarning() << "share writer: packet dropped," << source->errorString();
                continue;
            }
            writeEntry(segment, packet);
            destination->release();
        }
        // No wake-up for the reader: without a new entry it would take the last one again. The reader
        // ends on its own stop.
        m_writing = false;
        segment.detach();
    }

    {
        std::lock_guard<std::mutex> locker(m_lockLifetime);
        m_locksMade = false;
        source.reset();
        destination.reset();
    }
    std::lock_guard<std::mutex> locker(m_queueLock);
    m_queue.clear();
}

void ZvShareWirteThread::writeEntry(ZvShareSegment& segment, const QByteArray& packet) {
    if (packet.size() > kMaxPacketSize) return;
    // The hand-shake gives the segment to one side at a time.
    char* data = segment.data();
    qToLittleEndian<qint32>(packet.size(), data);
    std::memcpy(data + kLengthSize, packet.constData(), size_t(packet.size()));
}
