/*
 * Collects what the media bridge emits, so a test can check order, thread and content afterwards.
 * The constructor finds the signals through the meta-object and ties them to one slot, which logs
 * the name, while typed connections keep stream ids and the newest picture. It hears only what is
 * emitted after its construction, so create it before the action under test.
 */
#pragma once

#include <QMetaMethod>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <mutex>

#include "wapper/zvmediawrapper.h"

// Every stream signal of the media bridge as "name" or "name id" (the stream name of the other- stream
// signals), in the order received, and whether each ran on the recorder's thread.
class MediaSignalRecorder : public QObject {
    Q_OBJECT
public:
    explicit MediaSignalRecorder(ZvMediaWrapper* media) {
        const QMetaObject* meta = media->metaObject();
        // Found by its text signature: record() must stay a slot without arguments, or the index
        // is -1 and nothing connects.
        const int record = metaObject()->indexOfSlot("record()");
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod signal = meta->method(i);
            if (signal.methodType() != QMetaMethod::Signal) continue;
            const QString name = QString::fromLatin1(signal.name());
            // Matches by substring, so speedResult is recorded too; "Destory" is needed for
            // classteaFaceDestory.
            if (!name.contains("Frame") && !name.contains("Result") && !name.contains("Destroy") &&
                !name.contains("Destory"))
                continue;
            // Direct, so record() runs on the emitting thread; a queued call would land on the
            // recorder's own thread and hide a wrong one.
            connect(media, signal, this, metaObject()->method(record), Qt::DirectConnection);
        }
        connect(media, &ZvMediaWrapper::otherVideoFrame, this,
                [this](const QString& id, const VideoFrame& frame) { m_lastFrame = frame, m_otherIds << id; });
        connect(media, &ZvMediaWrapper::otherVideoResult, this, [this](const QString& id) { m_otherIds << id; });
        connect(media, &ZvMediaWrapper::otherVideoDestroy, this, [this](const QString& id) { m_otherIds << id; });
        for (auto frameSignal :
             {&ZvMediaWrapper::teacherFaceFrame, &ZvMediaWrapper::teacherMainFrame, &ZvMediaWrapper::studentFaceFrame,
              &ZvMediaWrapper::studentMainFrame, &ZvMediaWrapper::calssteaFaceFrame, &ZvMediaWrapper::videoFrame})
            connect(media, frameSignal, this, [this](const VideoFrame& frame) { m_lastFrame = frame; });
    }

    QStringList names() const { return m_names; }
    // Names received since the first `from`.
    QStringList namesSince(int from) const { return m_names.mid(from); }
    // Taken before an action, this is the `from` for namesSince().
    int count() const { return m_names.size(); }
    int offThread() const { return m_offThread; }
    QStringList otherIds() const { return m_otherIds; }
    VideoFrame lastFrame() const { return m_lastFrame; }

private slots:
    void record() {
        if (QThread::currentThread() != thread()) ++m_offThread;
        // One slot serves many signals, so the name comes from the signal being delivered.
        const QMetaMethod signal = sender()->metaObject()->method(senderSignalIndex());
        m_names << QString::fromLatin1(signal.name());
    }

private:
    QStringList m_names;
    // One entry per signal, so ids repeat, and positions do not match those in m_names.
    QStringList m_otherIds;
    VideoFrame m_lastFrame;
    int m_offThread = 0;
};
