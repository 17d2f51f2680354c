// Frames cut, decoded and dispatched per second on one core.
//   BM_CutFrames/<body bytes>: the transports' frame cutter alone, reading as the TCP transport does
//     (the header, then exactly the announced body).
//   BM_DecodeAndDispatch/<type>: a received frame read into a packet (the observer's copy) and
//     dispatched by the signal manager to stand-in managers that build the public record; one thread.
//   BM_TcpToDispatch: the whole receive path over a real TCP connection on 127.0.0.1 - TCP
//     transport thread, observer, the manager's dispatch worker - for batches of chat pushes.
//     Run it under `taskset -c 0` to hold every thread to one core.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Sdk/signal/framecutter.h"
#include "Sdk/signal/packagebean.h"
#include "Sdk/signal/signalmanager.h"
#include "Sdk/utils/jsonutil.h"
#include "standin_managers.h"

namespace {

using namespace zuva;

constexpr int kRing = 1024;  // distinct frames per benchmark; the index chain runs through them

// Discards the manager's log lines, so the measured loops spend nothing on writing them.
class NoEvents : public SignalEventSink {
public:
    void logInfo(uint32_t, const std::string&, bool) override {}
    void logError(uint32_t, const std::string&) override {}
};

// A push body as the server sends it, with its place in the index chain.
std::string pushBody(char type, int n) {
    // The indexes are strings, and each frame's current_index is the next frame's last_index: n =
    // 5 gives "5" and "6", n = 6 gives "6" and "7".
    Json::Value body(Json::objectValue);
    body["last_index"] = std::to_string(n);
    body["current_index"] = std::to_string(n + 1);
    // JSON kept as text: it goes into the body as a string value, so its quotes are escaped again
    // when the body is written.
    const std::string profile =
        R"({"userId":"u)" + std::to_string(n) + R"(","userNickName":"Student )" + std::to_string(n) +
        R"(","role":2,"loginId":"l1","os":"mac","sdk":"5","device":"mac"})";
    switch (type) {
    case S2C_CHAT:
        body["send_session_id"] = "session-" + std::to_string(n);
        body["receive_session_id"] = "";
        // The sum does not fit 32 bits, so it is stored as jsoncpp's 64-bit integer.
        body["add_time"] = Json::Int64(1700000000000LL + n);
        body["message"] = "Good morning, this is chat line " + std::to_string(n);
        break;
    case S2C_RPC:
        body["send_session_id"] = "session-" + std::to_string(n);
        body["receive_session_id"] = "";
        body["add_time"] = Json::Int64(1700000000000LL + n);
        body["message"] = R"({"cmd":"page","page":)" + std::to_string(n % 40) + R"(,"board":"main"})";
        body["type"] = 12;
        body["delay"] = 0;
        body["send_type"] = 1;
        break;
    case S2C_USER_IN:
        body["room_sdk_id"] = "room-1";
        body["session_id"] = "session-" + std::to_string(n);
        body["session_extend"] = "{}";
        body["user_extend"] = profile;
        break;
    case S2C_USER_NUM:
        body["value"] = n;
        break;
    case S2C_STATUS_ADD: {
        Json::Value extend(Json::objectValue);
        extend["room_sdk_id"] = "room-1";
        extend["session_id"] = "session-" + std::to_string(n);
        extend["session_extend"] = "{}";
        extend["user_extend"] = profile;
        // Two ids per frame that no other n shares: n = 3 gives 6 and 7, n = 4 gives 8 and 9.
        extend["stream_info"] = R"({"aid":)" + std::to_string(2 * n) + R"(,"vid":)" + std::to_string(2 * n + 1) +
                                R"(,"videoWidth":640,"videoHeight":360,"isLive":true})";
        body["session_id"] = "session-" + std::to_string(n);
        body["status_id"] = "status-" + std::to_string(n);
        body["tag"] = "stream";
        // The record is written to text before it goes in, so the profile inside it ends up
        // escaped twice, and a reader has to parse level by level.
        body["status_extend"] = json::write(extend);
        break;
    }
    case S2C_PKG: {
        body = Json::Value(Json::objectValue);  // package pushes carry no index
        Json::Value inner(Json::objectValue);
        inner["message"] = "package " + std::to_string(n);
        inner["type"] = 3;
        body["body"] = json::write(inner);
        break;
    }
    // A type without a case gets a body holding just the two indexes.
    default:
        break;
    }
    return json::write(body);
}

// Builds the frames for n = 0 to 1023 ahead of the timed loop, so that writing JSON is not
// measured. Each entry owns its bytes, header included.
std::vector<std::vector<char>> frameRing(char type) {
    std::vector<std::vector<char>> ring;
    for (int n = 0; n < kRing; ++n) {
        ring.push_back(PackageBean(type, pushBody(type, n)).frameBuffer);
    }
    return ring;
}

SignalManager& signalManager() {
    static NoEvents events;
    static SignalManager* manager = [] {
        zvbench::installStandIns();
        return new SignalManager(SignalManager::Timings(), &events);  // lives for the process
    }();
    return *manager;
}

void BM_CutFrames(benchmark::State& state) {
    const std::string body(static_cast<size_t>(state.range(0)), 'x');
    const std::vector<char> frame = PackageBean(S2C_CHAT, body).frameBuffer;
    FrameCutter cutter;
    long long frames = 0;
    // Made once outside the loop; counting here means that only frames the cutter really delivered
    // enter the totals.
    const FrameCutter::Deliver deliver = [&frames](char*, int) { ++frames; };
    for (auto _ : state) {
        size_t at = 0;
        while (at < frame.size()) {
            // The cutter says how much it wants next, and the limit keeps the copy inside the
            // frame. The bytes must be in space() before received() is told their count. One
            // cutter serves all iterations, so each must end on a frame boundary.
            const size_t count = std::min(cutter.wanted(), frame.size() - at);
            std::memcpy(cutter.space(), frame.data() + at, count);
            at += count;
            cutter.received(count, deliver);
        }
    }
    state.SetItemsProcessed(frames);
    state.SetBytesProcessed(frames * static_cast<long long>(frame.size()));
}
BENCHMARK(BM_CutFrames)->Arg(100)->Arg(1000)->Arg(10000)->Arg(kMaxPackageBodySize);

void BM_DecodeAndDispatch(benchmark::State& state) {
    const char type = static_cast<char>(state.range(0));
    const auto ring = frameRing(type);
    SignalManager& manager = signalManager();
    // A static call, not tied to one manager: it clears the index left by an earlier run, since
    // the ring starts again at last_index "0".
    SignalManager::cancelLastIndex();
    const long long before = zvbench::dispatched().load();
    size_t next = 0;
    for (auto _ : state) {
        const std::vector<char>& frame = ring[next];
        // Wraps after frame 1023, whose current_index is "1024", to frame 0, so the chain is
        // continuous within a lap and starts over between laps.
        next = (next + 1) % ring.size();
        manager.msgCallBack(SignalManager::kServerType,
                            new PackageBean(frame.data(), static_cast<int>(frame.size())));
    }
    state.SetItemsProcessed(state.iterations());
    // The counter is a running total for the process, hence the difference. A result of 1 means
    // one dispatch per frame on average; 900 dispatches over 1000 iterations would show 0.9.
    state.counters["reached_manager"] =
        static_cast<double>(zvbench::dispatched().load() - before) / static_cast<double>(state.iterations());
    state.SetLabel(std::string("type '") + type + "', body ~" + std::to_string(pushBody(type, 500).size()) + " B");
}
BENCHMARK(BM_DecodeAndDispatch)
    ->Arg(S2C_CHAT)
    ->Arg(S2C_RPC)
    ->Arg(S2C_USER_IN)
    ->Arg(S2C_USER_NUM)
    ->Arg(S2C_PKG)
    ->Arg(S2C_STATUS_ADD);

// A server on 127.0.0.1 that accepts one connection and writes what it is given.
class PushServer {
public:
    // The port is left at 0, so the kernel picks a free one and getsockname reads it back. The
    // socket is already listening when the constructor returns, so a client can connect before
    // acceptOne is called.
    PushServer() {
        listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        listen(listenFd, 1);
        socklen_t length = sizeof(addr);
        getsockname(listenFd, reinterpret_cast<sockaddr*>(&addr), &length);
        port = ntohs(addr.sin_port);
    }
    ~PushServer() {
        if (connection >= 0) close(connection);
        close(listenFd);
    }
    void acceptOne() { connection = accept(listenFd, nullptr, nullptr); }
    // send may take only part of the bytes, so the loop goes on from where it stopped.
    // MSG_NOSIGNAL turns a closed connection into a false result instead of a SIGPIPE that would
    // end the process.
    bool push(const std::string& bytes) {
        size_t at = 0;
        while (at < bytes.size()) {
            const ssize_t sent = send(connection, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (sent <= 0) return false;
            at += static_cast<size_t>(sent);
        }
        return true;
    }
    int port = 0;

private:
    int listenFd = -1;
    int connection = -1;
};

void BM_TcpToDispatch(benchmark::State& state) {
    constexpr int kBatch = 20000;
    std::string batch;
    for (int n = 0; n < kBatch; ++n) {
        const auto frame = PackageBean(S2C_CHAT, pushBody(S2C_CHAT, n)).frameBuffer;
        batch.append(frame.begin(), frame.end());
    }
    signalManager();  // stand-ins installed
    NoEvents events;
    // A manager of its own, because this benchmark starts and stops its service.
    SignalManager manager(SignalManager::Timings(), &events);
    PushServer server;
    manager.SetServerList({CServer("127.0.0.1", server.port)});
    manager.startService();
    // Blocks until the manager's transport connects, so it has to follow startService.
    server.acceptOne();
    for (auto _ : state) {
        // Every batch repeats indexes 0 to 19999, so the index is cleared before each one.
        SignalManager::cancelLastIndex();
        const long long target = zvbench::dispatched().load() + kBatch;
        // Writing on a second thread lets this one watch the count while send blocks on a full
        // socket buffer.
        std::thread writer([&] { server.push(batch); });
        // An iteration ends once 20000 more dispatches are counted; the polling adds roughly 200
        // microseconds at most, spread over the whole batch.
        while (zvbench::dispatched().load() < target) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        writer.join();
    }
    // Stops the service while the server still exists: declared later, the server is destroyed
    // before the manager.
    manager.StopService();
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(batch.size()));
}
// Real time is used because the work happens on other threads while this one mostly sleeps, so its
// own CPU time would say little.
BENCHMARK(BM_TcpToDispatch)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
