/*
 * Passes video frames and PCM blocks between threads, each container guarding its state with one
 * mutex. Writers learn from the return value whether the container was empty, so one wake-up
 * covers everything put in until the reader takes it.
 */
#include "latestframemailbox.h"

#include <utility>

bool LatestFrameMailbox::put(const VideoFrame& frame) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const bool wasEmpty = !m_full;
    if (m_full) ++m_dropped;
    // Putting A, then B, returns true, then false; the next take gives B, with one dropped and one
    // taken.
    m_frame = frame;
    m_full = true;
    return wasEmpty;
}

VideoFrame LatestFrameMailbox::take() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_full) return VideoFrame();
    m_full = false;
    ++m_taken;
    // Swapping in an empty frame keeps the mailbox from holding on to the one taken.
    return std::exchange(m_frame, VideoFrame());
}

bool LatestFrameMailbox::hasFrame() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_full;
}

std::uint64_t LatestFrameMailbox::taken() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_taken;
}

std::uint64_t LatestFrameMailbox::dropped() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dropped;
}

// A capacity of zero or less becomes 1, so push always has a block to evict when full.
PcmRing::PcmRing(int capacity) : m_capacity(capacity > 0 ? static_cast<std::size_t>(capacity) : 1) {}

bool PcmRing::push(PcmBlock block) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Read before the eviction: at capacity 1 the deque is briefly empty below, though a wake-up
    // is already pending.
    const bool wasEmpty = m_blocks.empty();
    if (m_blocks.size() >= m_capacity) {
        m_blocks.pop_front();
        ++m_dropped;
    }
    m_blocks.push_back(std::move(block));
    return wasEmpty;
}

std::vector<PcmBlock> PcmRing::takeAll() {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<PcmBlock> blocks(std::make_move_iterator(m_blocks.begin()), std::make_move_iterator(m_blocks.end()));
    // Moving the blocks out leaves their emptied shells in the deque, so they must be cleared.
    m_blocks.clear();
    return blocks;
}

std::size_t PcmRing::size() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_blocks.size();
}

std::uint64_t PcmRing::dropped() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dropped;
}
