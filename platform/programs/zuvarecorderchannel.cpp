/*
 * Copies length-prefixed packets out of shared memory on its own thread, paced by two semaphores.
 * The thread waits for the filled one, copies the entry under the segment's lock, releases the
 * free one and emits the copy. A change of key joins the old thread first, so key_ stays fixed
 * while run() uses it.
 */
#include "zuvarecorderchannel.h"

#include <QSharedMemory>
#include <QSystemSemaphore>
#include <QtEndian>
#include <cstdio>
#include <cstring>

#include "zvobs/recorderprotocol.h"

namespace zvrecorder {

ChannelReader::ChannelReader(QObject* parent) : QThread(parent) {}

ChannelReader::~ChannelReader() { stopReading(); }

void ChannelReader::startReading(const QString& key) {
    if (isRunning() && key == key_) return;
    stopReading();
    key_ = key;
    running_ = true;
    start();
}

void ChannelReader::stopReading() {
    if (!isRunning()) return;
    // Cleared before the release below, so the woken thread sees it and leaves without reading an
    // entry.
    running_ = false;
    // The thread waits for an entry: a release of that semaphore wakes it.
    QSystemSemaphore entry(recorder::filledSemaphoreName(key_), 0, QSystemSemaphore::Open);
    entry.release();
    wait();
}

void ChannelReader::run() {
    QSystemSemaphore free(recorder::freeSemaphoreName(key_), 0, QSystemSemaphore::Open);
    QSystemSemaphore entry(recorder::filledSemaphoreName(key_), 0, QSystemSemaphore::Open);
    QSharedMemory segment(key_);
    if (free.error() != QSystemSemaphore::NoError || entry.error() != QSystemSemaphore::NoError ||
        !segment.attach(QSharedMemory::ReadOnly)) {
        std::fprintf(stderr, "recorder: cannot attach to the channel %s: %s\n", qPrintable(key_),
                     qPrintable(segment.errorString()));
        emit failed();
        return;
    }
    while (running_) {
        if (!entry.acquire()) break;
        if (!running_) break;
        QByteArray data;
        segment.lock();
        const int size = segment.size();
        if (size >= 4) {
            qint32 length = 0;
            std::memcpy(&length, segment.constData(), 4);
            // The prefix is little-endian: bytes 05 00 00 00 give 5, and bytes 4 to 8 are the
            // packet.
            length = qFromLittleEndian(length);
            // Never past the segment's end, whatever the length field says.
            if (length > 0 && length <= std::min(size, recorder::kSegmentSize) - 4)
                data = QByteArray(static_cast<const char*>(segment.constData()) + 4, length);
        }
        segment.unlock();
        // Released for a rejected length too, otherwise that entry's slot would never be given
        // back.
        free.release();
        if (!data.isEmpty()) emit packet(data);
    }
    segment.detach();
}

}  // namespace zvrecorder
