#pragma once

// Shared pieces of the signalling-transport tests: a recording observer, frame helpers and the
// interface of a scriptable loopback peer. The contract tests (transport_contract_tests.h) run
// against any transport whose peer implements ScriptablePeer.

#include <cstdint>
#include <cstring>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "../support/waitfor.h"
#include "Sdk/signal/packagebean.h"
#include "Sdk/signal/rtcsignal.h"

namespace zvtest {

// A whole frame of `type` and `body` as bytes.
inline std::string frameOf(char type, const std::string& body) {
    zuva::PackageBean bean(type, body);
    return std::string(bean.frameBuffer.begin(), bean.frameBuffer.end());
}

// A header announcing `length` body bytes, without a body.
inline std::string headerOf(char type, int32_t length) {
    std::string header(zuva::kPackageHeaderSize, '\0');
    header[0] = type;
    std::memcpy(&header[1], &length, sizeof(length));
    return header;
}

inline bool isPingFrame(const std::string& frame) { return !frame.empty() && frame[0] == zuva::C2S_PING; }

inline CServer loopbackServer(int port) { return CServer("127.0.0.1", port); }

// Records everything a transport reports, for the test thread to await and inspect.
class RecordingObserver : public RtcSignalObserve {
public:
    struct Status {
        int status;
        std::string ip;
        int port;
        Clock::time_point at;
    };
    struct Sent {
        unsigned int msgId;
        int result;
        std::string bytes;
    };

    void SignalMsgCallBack(char* data, int len, int) override {
        std::function<void(const std::string&)> hook;
        {
            std::lock_guard<std::mutex> lock(mutex);
            frameList.emplace_back(data, static_cast<size_t>(len));
            hook = frameHook;
        }
        if (hook) {
            hook(std::string(data, static_cast<size_t>(len)));
        }
    }
    void SignalStatusCallBack(int status, std::string ip, int port) override {
        std::lock_guard<std::mutex> lock(mutex);
        statusList.push_back({status, ip, port, Clock::now()});
    }
    void SentMsgCallBack(unsigned int msgId, int result, char* data, int len) override {
        std::lock_guard<std::mutex> lock(mutex);
        sentList.push_back({msgId, result, std::string(data, static_cast<size_t>(len))});
    }

    // Runs on the transport's thread after each frame is recorded (for example to hold that thread).
    void setFrameHook(std::function<void(const std::string&)> hook) {
        std::lock_guard<std::mutex> lock(mutex);
        frameHook = std::move(hook);
    }

    std::vector<std::string> frames() {
        std::lock_guard<std::mutex> lock(mutex);
        return frameList;
    }
    std::vector<Status> statuses() {
        std::lock_guard<std::mutex> lock(mutex);
        return statusList;
    }
    std::vector<Sent> sent() {
        std::lock_guard<std::mutex> lock(mutex);
        return sentList;
    }
    // Completed sends other than keep-alive pings.
    std::vector<Sent> sentData() {
        std::vector<Sent> out;
        for (auto& s : sent()) {
            if (s.msgId != kPingMsgId) {
                out.push_back(s);
            }
        }
        return out;
    }
    int countStatus(int status) {
        int n = 0;
        for (const auto& s : statuses()) {
            n += s.status == status ? 1 : 0;
        }
        return n;
    }

    bool waitForFrames(size_t n, milliseconds timeout = milliseconds(5000)) {
        return waitFor([&] { return frames().size() >= n; }, timeout);
    }
    bool waitForStatusCount(int status, int n, milliseconds timeout = milliseconds(5000)) {
        return waitFor([&] { return countStatus(status) >= n; }, timeout);
    }
    bool waitForSentData(size_t n, milliseconds timeout = milliseconds(5000)) {
        return waitFor([&] { return sentData().size() >= n; }, timeout);
    }

private:
    std::mutex mutex;
    std::vector<std::string> frameList;
    std::vector<Status> statusList;
    std::vector<Sent> sentList;
    std::function<void(const std::string&)> frameHook;
};

// A frame the peer received, with the number of the session (0, 1, ...) it came on.
struct PeerFrame {
    int session;
    std::string bytes;
    std::chrono::steady_clock::time_point arrivedAt;  // when the peer had the whole frame
};

// A server on 127.0.0.1 that a transport connects to and that a test scripts.
// A "session" is one connection of the transport to the peer.
class ScriptablePeer {
public:
    virtual ~ScriptablePeer() = default;

    virtual int port() const = 0;
    // Sessions the transport has opened so far, and when each began.
    virtual int sessionCount() = 0;
    virtual std::vector<Clock::time_point> sessionStarts() = 0;
    bool waitForSessions(int n, milliseconds timeout = milliseconds(5000)) {
        return waitFor([&] { return sessionCount() >= n; }, timeout);
    }

    // Raw bytes to the current session; false when there is none or sending failed.
    virtual bool sendRaw(const std::string& bytes) = 0;
    // The same bytes cut into pieces of pieceSize, sent with a short gap so they arrive apart.
    virtual bool sendInPieces(const std::string& bytes, size_t pieceSize) = 0;

    // Frames received from the transport so far, in order, pings included.
    virtual std::vector<PeerFrame> frames() = 0;
    std::vector<PeerFrame> dataFrames() {
        std::vector<PeerFrame> out;
        for (auto& f : frames()) {
            if (!isPingFrame(f.bytes)) {
                out.push_back(f);
            }
        }
        return out;
    }
    // Number of frames other than pings received so far.
    virtual size_t dataFrameCount() = 0;
    bool waitForDataFrames(size_t n, milliseconds timeout = milliseconds(5000)) {
        return waitFor([&] { return dataFrameCount() >= n; }, timeout);
    }

    // Stops / resumes taking bytes from the transport, so that its traffic backs up.
    virtual void setReading(bool reading) = 0;
};

}  // namespace zvtest
