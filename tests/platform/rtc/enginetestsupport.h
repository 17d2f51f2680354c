#pragma once

// Shared parts of the engine tests: a fixture that resets the engine's test control around each
// test, and an observer that records what the engine tells it.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "avesdk.h"
#include "avetestcontrol.h"
#include "waitfor.h"

namespace orvane {
namespace localserver {
class MediaRelay;
class ServerLog;
}  // namespace localserver
}  // namespace orvane

namespace rtctest {

// Keeps the engine's trace lines; the engine keeps the pointer, so a test's recorder is static.
class TraceLines : public AveTraceCallback {
public:
    void Print(int, const char* text, int length) override {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.emplace_back(text, static_cast<size_t>(length));
    }
    bool has(const std::string& part) const {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::any_of(lines_.begin(), lines_.end(),
                           [&](const std::string& line) { return line.find(part) != std::string::npos; });
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Records events; frames are checked as they arrive (no copy kept but the last one per stream).
class RecordingObserver : public AveObserver {
public:
    struct FrameStats {
        int count = 0;
        int width = 0;
        int height = 0;
        int length = 0;
        zvtest::Clock::time_point first{}, last{};
        std::vector<unsigned char> lastFrame;
    };

    void OnAvePlayDisconnetEvent(int type, unsigned int videoId, unsigned int audioId) override;
    void OnAvePublishDisconnetEvent(int type, unsigned int videoId, unsigned int audioId) override;
    void OutAveLocalYuv(unsigned char* data, int length, int streamId, int width, int height) override;
    void OutAveRemoteYuv(unsigned char* data, int length, int streamId, int width, int height) override;
    void InAveLocalYuv(unsigned char* buffer, int& length, int streamId, int& width, int& height) override;
    void OutAveRemoteVolumeLevel(int streamId, unsigned int level) override;
    void OutAveLocalVolumeLevel(unsigned int level) override;
    void OnRtcpStatus(unsigned int ssrc, int streamId, unsigned int rtt, unsigned int loss, unsigned int jitter,
                      bool sending) override;
    void OutAveBandwidth(long up, long down) override;
    void OnEncoded(unsigned int videoId, int width, int height, int kbps) override;
    void OutAveRemotePcm(unsigned char* data, int length, int rate, int channels) override;
    void OutAveLocalPcm(unsigned char* data, int length, int rate, int channels) override;
    void OutAveAlarmLog(int kind, int code, char* text, int length) override;

    FrameStats remoteFrames(int streamId) const;
    FrameStats localFrames(int streamId) const;
    int playDisconnects() const { return playDisconnects_; }
    int publishDisconnects() const { return publishDisconnects_; }
    // Type of the last disconnect event (publish or play).
    int lastDisconnectType() const { return lastDisconnectType_; }
    struct Alarm {
        int kind, code;
        std::string text;
    };
    std::vector<Alarm> alarms() const;
    unsigned maxRemoteLevel(int streamId) const;
    unsigned lastRemoteLevel() const { return lastRemoteLevel_; }
    unsigned maxLocalLevel() const { return maxLocalLevel_; }
    // The lowest local level above silence (none yet: UINT_MAX).
    unsigned minSoundingLocalLevel() const { return minSoundingLocalLevel_; }
    int rtcpReports(bool sending) const;
    int bandwidthReports() const { return bandwidthReports_; }
    int encodedReports() const { return encodedReports_; }
    long remotePcmBytes() const { return remotePcmBytes_; }
    long localPcmBytes() const { return localPcmBytes_; }

    // External frames handed out by InAveLocalYuv: a fixed pattern frame of this size (0: none).
    void setExternalFrame(int width, int height, unsigned char luma);
    int externalPulls() const { return externalPulls_; }

private:
    mutable std::mutex mutex_;
    std::map<int, FrameStats> remote_, local_;
    std::map<int, unsigned> remoteLevels_;
    std::atomic<int> playDisconnects_{0}, publishDisconnects_{0}, lastDisconnectType_{0};
    std::vector<Alarm> alarms_;
    std::atomic<unsigned> maxLocalLevel_{0}, lastRemoteLevel_{0}, minSoundingLocalLevel_{UINT_MAX};
    std::atomic<int> sendingReports_{0}, receivingReports_{0}, bandwidthReports_{0}, encodedReports_{0};
    std::atomic<long> remotePcmBytes_{0}, localPcmBytes_{0};
    std::atomic<int> externalPulls_{0};
    std::vector<unsigned char> externalFrame_;
    int externalWidth_ = 0, externalHeight_ = 0;
};

// A relay of the local server on a loopback address and a free port.
class TestRelay {
public:
    explicit TestRelay(const std::string& host);
    ~TestRelay();
    const std::string& host() const;
    int port() const;
    orvane::localserver::MediaRelay& relay();

private:
    std::unique_ptr<orvane::localserver::ServerLog> log_;
    std::unique_ptr<orvane::localserver::MediaRelay> relay_;
};

// I420 frame checks: the synthetic camera's colour bars (vertical stripes of several distinct
// luma levels in the upper part, chroma not flat), or a flat luma of a known value.
bool looksLikeColourBars(const std::vector<unsigned char>& frame, int width, int height);
bool hasFlatLuma(const std::vector<unsigned char>& frame, int width, int height, int luma, int tolerance);

// Resets the engine's test control before and after each test and registers a recording observer.
class EngineTest : public ::testing::Test {
protected:
    // The engine's periods (fixed once it is first used in the process): the product's by default.
    virtual avetest::EngineTimings engineTimings() const { return avetest::EngineTimings(); }

    void SetUp() override;
    void TearDown() override;

    RecordingObserver observer;
};

}  // namespace rtctest
