// The render loop runs only while something uses the engine's pictures, a failed read-back hands on
// no frame, and the engine's repeated warnings are logged once with their count: the real libobs
// with software GL under Xvfb.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capturetestcontrol.h"
#include "capturetestsupport.h"
#include "waitfor.h"

using namespace zvcapturetest;

namespace {

const uint32_t kLoopBackground = 0xFF2060C0;

// The lines the engine hands on to the program's handler.
class LogLines {
public:
    LogLines() { base_set_log_handler(onLine, this); }
    ~LogLines() { base_set_log_handler(nullptr, nullptr); }
    int count(const std::string& part, int maxLevel = LOG_DEBUG) const {
        std::lock_guard<std::mutex> lock(mutex_);
        int n = 0;
        for (const auto& line : lines_)
            if (line.first <= maxLevel && line.second.find(part) != std::string::npos) ++n;
        return n;
    }
    size_t size() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_.size();
    }
    int errorsSince(size_t from) const {
        std::lock_guard<std::mutex> lock(mutex_);
        int n = 0;
        for (size_t i = from; i < lines_.size(); ++i) n += lines_[i].first <= LOG_ERROR;
        return n;
    }

private:
    static void onLine(int level, const char* format, va_list args, void* param) {
        char text[1024];
        std::vsnprintf(text, sizeof(text), format, args);
        auto* self = static_cast<LogLines*>(param);
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->lines_.emplace_back(level, text);
    }
    mutable std::mutex mutex_;
    std::vector<std::pair<int, std::string>> lines_;
};

// Every frame a consumer gets, checked: the background colour at the centre, never a frame that
// was not read back (black, or green as all-zero I420).
class CheckedTap {
public:
    CheckedTap() { addI420Tap(onFrame, this); }
    ~CheckedTap() { obs_remove_raw_video_callback(onFrame, this); }
    long frames() const { return frames_; }
    long badFrames() const { return bad_; }

private:
    static void onFrame(void* param, struct video_data* frame) {
        auto* self = static_cast<CheckedTap*>(param);
        const FrameTap::Pixel want = expectedYuv(kLoopBackground);
        const uint32_t x = kBaseWidth / 2, y = kBaseHeight / 2;
        const int gotY = frame->data[0][y * frame->linesize[0] + x];
        const int gotU = frame->data[1][y / 2 * frame->linesize[1] + x / 2];
        if (std::abs(gotY - want.y) > 8 || std::abs(gotU - want.u) > 8) ++self->bad_;
        ++self->frames_;
    }
    std::atomic<long> frames_{0};
    std::atomic<long> bad_{0};
};

// Every frame's age when it reaches the consumer, counted in the engine's ticks (not in time, which
// a loaded machine stretches): the tick under way at arrival less the tick the picture was composed on.
class AgeTap {
public:
    AgeTap() {
        obs_add_tick_callback(onTick, this);
        struct video_scale_info conversion = {};
        conversion.format = VIDEO_FORMAT_I420;
        conversion.width = kBaseWidth;
        conversion.height = kBaseHeight;
        obs_add_raw_video_callback(&conversion, onFrame, this);
    }
    ~AgeTap() {
        obs_remove_raw_video_callback(onFrame, this);
        obs_remove_tick_callback(onTick, this);
    }
    std::vector<long> ages() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return ages_;
    }

private:
    static void onTick(void* param, float) {
        auto* self = static_cast<AgeTap*>(param);
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->ticks_.push_back(obs_get_video_frame_time());
    }
    // The tick of a frame time: its place among the ticks seen, a tick not yet seen counting as next.
    long tickOf(uint64_t frameTime) const {
        return std::lower_bound(ticks_.begin(), ticks_.end(), frameTime) - ticks_.begin();
    }
    static void onFrame(void* param, struct video_data* frame) {
        auto* self = static_cast<AgeTap*>(param);
        const uint64_t now = obs_get_video_frame_time();
        std::lock_guard<std::mutex> lock(self->mutex_);
        if (self->ticks_.empty() || frame->timestamp < self->ticks_.front()) return;  // composed before the tap
        self->ages_.push_back(self->tickOf(now) - self->tickOf(frame->timestamp));
    }
    mutable std::mutex mutex_;
    std::vector<uint64_t> ticks_;  // frame time of every tick since the tap came; guarded by mutex_
    std::vector<long> ages_;       // guarded by mutex_
};

const auto kLoopLimit = zvtest::milliseconds(zvtest::scaledMs(10000));
// The engine reports the loop paused this long after its last user went.
const auto kLoopIdleLimit = zvtest::milliseconds(2000);

}  // namespace

class CaptureRenderLoop : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(startEngine(kLoopBackground));
        capturetest::reset();
    }
    void TearDown() override { capturetest::reset(); }
};

// With no user the loop pauses within 2 s and stays quiet; a tap brings it back at once, and after
// the tap has gone it pauses again.
TEST_F(CaptureRenderLoop, PausesWithoutUsersAndRunsForTheNext) {
    LogLines log;
    EXPECT_TRUE(zvtest::waitFor([] { return zv_obs_render_idle(); }, kLoopLimit));
    const int pausesBefore = log.count("rendering paused", LOG_INFO);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        {
            CheckedTap tap;
            ASSERT_TRUE(zvtest::waitFor([&] { return tap.frames() >= 5; }, kLoopLimit));
            EXPECT_FALSE(zv_obs_render_idle());
            EXPECT_EQ(tap.badFrames(), 0);
        }
        const auto gone = std::chrono::steady_clock::now();
        ASSERT_TRUE(zvtest::waitFor([] { return zv_obs_render_idle(); }, kLoopLimit));
        EXPECT_LE(std::chrono::steady_clock::now() - gone, kLoopIdleLimit);
        // Paused: the frame clock stands and nothing is logged.
        const uint64_t frameTime = obs_get_video_frame_time();
        const size_t from = log.size();
        EXPECT_FALSE(
            zvtest::waitFor([&] { return obs_get_video_frame_time() != frameTime; }, zvtest::milliseconds(600)));
        EXPECT_TRUE(zv_obs_render_idle());
        EXPECT_EQ(log.errorsSince(from), 0);
    }
    EXPECT_EQ(log.count("rendering paused", LOG_INFO), pausesBefore + 2);
}

// A picture whose staging or mapping fails hands on no frame (no black or green frame reaches the
// consumer); the frames go on with the next picture; the failure is logged once and counted, and
// the count is logged when the loop pauses.
TEST_F(CaptureRenderLoop, AFailedReadBackHandsOnNoFrame) {
    LogLines log;
    const long before = capturetest::failedReadBacks();
    {
        CheckedTap tap;
        ASSERT_TRUE(zvtest::waitFor([&] { return tap.frames() >= 3; }, kLoopLimit));
        capturetest::failReadBacks(3);
        ASSERT_TRUE(zvtest::waitFor([&] { return capturetest::failedReadBacks() >= before + 3; }, kLoopLimit));
        capturetest::failMaps(3);
        ASSERT_TRUE(zvtest::waitFor([&] { return capturetest::failedReadBacks() >= before + 6; }, kLoopLimit));
        const long frames = tap.frames();
        ASSERT_TRUE(zvtest::waitFor([&] { return tap.frames() >= frames + 5; }, kLoopLimit));
        EXPECT_EQ(tap.badFrames(), 0);
        EXPECT_EQ(capturetest::failedReadBacks(), before + 6);
    }
    EXPECT_EQ(log.count("was not read back", LOG_WARNING), 1);
    ASSERT_TRUE(zvtest::waitFor([] { return zv_obs_render_idle(); }, kLoopLimit));
    EXPECT_EQ(log.count("6 pictures were not read back", LOG_WARNING), 1);
}

// A warning the engine repeats is handed on once; its repeats are logged as one count when the loop
// pauses, and the next time it comes it is handed on again.
TEST_F(CaptureRenderLoop, RepeatedWarningsAreLoggedOnceWithTheirCount) {
    LogLines log;
    {
        CheckedTap tap;
        ASSERT_TRUE(zvtest::waitFor([&] { return tap.frames() > 0; }, kLoopLimit));
        for (int i = 0; i < 50; ++i) blog(LOG_ERROR, "glClear failed, glGetError returned %s", "GL_TEST_ERROR");
        EXPECT_EQ(log.count("glClear failed"), 1);
    }
    ASSERT_TRUE(zvtest::waitFor([] { return zv_obs_render_idle(); }, kLoopLimit));
    EXPECT_EQ(log.count("GL_TEST_ERROR\" repeated 49 more times"), 1);
    blog(LOG_ERROR, "glClear failed, glGetError returned %s", "GL_TEST_ERROR");
    EXPECT_EQ(log.count("glClear failed"), 3);
}

// With software GL a picture is read back on the tick after the one it was composed on, not a tick
// later: most frames reach the consumer one tick old. At the product's frame rate (Realtime): a
// render slowed down by a sanitizer takes more than a tick.
TEST_F(CaptureRenderLoop, APictureIsHandedOnTheTickAfterItWasComposedRealtime) {
    AgeTap tap;
    ASSERT_TRUE(zvtest::waitFor([&] { return tap.ages().size() >= 30; }, kLoopLimit));
    const std::vector<long> ages = tap.ages();
    size_t oneTickOld = 0;
    std::string seen;
    for (long age : ages) {
        oneTickOld += age == 1;
        seen += std::to_string(age) + " ";
    }
    EXPECT_GE(oneTickOld * 2, ages.size()) << "ages in ticks: " << seen;
}

// Adding or removing a tick or main render callback while the loop is paused does not wait for the
// next user: the paused loop waits inside libobs's callback lock, and such a change takes that lock.
TEST_F(CaptureRenderLoop, CallbackChangesDoNotWaitForAPausedLoop) {
    std::atomic<int> ticks{0};
    const auto onTick = +[](void* param, float) { ++*static_cast<std::atomic<int>*>(param); };
    const auto onDraw = +[](void*, uint32_t, uint32_t) {};
    // Made from another thread with the loop paused; true when it returned in time.
    const auto returnsWhilePaused = [](const std::function<void()>& change) {
        if (!zvtest::waitFor([] { return zv_obs_render_idle(); }, kLoopLimit)) return false;
        std::future<void> done = std::async(std::launch::async, change);
        const bool returned = done.wait_for(kLoopLimit) == std::future_status::ready;
        if (!returned) {
            CheckedTap user;  // lets the loop go, so that the test ends
            done.wait();
        }
        return returned;
    };
    EXPECT_TRUE(returnsWhilePaused([&] { obs_add_tick_callback(onTick, &ticks); }));
    EXPECT_TRUE(zvtest::waitFor([&] { return ticks > 0; }, kLoopLimit)) << "the loop ran the new callback";
    EXPECT_TRUE(returnsWhilePaused([&] { obs_remove_tick_callback(onTick, &ticks); }));
    EXPECT_TRUE(returnsWhilePaused([&] { obs_add_main_render_callback(onDraw, nullptr); }));
    EXPECT_TRUE(returnsWhilePaused([&] { obs_remove_main_render_callback(onDraw, nullptr); }));
    EXPECT_TRUE(zvtest::waitFor([] { return zv_obs_render_idle(); }, kLoopLimit));
}

// The video is read straight from the screen only where the screen is the video's size (here it is
// larger): refused, the composed frames go on.
TEST_F(CaptureRenderLoop, TheScreenIsReadDirectlyOnlyAtTheVideosSize) {
    CheckedTap tap;
    ASSERT_TRUE(zvtest::waitFor([&] { return tap.frames() >= 3; }, kLoopLimit));
    EXPECT_FALSE(zv_obs_video_from_screen(true));
    const long frames = tap.frames();
    ASSERT_TRUE(zvtest::waitFor([&] { return tap.frames() >= frames + 5; }, kLoopLimit));
    EXPECT_EQ(tap.badFrames(), 0);
    EXPECT_TRUE(zv_obs_video_from_screen(false));
}
