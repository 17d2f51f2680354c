// Figures of the real-time engine through the local server's relay on 127.0.0.1. The relay runs in
// this process; the publisher and the player each run in a process of their own (this program
// again, with --role), so each side's CPU is its own and never holds another side's work:
//   cpu      CPU of one 640x360@15 VP8 + Opus publish of the synthetic camera and tone, and of
//            one play of it (% of one core, each measured in its own process over the same window)
//   latency  external frames carrying a counter: from the engine pulling frame n to the player
//            decoding it, p50/p99 (both processes read the same monotonic clock)
//   loss     a seeded share of the video lost between relay and player: frames/s and the longest
//            time without a new frame
//   players  plays of one stream in one player process: the lowest frames/s and CPU per play
// Usage: rtc_bench [--seconds N] [--players 1,8] [--loss 5,20] [--busy N]
//   --busy N  N busy loops in another process for the whole run (a loaded machine)

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "aveowner.h"
#include "avesdk.h"
#include "avetestcontrol.h"
#include "media/mediarelay.h"
#include "procfigures.h"
#include "serverlog.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 640, kHeight = 360, kFps = 15;
constexpr unsigned kVideoId = 9001, kAudioId = 9002;
constexpr int kCounterBits = 16, kBlock = 32;
// A player is ready once each of its plays decoded a frame, or after this.
constexpr std::chrono::seconds kReadyLimit(20);

long long nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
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

// ---- the side processes ----------------------------------------------------------------------

class SideObserver : public AveObserver {
public:
    struct PlayFigures {
        long frames = 0;
        Clock::time_point last{};
        double longestGapMs = 0;
    };

    void InAveLocalYuv(unsigned char* buffer, int& length, int, int& width, int& height) override {
        const unsigned n = next_++ & 0xFFFF;
        paintCounter(buffer, n);
        width = kWidth;
        height = kHeight;
        length = kWidth * kHeight * 3 / 2;
        std::lock_guard<std::mutex> lock(mutex_);
        if (measuring_) times_.emplace_back(n, nowNs());
    }
    void OutAveRemoteYuv(unsigned char* data, int, int streamId, int width, int) override {
        const auto now = Clock::now();
        std::lock_guard<std::mutex> lock(mutex_);
        PlayFigures& play = plays_[streamId];
        if (measuring_) noteGap(play, now);
        ++play.frames;
        play.last = now;
        if (!counters_ || !measuring_) return;
        const unsigned n = readCounter(data, width);
        if (n == lastCounter_) return;  // a repeated frame
        lastCounter_ = n;
        times_.emplace_back(n, nowNs());
    }
    void startMeasuring(bool counters) {
        std::lock_guard<std::mutex> lock(mutex_);
        counters_ = counters;
        measuring_ = true;
        measureStart_ = Clock::now();
        for (auto& entry : plays_) entry.second.longestGapMs = 0;
    }
    // The time from the window's start to a play's first frame, and from its last to the end, count
    // as gaps too: a play frozen through the whole window shows the whole window.
    void stopMeasuring() {
        const auto now = Clock::now();
        std::lock_guard<std::mutex> lock(mutex_);
        measuring_ = false;
        for (auto& entry : plays_) noteGap(entry.second, now);
    }
    std::map<int, PlayFigures> plays() {
        std::lock_guard<std::mutex> lock(mutex_);
        return plays_;
    }
    std::vector<std::pair<unsigned, long long>> times() {
        std::lock_guard<std::mutex> lock(mutex_);
        return times_;
    }

private:
    void noteGap(PlayFigures& play, Clock::time_point now) {
        const auto since = std::max(play.last, measureStart_);
        play.longestGapMs = std::max(play.longestGapMs, std::chrono::duration<double, std::milli>(now - since).count());
    }

    Clock::time_point measureStart_{};
    std::atomic<unsigned> next_{1};
    std::mutex mutex_;
    std::map<int, PlayFigures> plays_;
    std::vector<std::pair<unsigned, long long>> times_;  // (counter, monotonic ns) pulled or decoded
    bool measuring_ = false, counters_ = false;
    unsigned lastCounter_ = 0;
};

bool readLine(std::string& line) {
    line.clear();
    char c;
    while (read(STDIN_FILENO, &c, 1) == 1) {
        if (c == '\n') return true;
        line += c;
    }
    return false;
}

int publish(int port, bool external) {
    int id = -1;
    if (AveStartPublishStream(&id, AVE_MEDIA_BOTH, kVideoId, kAudioId, 1, 2, 15, 900, kWidth, kHeight, 0, "{}",
                              "127.0.0.1", port) != 0)
        return -1;
    AveSetVideoSendCodec(id, 2, kWidth, kHeight, 600, 900, 450, 675, kFps, "VP8", 0, false, 1, true);
    if ((external ? AveStartVideoFakeCapture(id, 0, nullptr) : AveStartVideoCapture(id, 0, nullptr)) != 0) return -1;
    AveSetAudioSendCodec(id, 15);
    if (AveStartAudioSend(id) != 0) return -1;
    return id;
}

int play(int port, unsigned n) {
    int id = -1;
    if (AveStartPlayStream(&id, AVE_MEDIA_BOTH, 20000 + 2 * n, 20001 + 2 * n, kVideoId, kAudioId, 1, 2, 900, kWidth,
                           kHeight, 15, "{}", "127.0.0.1", port) != 0)
        return -1;
    AveSetVideoReceiveCodec(id, 2, kWidth, kHeight, 600, 900, 450, 675, kFps, "VP8");
    AveStartRendererVideo(id, nullptr);
    AveStartAudioReceive(id);
    AveStartAudioPlayout(id);
    return id;
}

// One side: publishes (role "publish" / "publish-external") or plays (role "play", `count` plays);
// says "ready", measures from "go" for `seconds`, prints its figures and "done", and ends when its
// standard input closes. Lines: "cpu <percent>", "play <frames/s> <longest gap ms>", "t <n> <ns>".
int runSide(const std::string& role, int port, int seconds, int count) {
    SideObserver observer;
    AveCreate(0, 1, 3);
    AveSetSDKSink(&observer);
    avetest::setRealDevicesListed(false);
    avetest::setSyntheticDeviceCount(1, 1);
    const bool publishing = role != "play";
    std::vector<int> ids;
    if (publishing) {
        ids.push_back(publish(port, role == "publish-external"));
    } else {
        for (int i = 0; i < count; ++i) ids.push_back(play(port, static_cast<unsigned>(i)));
        const auto start = Clock::now();
        while (Clock::now() - start < kReadyLimit && observer.plays().size() < ids.size())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (std::find(ids.begin(), ids.end(), -1) != ids.end()) {
        std::printf("failed\n");
        std::fflush(stdout);
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    std::string line;
    if (!readLine(line) || line != "go") return 1;
    const auto before = observer.plays();
    const double cpu = zvproc::cpuSeconds(0);
    const auto start = Clock::now();
    observer.startMeasuring(role != "publish");
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    observer.stopMeasuring();
    const double window = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("cpu %.2f\n", (zvproc::cpuSeconds(0) - cpu) / window * 100.0);
    auto after = observer.plays();
    for (int id : ids) {
        if (publishing) break;
        const long frames = after[id].frames - before.at(id).frames;
        std::printf("play %.2f %.1f\n", frames / window, after[id].longestGapMs);
    }
    const auto link = avetest::linkCounters(ids.front());
    std::printf("link %ld %ld\n", link.retransmissions, link.keyFrameRequests);
    for (const auto& [n, ns] : observer.times()) std::printf("t %u %lld\n", n, ns);
    std::printf("done\n");
    std::fflush(stdout);
    while (readLine(line)) {
    }
    for (int id : ids) {
        if (publishing)
            AveStopPublishStream(id, AVE_MEDIA_BOTH, kVideoId, kAudioId);
        else
            AveStopPlayStream(id, AVE_MEDIA_BOTH, 0, 0);
    }
    AveSetSDKSink(nullptr);
    return 0;
}

// ---- the relay process -----------------------------------------------------------------------

struct Side {
    pid_t pid = -1;
    FILE* out = nullptr;  // its standard output
    int in = -1;          // its standard input
};

struct Figures {
    double cpu = 0;
    std::vector<std::pair<double, double>> plays;  // (frames/s, longest gap ms)
    std::map<unsigned, long long> times;
    long retransmissions = 0, keyFrameRequests = 0;  // see avetest::LinkCounters
    bool ok = false;
};

Side spawn(const std::vector<std::string>& args) {
    int toChild[2], fromChild[2];
    Side side;
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return side;
    // Made before the fork: the child of a threaded process may only exec.
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    side.pid = fork();
    if (side.pid == 0) {
        dup2(toChild[0], STDIN_FILENO);
        dup2(fromChild[1], STDOUT_FILENO);
        close(toChild[1]);
        close(fromChild[0]);
        execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    side.in = toChild[1];
    side.out = fdopen(fromChild[0], "r");
    return side;
}

bool expectLine(Side& side, const char* word) {
    char line[256];
    while (side.out && std::fgets(line, sizeof line, side.out)) {
        if (std::strncmp(line, word, std::strlen(word)) == 0) return true;
        if (std::strncmp(line, "failed", 6) == 0) return false;
    }
    return false;
}

void say(Side& side, const char* line) { [[maybe_unused]] ssize_t n = write(side.in, line, std::strlen(line)); }

Figures collect(Side& side) {
    Figures figures;
    char line[256];
    while (side.out && std::fgets(line, sizeof line, side.out)) {
        double a = 0, b = 0;
        unsigned n = 0;
        long long ns = 0;
        if (std::sscanf(line, "cpu %lf", &a) == 1) figures.cpu = a;
        if (std::sscanf(line, "play %lf %lf", &a, &b) == 2) figures.plays.emplace_back(a, b);
        if (std::sscanf(line, "t %u %lld", &n, &ns) == 2) figures.times.emplace(n, ns);
        if (std::sscanf(line, "link %ld %ld", &figures.retransmissions, &figures.keyFrameRequests) == 2) continue;
        if (std::strncmp(line, "done", 4) == 0) {
            figures.ok = true;
            break;
        }
    }
    return figures;
}

void end(Side& side) {
    if (side.in >= 0) close(side.in);
    if (side.out) std::fclose(side.out);
    if (side.pid > 0) waitpid(side.pid, nullptr, 0);
    side = Side();
}

std::string self;

// A publisher and a player process through the relay, measured over the same window.
bool runPair(int port, int seconds, const std::string& publishRole, int plays, Figures& publisher, Figures& player) {
    const std::string portText = std::to_string(port), secondsText = std::to_string(seconds);
    Side pub = spawn({self, "--role", publishRole, "--port", portText, "--seconds", secondsText});
    if (!expectLine(pub, "ready")) {
        end(pub);
        return false;
    }
    Side sub =
        spawn({self, "--role", "play", "--port", portText, "--seconds", secondsText, "--count", std::to_string(plays)});
    const bool ready = expectLine(sub, "ready");
    if (ready) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        say(pub, "go\n");
        say(sub, "go\n");
        publisher = collect(pub);
        player = collect(sub);
    }
    end(sub);
    end(pub);
    return ready && publisher.ok && player.ok;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(p * values.size()))];
}

std::vector<int> numbers(const char* text) {
    std::vector<int> values;
    std::stringstream stream(text);
    std::string item;
    while (std::getline(stream, item, ',')) values.push_back(std::atoi(item.c_str()));
    return values;
}

}  // namespace

int main(int argc, char** argv) {
    // The engine ends as main returns.
    const ave::EngineOwner engine;
    self = argv[0];
    int seconds = 5, busy = 0, count = 1, port = 0;
    std::string role;
    std::vector<int> playerCounts = {1, 8}, losses = {5, 20};
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--seconds")) seconds = std::max(1, std::atoi(argv[i + 1]));
        if (!std::strcmp(argv[i], "--players")) playerCounts = numbers(argv[i + 1]);
        if (!std::strcmp(argv[i], "--loss")) losses = numbers(argv[i + 1]);
        if (!std::strcmp(argv[i], "--busy")) busy = std::max(0, std::atoi(argv[i + 1]));
        if (!std::strcmp(argv[i], "--role")) role = argv[i + 1];
        if (!std::strcmp(argv[i], "--port")) port = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--count")) count = std::max(1, std::atoi(argv[i + 1]));
    }
    if (role == "busy") {
        for (int i = 0; i < count; ++i)
            std::thread([] {
                volatile unsigned long spin = 0;
                while (true) ++spin;
            }).detach();
        std::string line;
        while (readLine(line)) {
        }
        return 0;
    }
    if (!role.empty()) return runSide(role, port, seconds, count);

    signal(SIGPIPE, SIG_IGN);
    orvane::localserver::ServerLog log;
    log.setQuiet(true);
    orvane::localserver::MediaRelay relay(log);
    std::string error;
    if (!relay.start("127.0.0.1", 0, error)) {
        std::fprintf(stderr, "relay: %s\n", error.c_str());
        return 1;
    }
    Side load;
    if (busy > 0) load = spawn({self, "--role", "busy", "--count", std::to_string(busy)});
    std::printf("load: %d busy loops in another process\n", busy);

    Figures publisher, player;
    if (runPair(relay.port(), seconds, "publish", 1, publisher, player) && !player.plays.empty())
        std::printf("cpu: publish 640x360@15 VP8+Opus %.1f %% of a core, one play %.1f %% (%.1f frames/s)\n",
                    publisher.cpu, player.cpu, player.plays[0].first);
    else
        std::printf("cpu: the publish or play did not start\n");

    if (runPair(relay.port(), seconds, "publish-external", 1, publisher, player)) {
        std::vector<double> latencies;
        for (const auto& [n, decodedNs] : player.times) {
            auto pulled = publisher.times.find(n);
            if (pulled != publisher.times.end() && decodedNs >= pulled->second)
                latencies.push_back((decodedNs - pulled->second) / 1e6);
        }
        std::printf("latency: pulled to decoded through the relay: p50 %.1f ms, p99 %.1f ms (%zu frames)\n",
                    percentile(latencies, 0.5), percentile(latencies, 0.99), latencies.size());
    }

    for (int percent : losses) {
        relay.setLoss(kVideoId, {percent, 7, 1});
        if (runPair(relay.port(), seconds, "publish", 1, publisher, player) && !player.plays.empty())
            std::printf(
                "loss %d %%: %.1f frames/s, longest freeze %.0f ms, play %.1f %% of a core; packets asked "
                "for %ld, resent %ld; key frames asked for %ld, made %ld\n",
                percent, player.plays[0].first, player.plays[0].second, player.cpu, player.retransmissions,
                publisher.retransmissions, player.keyFrameRequests, publisher.keyFrameRequests);
        relay.clearLoss();
    }

    for (int plays : playerCounts) {
        if (!runPair(relay.port(), seconds, "publish", plays, publisher, player) || player.plays.empty()) {
            std::printf("players %3d: did not start\n", plays);
            continue;
        }
        double lowest = 1e9, sum = 0;
        for (const auto& figures : player.plays) {
            lowest = std::min(lowest, figures.first);
            sum += figures.first;
        }
        std::printf("players %3d: lowest %.1f frames/s, mean %.1f, %.1f %% of a core per play\n", plays, lowest,
                    sum / player.plays.size(), player.cpu / plays);
    }
    using orvane::localserver::RelayCounter;
    std::printf(
        "relay: %llu copies forwarded, %llu retransmitted, %llu lost by the loss fault, %llu resends nobody "
        "asked for, %llu NACKs beyond a player's share\n",
        static_cast<unsigned long long>(relay.count(RelayCounter::RtpForwarded)),
        static_cast<unsigned long long>(relay.count(RelayCounter::Retransmitted)),
        static_cast<unsigned long long>(relay.count(RelayCounter::DroppedByLoss)),
        static_cast<unsigned long long>(relay.count(RelayCounter::DroppedUnasked)),
        static_cast<unsigned long long>(relay.count(RelayCounter::DroppedFeedback)));
    if (load.pid > 0) {
        kill(load.pid, SIGKILL);
        end(load);
    }
    relay.stop();
    return 0;
}
