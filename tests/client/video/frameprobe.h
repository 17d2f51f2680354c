/*
 * Watches the frames a media player delivers, for a test to read from its own thread. A mutex
 * guards the frame numbers and counts, while discards go to a separate atomic. After close(),
 * put() still counts and records frames but also marks them as late. reset() starts a new count
 * and lifts the closed state.
 */
#pragma once

#include <QSignalSpy>
#include <atomic>
#include <mutex>

#include "testclips.h"
#include "widgets/mediaplayer.h"

// A media player's frame target that keeps the number of the newest frame and counts frames and
// discards, from the streaming threads; `closed` counts frames that came after close().
class FrameProbe {
public:
    // Both callbacks keep this object's address, so the probe must outlive the player's use of
    // them.
    void attach(MediaPlayer& player) {
        player.setFrameTarget([this](const VideoFrame& frame) { put(frame); }, [this] { ++m_discards; });
    }
    void put(const VideoFrame& frame) {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_frames;
        m_last = TestClips::numberOf(frame);
        // Negative means no numbered frame yet; a frame of another size yields -1 and leaves the
        // place open.
        if (m_first < 0) m_first = m_last;
        if (m_closed) ++m_late;
    }
    int last() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_last;
    }
    int first() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_first;
    }
    int frames() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_frames;
    }
    int late() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_late;
    }
    // The late and discard counts are kept, so compare them with earlier values after a reset.
    void reset() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_frames = 0;
        m_last = -1;
        m_first = -1;
        m_closed = false;
    }
    void close() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
    }
    int discards() const { return m_discards; }

private:
    mutable std::mutex m_mutex;
    int m_frames = 0;
    int m_last = -1;
    int m_first = -1;
    int m_late = 0;
    bool m_closed = false;
    std::atomic<int> m_discards{0};
};
