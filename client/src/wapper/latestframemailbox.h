#pragma once

#include <QByteArray>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "videoframe.h"

// Hands the newest video frame of one slot from any thread to the thread that draws it. A frame put
// in replaces one not yet taken (counted as dropped), so nothing queues up behind a slow or stalled
// reader: at most one frame waits per slot, and the next one taken is always the newest.
class LatestFrameMailbox {
public:
    // Returns true when the mailbox was empty: the reader has no wake-up pending and must be told.
    bool put(const VideoFrame& frame);
    // The waiting frame, leaving the mailbox empty; an invalid frame when none waits.
    VideoFrame take();
    bool hasFrame() const;
    std::uint64_t taken() const;
    std::uint64_t dropped() const;

private:
    mutable std::mutex m_mutex;
    VideoFrame m_frame;
    bool m_full = false;
    std::uint64_t m_taken = 0;
    std::uint64_t m_dropped = 0;
};

// One block of PCM as the engine hands it over.
struct PcmBlock {
    QByteArray data;
    int channels = 0;
    int sampleRate = 0;
    // Samples per channel and sample format, where the source names them (0 otherwise).
    int samples = 0;
    int format = 0;
};

// Hands PCM blocks from the engine's audio thread to the thread that uses them, bounded: once it
// holds `capacity` blocks the oldest is dropped and counted, so a stalled reader costs no memory.
class PcmRing {
public:
    static constexpr int kDefaultCapacity = 50;  // about a second of 20 ms blocks

    explicit PcmRing(int capacity = kDefaultCapacity);

    // Returns true when the ring was empty: the reader has no wake-up pending and must be told.
    bool push(PcmBlock block);
    // Every waiting block, oldest first, leaving the ring empty.
    std::vector<PcmBlock> takeAll();
    std::size_t size() const;
    std::uint64_t dropped() const;

private:
    const std::size_t m_capacity;
    mutable std::mutex m_mutex;
    std::deque<PcmBlock> m_blocks;
    std::uint64_t m_dropped = 0;
};
