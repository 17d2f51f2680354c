#include "recorderlink/zvsharereadthread.h"

#include <QDebug>
#include <QtEndian>
#include <memory>

#include "recorderlink/zvsharechannel.h"
#include "recorderlink/zvsharesegment.h"
#include "recorderlink/zvsharesemaphore.h"

using namespace ZvShareChannel;

ZvShareReadThread::ZvShareReadThread(QObject* parent) : QThread(parent) {}

ZvShareReadThread::~ZvShareReadThread() {
    stopShare();
    wait();
    joined();
}

void ZvShareReadThread::joined() {
    // The thread's last steps are under this lock: taking it orders them before ours for the thread
    // sanitizer, which does not see QThread::wait().
    std::lock_guard<std::mutex> lifetime(m_lockLifetime);
}

void ZvShareReadThread::startShare(const QString& key) {
    if (isRunning()) stopShare();
    if (!wait(kStopJoinMs)) {
        qWarning() << "share reader still running, not started with" << key;
        return;
    }
    joined();
    m_key = key;
    m_running = true;
    start();
}

void ZvShareReadThread::stopShare() {
    m_running = false;
    // The thread waits for the writer's next entry in rounds of 100 ms; releasing that semaphore
    // ends the round at once.
    {
        std::lock_guard<std::mutex> locker(m_lockLifetime);
        if (m_attached) ZvShareSemaphore(destinationLockName(m_key), 0, ZvShareSemaphore::Open).release();
    }
    for (int round = 0; round < kStopRounds && isRunning(); ++round) wait(kStopRoundMs);
    if (isRunning()) qWarning() << "stopShare: share reader did not end within" << kStopJoinMs << "ms";
}

void ZvShareReadThread::run() {
    ZvShareSegment segment(m_key);
    ZvShareSemaphore source(sourceLockName(m_key), 0, ZvShareSemaphore::Open);
    ZvShareSemaphore destination(destinationLockName(m_key), 0, ZvShareSemaphore::Open);
    if (!source.isValid() || !destination.isValid() || !segment.attachForReading()) {
        qWarning() << "Unable to attach to shared memory segment." << m_key << segment.errorString()
                   << destination.errorString();
        emit failed();
        return;
    }
    {
        std::lock_guard<std::mutex> locker(m_lockLifetime);
        m_attached = true;
    }

    qInfo() << "start read;" << m_key;
    bool stopped = false;
    bool writerGone = false;
    while (m_running) {
        if (!destination.acquire(kStopRoundMs)) {
            if (!m_running) {
                stopped = true;
                break;
            }
            // The writer has ended and removed its semaphores: nothing comes any more; wait for the stop.
            if (destination.removed()) {
                if (!writerGone) qInfo() << "share writer gone;" << m_key;
                writerGone = true;
                msleep(kStopRoundMs);
            }
            continue;
        }
        if (!m_running) {
            stopped = true;
            break;
        }
        // The entry is ours until "zvlockSrc" is released (see the writer).
        QByteArray packet;
        const char* data = segment.data();
        const int size = segment.size();
        if (size >= kLengthSize) {
            const qint32 length = qFromLittleEndian<qint32>(data);
            // The length comes from another process: never copy past the segment's end.
            if (length < 0 || length > size - kLengthSize)
                qWarning() << "share entry dropped: length" << length << "in a segment of" << size;
            else if (length > 0)
                packet = QByteArray(data + kLengthSize, length);
        }
        source.release();
        if (!packet.isEmpty()) emit readReady(packet);
    }

    {
        std::lock_guard<std::mutex> locker(m_lockLifetime);
        m_attached = false;
    }
    segment.detach();
    // A writer waiting for room is let go.
    if (stopped) source.release();
    if (stopped) emit failed();
}
