// One SDK member in a process of its own, driven over standard input and output. It links the
// shared libZvMediaSdk and uses only what that library exports.
//
// Options: --timings <name=ms,...>   the signalling periods (ZvSignalSdk::configureTimings); the
//                                     program ends with status 2 when they are refused.
//
// Commands, one per line; <n> is a number the caller picks, echoed with the receipt's outcome:
//   init <select-url>                      setCustomServer + initSdk, every listener registered
//   login <n> <user-id>                    join <n> <room-id> <nickname> <role>
//   chat <n> <text...>                     uchat <n> <session-id> <text...>
//   rpc <n> <type> <text...>               urpc <n> <session-id> <type> <text...>
//   snap <n> <key> <type> <text...>        rmsnap <n> <key>
//   pkg <n> <type> <text...>               publish <n> <aid> <vid>     unpublish <n> <aid> <vid>
//   rtmp <n> <aid_vid> <json>              leave <n>      logout
//   query                                  -> Q session=<id> udp=<0|1> login=<0|1> joined=<0|1> users=<id,...>
//   echo <type> [packet]                   answer every remote call "ping <k>" of <type> with "pong <k>"
//   pingpong <count> <type> [packet]       -> P <count> <p50 us> <p99 us> <max us> (round trips of broadcast calls)
//                                          "packet": the calls go as signalling packets (sendTcpBroadcastRpc)
//                                          instead of room HTTP calls
//   media <media-service-url>              ZvMediaSdk: setServerAddr + initSdk, a media listener registered
//                                          -> "M ready" once the engine runs
//   mpublish                               publish the first camera and the default microphone
//                                          -> "M publishing <media-id>"
//   mplay <media-id>                       play a stream another member announced
//   frames <media-id>                      -> F <id> <count> <width> <height> <length> <changes>
//                                          (decoded frames; changes: frames whose picture differed)
//   mstop                                  stop the own publish and every play
//   mpublishext                            publish external 640x360 frames at 15 fps, each carrying
//                                          its number (see framecounter.h) -> "M publishing <media-id>"
//   sent                                   -> S <number>:<steady ns> ... (when each external frame was given)
//   numbers                                read the number of every decoded frame from now on
//   received <media-id>                    -> V <number>:<steady ns> ... (when each number was first decoded)
//   quit
// Output: "R <n> success" / "R <n> error[:<text>]" for receipts, "E <event> ..." for listener events
// (media: "E mstreamCreate <id>", "E mstreamResult <id> <1|0> <code>", "E mstreamDestory <id>",
// "E mediaDisconnect <id>", "E mediaConnect <id>"),
// "ok <command>" once a command has been handed to the SDK.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <list>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Sdk/zvsignalsdk.h"
#include "framecounter.h"
#include "zvmediasdk.h"
#include "zvsdkowner.h"

using zuva::ZvMediaSdk;
using zuva::ZvSignalSdk;

namespace {

constexpr const char* kOrganizationKey = "0123456789abcdef0123456789abcdef";
constexpr int kVersionNumber = 6;

std::mutex outputMutex;

void emit(const std::string& line) {
    std::lock_guard<std::mutex> lock(outputMutex);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

class Receipt : public zuva::ReceiptListener {
public:
    explicit Receipt(std::string number) : number(std::move(number)) {}
    void onSuccess() override { emit("R " + number + " success"); }
    void onError() override { emit("R " + number + " error"); }
    void onError(const std::string& text) override { emit("R " + number + " error:" + text); }

private:
    const std::string number;
};

// Pairs "ping <k>" calls with their "pong <k>" answers.
class PingPong {
public:
    void setEchoType(long long type, bool packets) {
        std::lock_guard<std::mutex> lock(mutex);
        echoType = type;
        echoPackets = packets;
    }
    // True when the call belonged to the ping-pong and needs no event line.
    bool take(const zuva::Rpc& rpc) {
        long long answerType = -1;
        long long waitType = -1;
        bool packets = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            answerType = echoType;
            waitType = pingType;
            packets = echoPackets;
        }
        const std::string message = rpc.getMessage();
        if (rpc.getType() == answerType && message.rfind("ping ", 0) == 0) {
            send("pong " + message.substr(5), answerType, packets);
            return true;
        }
        if (rpc.getType() == waitType && message.rfind("pong ", 0) == 0) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                answered = message.substr(5);
            }
            changed.notify_all();
            return true;
        }
        return false;
    }

    void run(int count, long long type, bool packets) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            pingType = type;
        }
        std::vector<long long> micros;
        for (int k = 0; k < count; ++k) {
            const std::string id = std::to_string(k);
            const auto start = std::chrono::steady_clock::now();
            send("ping " + id, type, packets);
            std::unique_lock<std::mutex> lock(mutex);
            if (!changed.wait_for(lock, std::chrono::seconds(5), [&] { return answered == id; })) {
                emit("P failed at " + id);
                return;
            }
            micros.push_back(
                std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start)
                    .count());
        }
        std::sort(micros.begin(), micros.end());
        auto at = [&micros](double share) {
            return micros[std::min(micros.size() - 1, static_cast<size_t>(share * static_cast<double>(micros.size())))];
        };
        emit("P " + std::to_string(micros.size()) + " " + std::to_string(at(0.5)) + " " + std::to_string(at(0.99)) +
             " " + std::to_string(micros.back()));
    }

private:
    static void send(const std::string& message, long long type, bool packets) {
        if (packets) {
            ZvSignalSdk::getInstance()->sendTcpBroadcastRpc(message, type, 0, nullptr);
        } else {
            ZvSignalSdk::getInstance()->sendBroadcastRpc(message, type, 0, nullptr);
        }
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool echoPackets = false;
    long long echoType = -1;
    long long pingType = -1;
    std::string answered;
};

PingPong pingPong;

class Listeners : public zuva::UserListener,
                  public zuva::ConnectListener,
                  public zuva::ChatListener,
                  public zuva::RpcListener,
                  public zuva::PkgListener,
                  public zuva::StreamListener {
public:
    // UserListener
    void onUserIn(const zuva::User& user) override { emit("E userIn " + user.getSession_id() + " " + user.userId()); }
    void onUserOut(const zuva::User& user) override { emit("E userOut " + user.getSession_id() + " " + user.userId()); }
    void onUserDisconnect(const zuva::User& user) override {
        emit("E userDisconnect " + user.getSession_id() + " " + user.userId());
    }
    void onSelfDisconnect() override { emit("E selfDisconnect"); }
    void onSelfConnect() override { emit("E selfConnect"); }
    void onLoginResult(bool success, const std::string&) override {
        emit(std::string("E loginResult ") + (success ? "1" : "0"));
    }
    void onLeaveRoomResult(bool success) override { emit(std::string("E leaveResult ") + (success ? "1" : "0")); }

    // ConnectListener
    void onSessionConnected() override { emit("E sessionConnected"); }
    void onSessionFailed() override { emit("E sessionFailed"); }
    void onSessionOff() override { emit("E sessionOff"); }

    // ChatListener
    void onChatReceive(const zuva::Chat& chat) override {
        emit("E chat " + chat.getSend_session_id() + " " + chat.userId() + " " + chat.getMessage());
    }

    // RpcListener
    void onRpcReceive(const zuva::Rpc& rpc) override {
        if (pingPong.take(rpc)) return;
        emit("E rpc " + rpc.getSend_session_id() + " " + rpc.userId() + " " + std::to_string(rpc.getType()) + " " +
             rpc.getMessage());
    }
    void onSnapshotReceive(const std::map<std::string, zuva::Rpc>& snapshots) override {
        std::string line = "E snapshots";
        for (const auto& entry : snapshots) line += " " + entry.first + "=" + entry.second.getMessage();
        emit(line);
    }

    // PkgListener
    void onPkgReceive(const zuva::Pkg& pkg) override {
        emit("E pkg " + std::to_string(pkg.getType()) + " " + pkg.getMessage());
    }

    // StreamListener
    void onStreamCreated(const zuva::Stream& stream) override {
        emit("E streamCreated " + stream.getSession_id() + " " + stream.getStreamId());
    }
    void onStreamDestroyed(const zuva::Stream& stream) override {
        emit("E streamDestroyed " + stream.getSession_id() + " " + stream.getStreamId());
    }
};

long long steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The media side: stream results and ends as event lines, decoded frames counted per id.
class MediaEvents : public zuva::ZvMediaListener {
public:
    void onStreamCreate(const std::string& id, const zuva::Stream&) override { emit("E mstreamCreate " + id); }
    void onStreamDestory(const std::string& id) override { emit("E mstreamDestory " + id); }
    void onStreamResult(const std::string& id, bool success, const std::string&, int code) override {
        emit("E mstreamResult " + id + " " + (success ? "1" : "0") + " " + std::to_string(code));
    }
    void mediaDisconnect(const std::string& id) override { emit("E mediaDisconnect " + id); }
    void mediaConnect(const std::string& id) override { emit("E mediaConnect " + id); }
    void onYuvData(const std::string& id, unsigned char* data, int length, int width, int height) override {
        const size_t hash = data && length > 0 ? std::hash<std::string>()(std::string(
                                                     reinterpret_cast<const char*>(data), static_cast<size_t>(length)))
                                               : 0;
        std::lock_guard<std::mutex> lock(mutex);
        Frames& frames = seen[id];
        if (frames.count > 0 && hash != frames.lastHash) ++frames.changes;
        ++frames.count;
        frames.lastHash = hash;
        frames.width = width;
        frames.height = height;
        frames.length = length;
        if (numbered && data && width >= e2e::FrameCounter::kBits * e2e::FrameCounter::kBlock + 8) {
            const unsigned number = e2e::FrameCounter::read(data, width);
            frames.firstSeen.emplace(number, steadyNs());
        }
    }
    void readNumbers() { numbered = true; }
    std::string receivedLine(const std::string& id) {
        std::lock_guard<std::mutex> lock(mutex);
        std::string line = "V";
        for (const auto& entry : seen[id].firstSeen) {
            line += " " + std::to_string(entry.first) + ":" + std::to_string(entry.second);
        }
        return line;
    }
    std::string framesLine(const std::string& id) {
        std::lock_guard<std::mutex> lock(mutex);
        const Frames& frames = seen[id];
        return "F " + id + " " + std::to_string(frames.count) + " " + std::to_string(frames.width) + " " +
               std::to_string(frames.height) + " " + std::to_string(frames.length) + " " +
               std::to_string(frames.changes);
    }

private:
    struct Frames {
        long count = 0;
        int width = 0;
        int height = 0;
        int length = 0;
        long changes = 0;
        size_t lastHash = 0;
        std::map<unsigned, long long> firstSeen;
    };
    std::atomic<bool> numbered{false};
    std::mutex mutex;
    std::map<std::string, Frames> seen;
};

// External frames for a publish: numbered pictures at 15 fps until stopped, with the time each
// was handed over.
class FrameFeeder {
public:
    static constexpr int kWidth = 640, kHeight = 360, kFps = 15;

    ~FrameFeeder() { stop(); }
    void start(const std::string& id) {
        mediaId = id;
        running = true;
        thread = std::thread([this] { feed(); });
    }
    void stop() {
        running = false;
        if (thread.joinable()) thread.join();
    }
    std::string sentLine() {
        std::lock_guard<std::mutex> lock(mutex);
        std::string line = "S";
        for (const auto& entry : sent) line += " " + std::to_string(entry.first) + ":" + std::to_string(entry.second);
        return line;
    }

private:
    void feed() {
        auto next = std::chrono::steady_clock::now();
        for (unsigned number = 1; running; ++number) {
            const std::vector<unsigned char> frame = e2e::FrameCounter::paint(number & 0xffff, kWidth, kHeight);
            {
                std::lock_guard<std::mutex> lock(mutex);
                sent.emplace_back(number & 0xffff, steadyNs());
            }
            ZvMediaSdk::getInstance()->setYuvData(mediaId, frame.data(), kWidth, kHeight);
            next += std::chrono::milliseconds(1000 / kFps);
            std::this_thread::sleep_until(next);
        }
    }

    std::string mediaId;
    std::atomic<bool> running{false};
    std::thread thread;
    std::mutex mutex;
    std::vector<std::pair<unsigned, long long>> sent;
};

std::string rest(std::istringstream& in) {
    std::string text;
    std::getline(in, text);
    if (!text.empty() && text[0] == ' ') text.erase(0, 1);
    return text;
}

zuva::Stream streamOf(unsigned aid, unsigned vid) {
    zuva::Stream stream;
    stream.setStreamInfo("{\"aid\":" + std::to_string(aid) + ",\"vid\":" + std::to_string(vid) +
                         ",\"video_width\":640,\"video_height\":360}");
    return stream;
}

std::string query() {
    ZvSignalSdk* sdk = ZvSignalSdk::getInstance();
    std::string users;
    for (const zuva::User& user : sdk->getUserList()) users += (users.empty() ? "" : ",") + user.getSession_id();
    return "Q session=" + sdk->getSelfSessionId() + " udp=" + (sdk->isUdp() ? "1" : "0") +
           " login=" + (sdk->isLogin() ? "1" : "0") + " joined=" + (sdk->isJoinedRoom() ? "1" : "0") +
           " users=" + users;
}

}  // namespace

int main(int argc, char** argv) {
    // The library's parts: destroyed as main returns, after the listeners have been taken out.
    const zuva::ZvSdkOwner sdkOwner;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--timings" && i + 1 < argc && ZvSignalSdk::configureTimings(argv[++i])) continue;
        std::fprintf(stderr, "sdkdriver: refused argument %s\n", arg.c_str());
        return 2;
    }
    // A member on a headless machine publishes the engine's synthetic camera and microphone (the
    // caller's environment may ask otherwise).
    setenv("ZV_RTC_SYNTHETIC_DEVICES", "1", 0);
    ZvSignalSdk* sdk = ZvSignalSdk::getInstance();
    Listeners listeners;
    // Never freed: the media SDK may still deliver while the process ends.
    static auto* mediaEvents = new MediaEvents();
    std::string ownMediaId;
    bool mediaStarted = false;
    std::thread readyWatch;
    FrameFeeder feeder;
    // Never freed: an outcome may still arrive while the process ends.
    static auto* receipts = new std::list<Receipt>();
    auto receipt = [](const std::string& number) { return &receipts->emplace_back(number); };

    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string command;
        in >> command;
        std::string number;
        if (command == "init") {
            sdk->setCustomServer(rest(in));
            sdk->initSdk(kOrganizationKey, kVersionNumber, "");
            sdk->addUserListener(&listeners);
            sdk->addConnectListener(&listeners);
            sdk->addChatListener(&listeners);
            sdk->addRpcListener(&listeners);
            sdk->addPkgListener(&listeners);
            sdk->addStreamListener(&listeners);
        } else if (command == "login") {
            std::string userId;
            in >> number >> userId;
            sdk->login(userId, receipt(number));
        } else if (command == "join") {
            std::string roomId, nickname;
            int role = 2;
            in >> number >> roomId >> nickname >> role;
            zuva::User self;
            self.setUserNickName(nickname);
            self.setRole(role);
            sdk->joinRoom(self, roomId, "Room " + roomId, receipt(number));
        } else if (command == "chat") {
            in >> number;
            sdk->sendBroadcastChat(rest(in), receipt(number));
        } else if (command == "uchat") {
            std::string to;
            in >> number >> to;
            sdk->sendUnicastChat(rest(in), to, receipt(number));
        } else if (command == "rpc") {
            long long type = 0;
            in >> number >> type;
            sdk->sendBroadcastRpc(rest(in), type, 0, receipt(number));
        } else if (command == "urpc") {
            std::string to;
            long long type = 0;
            in >> number >> to >> type;
            sdk->sendUnicastRpc(rest(in), type, to, 0, receipt(number));
        } else if (command == "snap") {
            std::string key;
            long long type = 0;
            in >> number >> key >> type;
            sdk->sendBroadcastRpc(rest(in), key, type, 0, receipt(number));
        } else if (command == "rmsnap") {
            std::string key;
            in >> number >> key;
            sdk->removeSnapshot(key, receipt(number));
        } else if (command == "pkg") {
            long long type = 0;
            in >> number >> type;
            sdk->sendBroadcastPkg(rest(in), type, receipt(number));
        } else if (command == "publish" || command == "unpublish") {
            unsigned aid = 0, vid = 0;
            in >> number >> aid >> vid;
            if (command == "publish") {
                sdk->startPublishStream(streamOf(aid, vid), receipt(number));
            } else {
                sdk->stopPublishStream(streamOf(aid, vid), receipt(number));
            }
        } else if (command == "rtmp") {
            std::string streamId;
            in >> number >> streamId;
            sdk->startRtmp(streamId, rest(in), receipt(number));
        } else if (command == "leave") {
            in >> number;
            sdk->leaveRoom(receipt(number));
        } else if (command == "logout") {
            sdk->logout();
        } else if (command == "query") {
            emit(query());
            continue;
        } else if (command == "echo") {
            long long type = 0;
            std::string path;
            in >> type >> path;
            pingPong.setEchoType(type, path == "packet");
        } else if (command == "pingpong") {
            int count = 0;
            long long type = 0;
            std::string path;
            in >> count >> type >> path;
            pingPong.run(count, type, path == "packet");
            continue;
        } else if (command == "media") {
            ZvMediaSdk* media = ZvMediaSdk::getInstance();
            media->setServerAddr(rest(in));
            media->addMediaListener(mediaEvents);
            media->initSdk("zuva");
            mediaStarted = true;
            if (!readyWatch.joinable()) {
                readyWatch = std::thread([media] {
                    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                    while (!media->isInitFinished() && std::chrono::steady_clock::now() < deadline) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    }
                    emit(media->isInitFinished() ? "M ready" : "M engine not ready");
                });
            }
        } else if (command == "mpublish") {
            zuva::ZvMediaProfile profile;
            const std::vector<zuva::ZvDeviceInfo> cameras = ZvMediaSdk::getCameraList();
            if (!cameras.empty()) profile.setCameraInfo(cameras.front());
            ownMediaId = ZvMediaSdk::getInstance()->startPublish(profile);
            emit("M publishing " + ownMediaId);
        } else if (command == "mpublishext") {
            zuva::ZvMediaProfile profile;
            profile.setVideoDataSource(zuva::VideoDataSource_External);
            ownMediaId = ZvMediaSdk::getInstance()->startPublish(profile);
            feeder.start(ownMediaId);
            emit("M publishing " + ownMediaId);
        } else if (command == "sent") {
            emit(feeder.sentLine());
            continue;
        } else if (command == "received") {
            std::string id;
            in >> id;
            emit(mediaEvents->receivedLine(id));
            continue;
        } else if (command == "numbers") {
            mediaEvents->readNumbers();
        } else if (command == "mplay") {
            std::string id;
            in >> id;
            ZvMediaSdk::getInstance()->startPlay(id, zuva::ZvMediaProfile());
        } else if (command == "frames") {
            std::string id;
            in >> id;
            emit(mediaEvents->framesLine(id));
            continue;
        } else if (command == "mstop") {
            feeder.stop();
            if (!ownMediaId.empty()) ZvMediaSdk::getInstance()->stopPublish(ownMediaId);
            ZvMediaSdk::getInstance()->stopAllPlay();
        } else if (command == "quit") {
            break;
        } else {
            emit("unknown " + command);
            continue;
        }
        emit("ok " + command);
    }
    // The listeners go with main's frame: take them out first.
    sdk->removeUserListener(&listeners);
    sdk->removeConnectListener(&listeners);
    sdk->removeChatListener(&listeners);
    sdk->removeRpcListener(&listeners);
    sdk->removePkgListener(&listeners);
    sdk->removeStreamListener(&listeners);
    if (mediaStarted) ZvMediaSdk::getInstance()->removeMediaListener(mediaEvents);
    if (readyWatch.joinable()) readyWatch.join();
    emit("bye");
    return 0;
}
