#include "enginetestsupport.h"

#include <algorithm>
#include <cstring>

namespace rtctest {

namespace {
void countFrame(std::map<int, RecordingObserver::FrameStats>& frames, unsigned char* data, int length, int streamId,
                int width, int height) {
    auto& stats = frames[streamId];
    auto now = zvtest::Clock::now();
    if (stats.count == 0) stats.first = now;
    stats.last = now;
    ++stats.count;
    stats.width = width;
    stats.height = height;
    stats.length = length;
    stats.lastFrame.assign(data, data + length);
}
}  // namespace

void RecordingObserver::OnAvePlayDisconnetEvent(int, unsigned int, unsigned int) { ++playDisconnects_; }
void RecordingObserver::OnAvePublishDisconnetEvent(int, unsigned int, unsigned int) { ++publishDisconnects_; }

void RecordingObserver::OutAveLocalYuv(unsigned char* data, int length, int streamId, int width, int height) {
    std::lock_guard<std::mutex> lock(mutex_);
    countFrame(local_, data, length, streamId, width, height);
}

void RecordingObserver::OutAveRemoteYuv(unsigned char* data, int length, int streamId, int width, int height) {
    std::lock_guard<std::mutex> lock(mutex_);
    countFrame(remote_, data, length, streamId, width, height);
}

void RecordingObserver::InAveLocalYuv(unsigned char* buffer, int& length, int, int& width, int& height) {
    ++externalPulls_;
    std::lock_guard<std::mutex> lock(mutex_);
    width = externalWidth_;
    height = externalHeight_;
    length = static_cast<int>(externalFrame_.size());
    if (length > 0) std::memcpy(buffer, externalFrame_.data(), externalFrame_.size());
}

void RecordingObserver::OutAveRemoteVolumeLevel(int streamId, unsigned int level) {
    std::lock_guard<std::mutex> lock(mutex_);
    remoteLevels_[streamId] = std::max(remoteLevels_[streamId], level);
}

void RecordingObserver::OutAveLocalVolumeLevel(unsigned int level) {
    unsigned previous = maxLocalLevel_;
    while (level > previous && !maxLocalLevel_.compare_exchange_weak(previous, level)) {
    }
}

void RecordingObserver::OnRtcpStatus(unsigned int, int, unsigned int, unsigned int, unsigned int, bool sending) {
    ++(sending ? sendingReports_ : receivingReports_);
}

void RecordingObserver::OutAveBandwidth(long, long) { ++bandwidthReports_; }
void RecordingObserver::OnEncoded(unsigned int, int, int, int) { ++encodedReports_; }
void RecordingObserver::OutAveRemotePcm(unsigned char*, int length, int, int) { remotePcmBytes_ += length; }

RecordingObserver::FrameStats RecordingObserver::remoteFrames(int streamId) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = remote_.find(streamId);
    return found == remote_.end() ? FrameStats{} : found->second;
}

RecordingObserver::FrameStats RecordingObserver::localFrames(int streamId) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = local_.find(streamId);
    return found == local_.end() ? FrameStats{} : found->second;
}

unsigned RecordingObserver::maxRemoteLevel(int streamId) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = remoteLevels_.find(streamId);
    return found == remoteLevels_.end() ? 0 : found->second;
}

int RecordingObserver::rtcpReports(bool sending) const { return sending ? sendingReports_ : receivingReports_; }

void RecordingObserver::setExternalFrame(int width, int height, unsigned char luma) {
    std::lock_guard<std::mutex> lock(mutex_);
    externalWidth_ = width;
    externalHeight_ = height;
    externalFrame_.assign(static_cast<size_t>(width) * height * 3 / 2, 128);
    std::fill(externalFrame_.begin(), externalFrame_.begin() + static_cast<size_t>(width) * height, luma);
}

void EngineTest::SetUp() {
    avetest::reset();
    avetest::setRealDevicesListed(false);
    AveCreate(0, 1, 3);
    AveSetSDKSink(&observer);
}

void EngineTest::TearDown() {
    avetest::reset();
    AveSetSDKSink(nullptr);
}

}  // namespace rtctest
