/*
 * Turns engine callbacks into state that a test can poll while the engine runs, and supplies the
 * relay, frame checks and fixture around it. Each callback on the observer updates either an
 * atomic or a container guarded by the observer's mutex, and the getters return copies, so a test
 * never holds a reference into changing data. The fixture settles the engine's periods first, then
 * resets its controls, creates it and registers the observer; teardown resets and unregisters. The
 * frame checks are pure functions over a stored I420 frame.
 */
#include "enginetestsupport.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>

#include "media/mediarelay.h"
#include "serverlog.h"

namespace rtctest {

namespace {
// The caller must hold the observer's mutex, as this changes the map it is given. The bytes are
// copied because the buffer belongs to the caller of the callback.
void countFrame(std::map<int, RecordingObserver::FrameStats>& frames, unsigned char* data, int length, int streamId,
                int width, int height) {
    // A stream seen for the first time gets a zeroed entry here, which is why a count of 0 marks
    // its first frame below.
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

void RecordingObserver::OnAvePlayDisconnetEvent(int type, unsigned int, unsigned int) {
    lastDisconnectType_ = type;
    ++playDisconnects_;
}

void RecordingObserver::OnAvePublishDisconnetEvent(int type, unsigned int, unsigned int) {
    lastDisconnectType_ = type;
    ++publishDisconnects_;
}

void RecordingObserver::OutAveAlarmLog(int kind, int code, char* text, int length) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A negative length becomes 0; cast straight to size_t, -1 would ask for an enormous string.
    alarms_.push_back({kind, code, std::string(text, static_cast<size_t>(std::max(length, 0)))});
}

std::vector<RecordingObserver::Alarm> RecordingObserver::alarms() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return alarms_;
}

void RecordingObserver::OutAveLocalYuv(unsigned char* data, int length, int streamId, int width, int height) {
    std::lock_guard<std::mutex> lock(mutex_);
    countFrame(local_, data, length, streamId, width, height);
}

void RecordingObserver::OutAveRemoteYuv(unsigned char* data, int length, int streamId, int width, int height) {
    std::lock_guard<std::mutex> lock(mutex_);
    countFrame(remote_, data, length, streamId, width, height);
}

// Length, width and height are outputs only. The buffer's capacity isn't passed in, so it must
// already have room for the frame set: 115200 bytes for 320x240.
void RecordingObserver::InAveLocalYuv(unsigned char* buffer, int& length, int, int& width, int& height) {
    ++externalPulls_;
    std::lock_guard<std::mutex> lock(mutex_);
    width = externalWidth_;
    height = externalHeight_;
    length = static_cast<int>(externalFrame_.size());
    // With no frame set the vector is empty and its data pointer may be null, so the copy is
    // skipped and the length stays 0.
    if (length > 0) std::memcpy(buffer, externalFrame_.data(), externalFrame_.size());
}

void RecordingObserver::OutAveRemoteVolumeLevel(int streamId, unsigned int level) {
    lastRemoteLevel_ = level;
    std::lock_guard<std::mutex> lock(mutex_);
    remoteLevels_[streamId] = std::max(remoteLevels_[streamId], level);
}

void RecordingObserver::OutAveLocalVolumeLevel(unsigned int level) {
    unsigned previous = maxLocalLevel_;
    // A failed exchange reloads the stored value, so the comparison runs again on fresh data. If 3
    // is stored, 7 arrives and another thread stores 9 first, the loop ends and 9 stays.
    while (level > previous && !maxLocalLevel_.compare_exchange_weak(previous, level)) {
    }
    unsigned lowest = minSoundingLocalLevel_;
    // Silence is kept out, or the first level of 0 would pin the minimum there for good.
    while (level > 0 && level < lowest && !minSoundingLocalLevel_.compare_exchange_weak(lowest, level)) {
    }
}

void RecordingObserver::OnRtcpStatus(unsigned int, int, unsigned int, unsigned int, unsigned int, bool sending) {
    ++(sending ? sendingReports_ : receivingReports_);
}

void RecordingObserver::OutAveBandwidth(long, long) { ++bandwidthReports_; }
void RecordingObserver::OnEncoded(unsigned int, int, int, int) { ++encodedReports_; }
void RecordingObserver::OutAveRemotePcm(unsigned char*, int length, int, int) { remotePcmBytes_ += length; }

void RecordingObserver::OutAveLocalPcm(unsigned char*, int length, int, int) { localPcmBytes_ += length; }

// Looks up with find so that asking about an unknown stream adds no entry; the result then has a
// count of 0.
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
    // I420 holds a full luma plane and two quarter-size chroma planes, with 128 as neutral chroma.
    // A 4x2 frame is 12 bytes: 8 of luma, filled next, and 4 left at 128.
    externalFrame_.assign(static_cast<size_t>(width) * height * 3 / 2, 128);
    std::fill(externalFrame_.begin(), externalFrame_.begin() + static_cast<size_t>(width) * height, luma);
}

// The relay holds on to the log it is built with. The header declares the log first, so it is
// built before the relay and destroyed after it.
TestRelay::TestRelay(const std::string& host)
    : log_(std::make_unique<orvane::localserver::ServerLog>()),
      relay_(std::make_unique<orvane::localserver::MediaRelay>(*log_)) {
    log_->setQuiet(true);
    std::string error;
    // The ASSERT macros return from the function, which a constructor doesn't allow, so the
    // failure is recorded and the test goes on.
    if (!relay_->start(host, 0, error)) ADD_FAILURE() << "relay on " << host << ": " << error;
}

TestRelay::~TestRelay() { relay_->stop(); }

const std::string& TestRelay::host() const { return relay_->host(); }
int TestRelay::port() const { return relay_->port(); }
orvane::localserver::MediaRelay& TestRelay::relay() { return *relay_; }

bool looksLikeColourBars(const std::vector<unsigned char>& frame, int width, int height) {
    // The exact size check keeps every index below within the frame.
    if (frame.size() != static_cast<size_t>(width) * height * 3 / 2 || width < 64 || height < 64) return false;
    // Upper half: each column keeps its luma down the rows (vertical bars) ...
    const int rowA = height / 10, rowB = height / 2;
    int steady = 0;
    std::set<int> levels;
    for (int x = 0; x < width; ++x) {
        const int a = frame[rowA * width + x], b = frame[rowB * width + x];
        if (std::abs(a - b) <= 12) ++steady;
        // Levels are grouped in steps of 24, so 30 and 40 count as one level while 47 and 48 count
        // as two.
        levels.insert(a / 24);
    }
    // ... with several distinct levels across, and colour in the chroma planes.
    const unsigned char* u = frame.data() + width * height;
    int coloured = 0;
    for (int i = 0; i < width / 2; ++i) coloured += std::abs(int(u[(rowA / 2) * (width / 2) + i]) - 128) > 20;
    // At 320 wide this asks for more than 256 steady columns, at least 4 luma groups and more than
    // 40 of the 160 U samples being clearly off neutral.
    return steady > width * 8 / 10 && levels.size() >= 4 && coloured > width / 8;
}

bool hasFlatLuma(const std::vector<unsigned char>& frame, int width, int height, int luma, int tolerance) {
    if (frame.size() != static_cast<size_t>(width) * height * 3 / 2) return false;
    int off = 0;
    // Samples every seventh pixel and tolerates just under 2 % outliers: a 320x240 frame may have
    // up to 218 of its 10972 samples off. Below 350 pixels the limit is 0, so such a frame is
    // never accepted.
    for (int i = 0; i < width * height; i += 7) off += std::abs(int(frame[i]) - luma) > tolerance;
    return off < width * height / 7 / 50;
}

void EngineTest::SetUp() {
    const avetest::EngineTimings wanted = engineTimings();
    // Cases run in one process share the engine: only the same periods will do.
    if (!avetest::configureTimings(wanted))
        ASSERT_TRUE(avetest::timings() == wanted) << "the engine runs with other periods: run this case on its own";
    avetest::reset();
    avetest::setRealDevicesListed(false);
    AveCreate(0, 1, 3);
    AveSetSDKSink(&observer);
}

void EngineTest::TearDown() {
    avetest::reset();
    // The observer is a member of the fixture and dies right after this, so the engine must let go
    // of the pointer first.
    AveSetSDKSink(nullptr);
}

}  // namespace rtctest
