/*
 * Runs one thread for a signalling link and provides the steps its session loop is built from.
 * Other threads reach it through the locked queue, atomic flags and two wake-ups: the condition
 * variable ends pauses, wakeup ends socket waits. The frame being sent and the received bytes have
 * no lock, so the steps that change them belong on the transport thread. TakeNextMsg() overwrites
 * the frame being sent, so FrameSent() has to be true first.
 */
#include "Sdk/signal/signaltransportbase.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "Sdk/signal/packagebean.h"
#include "Sdk/zuvasdk.h"

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

int64_t SignalTransportBase::msSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

SignalTransportBase::SignalTransportBase(const char* logName, RtcSignalObserve* observe,
                                         const std::list<CServer>& servers, const Timings& timings)
    : logName(logName),
      sendBuffer(zuva::kMaxPackageSize),
      observer(observe),
      timings(timings),
      serverList(servers),
      lastKeepAlive(Clock::now()) {}

int SignalTransportBase::StartRtcSingnal() {
    if (running) {
        return 0;
    }
    // Assigning to a std::thread that is still joinable terminates the program.
    JoinThread();  // an earlier run that was stopped from its own thread
    // Set before the thread exists, because pauses and NextServer() give up as soon as they see
    // the flag clear.
    running = true;
    try {
        thread = std::thread(&SignalTransportBase::RtcSignalThread, this);
    } catch (const std::system_error& e) {
        running = false;
        ReportStartFailure(e);
        return -1;
    }
    return 0;
}

int SignalTransportBase::GetRtcSignalStatus(int& size, int& delay, bool& connectedNow) {
    msgQueue.status(size, delay);
    connectedNow = connected;
    return 0;
}

int SignalTransportBase::PutMsgToList(char* data, int len, unsigned int msgId, int level) {
    const int result = msgQueue.put(data, len, msgId, level);
    if (result == 0) {
        wakeup.wake();
    }
    return result;
}

void SignalTransportBase::ClearMsg(int level) { msgQueue.clearBelow(level); }

void SignalTransportBase::ClearAllMsg() { msgQueue.clearAll(); }

void SignalTransportBase::reConnectServer() {
    reconnectRequested = true;
    wakeup.wake();
}

void SignalTransportBase::setNetworkConnected(bool connectedNow) {
    {
        std::lock_guard<std::mutex> lock(pauseMutex);
        networkConnected = connectedNow;
    }
    pauseCond.notify_all();
}

void* SignalTransportBase::RtcSignalThread(void* self) {
    static_cast<SignalTransportBase*>(self)->Run();
    return nullptr;
}

bool SignalTransportBase::RequestStop() {
    bool wasRunning = false;
    {
        std::lock_guard<std::mutex> lock(pauseMutex);
        // Changed under pauseMutex, so a waiter between testing its condition and falling asleep
        // cannot miss the notify. Of several callers racing to stop one run, exchange() gives true
        // to one.
        wasRunning = running.exchange(false);
    }
    pauseCond.notify_all();
    wakeup.wake();
    return wasRunning;
}

void SignalTransportBase::JoinUnlessOwnThread() {
    // A thread cannot join itself; it stays joinable, and the next StartRtcSingnal() or
    // JoinThread() collects it.
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) {
        thread.join();
    }
}

void SignalTransportBase::JoinThread() {
    if (thread.joinable()) {
        thread.join();
    }
}

void SignalTransportBase::PauseUnlessStopped(int ms) {
    std::unique_lock<std::mutex> lock(pauseMutex);
    pauseCond.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !running; });
}

int SignalTransportBase::WaitForSocket(int fd, short events, int timeoutMs) {
    return wakeup.waitFor(fd, events, timeoutMs);
}

int SignalTransportBase::MsUntilKeepAlive() const {
    // The extra 1 matches KeepAlive(), which acts only once more than the interval has passed:
    // with 3000 ms, an elapsed 3000 leaves 1 and 3001 leaves 0. Without it the loop could wake too
    // early and find nothing to do.
    const int64_t left = timings.keepAliveIntervalMs - msSince(lastKeepAlive) + 1;
    return static_cast<int>(std::max<int64_t>(left, 0));
}

bool SignalTransportBase::NextServer() {
    if (serverList.empty()) {
        return false;
    }
    {
        std::unique_lock<std::mutex> lock(pauseMutex);
        // A stop ends this wait too, so running is tested again before a server is taken.
        pauseCond.wait(lock, [this] { return networkConnected || !running; });
    }
    if (!running) {
        return false;
    }

    // The server taken goes to the back at once, whether or not it will answer: A, B, C becomes B,
    // C, A. A list of one gives the same server each time.
    const CServer next = serverList.front();
    serverList.pop_front();
    serverList.push_back(next);
    serverIp = next.ip;
    serverPort = static_cast<unsigned int>(next.port) & 0xFFFFu;

    frames.reset();
    sendLength = 0;
    sentCount = 0;
    return true;
}

void SignalTransportBase::KeepAlive() {
    if (msSince(lastKeepAlive) <= timings.keepAliveIntervalMs) {
        return;
    }
    // Restarted even when waiting frames keep the ping out; otherwise MsUntilKeepAlive() would
    // stay at 0 until the queue emptied.
    lastKeepAlive = Clock::now();
    const std::vector<char> ping = PingFrame();
    msgQueue.pushFrontIfEmpty(ping.data(), static_cast<int>(ping.size()), kPingMsgId, kPingLevel);
}

bool SignalTransportBase::FrameSent() {
    // Both are 0 when no frame is being sent, so an idle transport counts as done.
    if (sentCount != sendLength) {
        return false;
    }
    sentCount = 0;
    sendLength = 0;
    return true;
}

bool SignalTransportBase::TakeNextMsg() {
    const std::shared_ptr<CMsg> msg = msgQueue.popFront();
    if (!msg) {
        return false;
    }
    // put() refuses frames longer than kMaxPackageSize, the size of sendBuffer, so what it queued
    // fits here.
    std::memcpy(sendBuffer.data(), msg->data.data(), static_cast<size_t>(msg->length));
    sendLength = msg->length;
    sentCount = 0;
    sendingMsgId = msg->msgId;
    return true;
}

bool SignalTransportBase::DeliverReceived(size_t count) {
    const bool frameOk = frames.received(count, [this](char* frame, int length) {
        if (observer) {
            observer->SignalMsgCallBack(frame, length, 0);
        }
    });
    if (!frameOk) {
        ZV_INFO(logName + ":bad frame length:" + std::to_string(frames.announcedLength()));
    }
    return frameOk;
}

void SignalTransportBase::ReportStatus(int status) {
    if (observer) {
        observer->SignalStatusCallBack(status, serverIp, static_cast<int>(serverPort));
    }
}
