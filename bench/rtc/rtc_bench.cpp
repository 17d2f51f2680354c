// Figures of the real-time engine through the local server's relay on 127.0.0.1:
//   cpu      CPU of one 640x360@15 VP8 + Opus publish, then of one play of it (% of one core)
//   latency  capture-to-decoded-frame latency p50/p99 (external frames carrying a counter)
//   players  players of one stream added in steps until one of them falls below 12 frames/s
// Usage: rtc_bench [--seconds N] [--max-players N]

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "avesdk.h"
#include "avetestcontrol.h"
#include "media/mediarelay.h"
#include "serverlog.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 640, kHeight = 360, kFps = 15;
constexpr unsigned kVideoId = 9001, kAudioId = 9002;
constexpr int kCounterBits = 16, kBlock = 32;

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Paints the counter as a row of black and white blocks into a grey I420 frame, and reads it back.
void paintCounter(unsigned char* frame, unsigned counter) {
    std::memset(frame, 128, kWidth * kHeight);
    std::memset(frame + kWidth * kHeight, 128, kWidth * kHeight / 2);
    for (int bit = 0; bit < kCounterBits; ++bit) {
        const unsigned char luma = (counter >> bit) & 1 ? 235 : 16;
        for (int y = 0; y < kBlock; ++y) std::memset(frame + y * kWidth + bit * kBlock + 4, luma, kBlock);
    }
}

unsigned readCounter(const unsigned char* frame, int width) {
    unsigned counter = 0;
    for (int bit = 0; bit < kCounterBits; ++bit) {
        int sum = 0;
        for (int y = 8; y < 24; ++y)
            for (int x = 8; x < 24; ++x) sum += frame[y * width + bit * kBlock + 4 + x];
        if (sum / 256 > 128) counter |= 1u << bit;
    }
    return counter;
}

class BenchObserver : public AveObserver {
public:
    void InAveLocalYuv(unsigned char* buffer, int& length, int, int& width, int& height) override {
        const unsigned n = next_++ & 0xFFFF;
        paintCounter(buffer, n);
        width = kWidth;
        height = kHeight;
        length = kWidth * kHeight * 3 / 2;
        std::lock_guard<std::mutex> lock(mutex_);
        pulledAt_[n] = Clock::now();
    }
    void OutAveRemoteYuv(unsigned char* data, int, int streamId, int width, int) override {
        std::lock_guard<std::mutex> lock(mutex_);
        ++frames_[streamId];
        if (!measureLatency_ || streamId != latencyStream_) return;
        const unsigned n = readCounter(data, width);
        if (n == lastCounter_) return;  // a repeated frame
        lastCounter_ = n;
        auto found = pulledAt_.find(n);
        if (found == pulledAt_.end()) return;
        latencies_.push_back(std::chrono::duration<double, std::milli>(Clock::now() - found->second).count());
        pulledAt_.erase(pulledAt_.begin(), found);
    }
    std::map<int, long> frames() {
        std::lock_guard<std::mutex> lock(mutex_);
        return frames_;
    }
    void measureLatencyOf(int streamId) {
        std::lock_guard<std::mutex> lock(mutex_);
        latencyStream_ = streamId;
        measureLatency_ = true;
        latencies_.clear();
    }
    std::vector<double> latencies() {
        std::lock_guard<std::mutex> lock(mutex_);
        return latencies_;
    }

private:
    std::atomic<unsigned> next_{1};
    std::mutex mutex_;
    std::map<unsigned, Clock::time_point> pulledAt_;
    std::map<int, long> frames_;
    std::vector<double> latencies_;
    bool measureLatency_ = false;
    int latencyStream_ = -1;
    unsigned lastCounter_ = 0;
};

int publish(const orvane::localserver::MediaRelay& relay, bool external) {
    int id = -1;
    if (AveStartPublishStream(&id, AVE_MEDIA_BOTH, kVideoId, kAudioId, 1, 2, 15, 900, kWidth, kHeight, 0, "{}",
                              relay.host().c_str(), relay.port()) != 0)
        return -1;
    AveSetVideoSendCodec(id, 2, kWidth, kHeight, 600, 900, 450, 675, kFps, "VP8", 0, false, 1, true);
    if ((external ? AveStartVideoFakeCapture(id, 0, nullptr) : AveStartVideoCapture(id, 0, nullptr)) != 0) return -1;
    AveSetAudioSendCodec(id, 15);
    if (AveStartAudioSend(id) != 0) return -1;
    return id;
}

int play(const orvane::localserver::MediaRelay& relay, unsigned n) {
    int id = -1;
    if (AveStartPlayStream(&id, AVE_MEDIA_BOTH, 20000 + 2 * n, 20001 + 2 * n, kVideoId, kAudioId, 1, 2, 900, kWidth,
                           kHeight, 15, "{}", relay.host().c_str(), relay.port()) != 0)
        return -1;
    AveSetVideoReceiveCodec(id, 2, kWidth, kHeight, 600, 900, 450, 675, kFps, "VP8");
    AveStartRendererVideo(id, nullptr);
    AveStartAudioReceive(id);
    AveStartAudioPlayout(id);
    return id;
}

double cpuPercentOver(int seconds) {
    const double cpu = cpuSeconds();
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    return (cpuSeconds() - cpu) / std::chrono::duration<double>(Clock::now() - start).count() * 100.0;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(p * values.size()))];
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = 5, maxPlayers = 32;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--seconds")) seconds = std::max(1, std::atoi(argv[i + 1]));
        if (!std::strcmp(argv[i], "--max-players")) maxPlayers = std::max(1, std::atoi(argv[i + 1]));
    }
    orvane::localserver::ServerLog log;
    log.setQuiet(true);
    orvane::localserver::MediaRelay relay(log);
    std::string error;
    if (!relay.start("127.0.0.1", 0, error)) {
        std::fprintf(stderr, "relay: %s\n", error.c_str());
        return 1;
    }
    BenchObserver observer;
    AveCreate(0, 1, 3);
    AveSetSDKSink(&observer);
    avetest::setRealDevicesListed(false);
    avetest::setSyntheticDeviceCount(1, 1);

    const double idle = cpuPercentOver(1);
    const int camera = publish(relay, false);
    if (camera < 0) return 1;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double withPublish = cpuPercentOver(seconds);
    const int onePlay = play(relay, 0);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double withPlay = cpuPercentOver(seconds);
    std::printf("cpu: idle %.1f %%, publish 640x360@15 VP8+Opus %.1f %% of a core, one play %.1f %%\n", idle,
                withPublish - idle, withPlay - withPublish);
    AveStopPlayStream(onePlay, AVE_MEDIA_BOTH, 0, 0);
    AveStopPublishStream(camera, AVE_MEDIA_BOTH, kVideoId, kAudioId);

    const int external = publish(relay, true);
    const int latencyPlay = play(relay, 1);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    observer.measureLatencyOf(latencyPlay);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    auto latencies = observer.latencies();
    std::printf("latency: capture to decoded frame through the relay: p50 %.1f ms, p99 %.1f ms (%zu frames)\n",
                percentile(latencies, 0.5), percentile(latencies, 0.99), latencies.size());
    AveStopPlayStream(latencyPlay, AVE_MEDIA_BOTH, 0, 0);
    AveStopPublishStream(external, AVE_MEDIA_BOTH, kVideoId, kAudioId);

    const int source = publish(relay, false);
    std::vector<int> players;
    for (int target = 1; target <= maxPlayers; target *= 2) {
        while (static_cast<int>(players.size()) < target) players.push_back(play(relay, 10 + players.size()));
        std::this_thread::sleep_for(std::chrono::seconds(2));
        auto before = observer.frames();
        const auto start = Clock::now();
        const double cpu = cpuPercentOver(seconds);
        auto after = observer.frames();
        const double window = std::chrono::duration<double>(Clock::now() - start).count();
        double lowest = 1e9, sum = 0;
        for (int id : players) {
            const double fps = (after[id] - before[id]) / window;
            lowest = std::min(lowest, fps);
            sum += fps;
        }
        std::printf("players %3d: lowest %.1f frames/s, mean %.1f, process cpu %.0f %%\n", target, lowest,
                    sum / players.size(), cpu);
        if (lowest < 12.0) break;
    }
    for (int id : players) AveStopPlayStream(id, AVE_MEDIA_BOTH, 0, 0);
    AveStopPublishStream(source, AVE_MEDIA_BOTH, kVideoId, kAudioId);
    AveSetSDKSink(nullptr);
    relay.stop();
    return 0;
}
