// One SDK member in a process of its own, driven over standard input and output. It links the
// shared libZvMediaSdk and uses only what that library exports.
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
//   quit
// Output: "R <n> success" / "R <n> error[:<text>]" for receipts, "E <event> ..." for listener events,
// "ok <command>" once a command has been handed to the SDK.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <list>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "Sdk/zvsignalsdk.h"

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

int main() {
    ZvSignalSdk* sdk = ZvSignalSdk::getInstance();
    Listeners listeners;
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
    emit("bye");
    return 0;
}
