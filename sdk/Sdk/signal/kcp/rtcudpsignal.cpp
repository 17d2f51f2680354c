#include "Sdk/signal/kcp/rtcudpsignal.h"

#include <cstdio>
#include <cstring>
#include <system_error>

#include "Sdk/signal/kcp/sess.h"
#include "Sdk/signal/packagebean.h"
#include "Sdk/zuvasdk.h"

using zuva::kMaxPackageSize;

namespace {

using Clock = std::chrono::steady_clock;

int64_t msSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The UDP ping carries the wall-clock time in nanoseconds since 1970 as decimal text.
std::vector<char> makePing() {
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    const zuva::PackageBean ping(zuva::C2S_PING, std::to_string(ns));
    return ping.frameBuffer;
}

}  // namespace

void callBackUdpError(void* user, int err) { static_cast<RtcUdpSignal*>(user)->udpError(err); }

RtcUdpSignal::RtcUdpSignal(RtcSignalObserve* observe, const std::list<CServer>& servers)
    : lastKeepAlive(Clock::now()),
      sendBuffer(kMaxPackageSize),
      observer(observe),
      serverList(servers),
      attemptsLeft(static_cast<int>(servers.size())) {}

RtcUdpSignal::~RtcUdpSignal() {
    StopRtcSignal();
    if (thread.joinable()) {
        thread.join();  // stopped from its own thread: it has ended or is about to
    }
    ReleaseSession();
}

int RtcUdpSignal::StartRtcSingnal() {
    if (running) {
        return 0;
    }
    if (thread.joinable()) {
        thread.join();  // an earlier run that was stopped from its own thread
    }
    running = true;
    try {
        thread = std::thread(&RtcUdpSignal::RtcSignalThread, this);
    } catch (const std::system_error& e) {
        running = false;
        std::printf("Caught system_error with code %s:%d meaning %s\n", e.code().category().name(), e.code().value(),
                    e.what());
        std::fflush(stdout);
        return -1;
    }
    return 0;
}

int RtcUdpSignal::StopRtcSignal() {
    {
        std::lock_guard<std::mutex> lock(pauseMutex);
        if (!running) {
            return 0;
        }
        running = false;
    }
    pauseCond.notify_all();
    // From an observer call the thread ends by itself once it sees the flag.
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) {
        thread.join();
    }
    return 0;
}

int RtcUdpSignal::GetRtcSignalStatus(int& size, int& delay, bool& connectedNow) {
    msgQueue.status(size, delay);
    connectedNow = connected;
    return 0;
}

int RtcUdpSignal::PutMsgToList(char* data, int len, unsigned int msgId, int level) {
    return msgQueue.put(data, len, msgId, level);
}

void RtcUdpSignal::ClearMsg(int level) { msgQueue.clearBelow(level); }

void RtcUdpSignal::ClearAllMsg() { msgQueue.clearAll(); }

void RtcUdpSignal::reConnectServer() { reconnectRequested = true; }

void RtcUdpSignal::setNetworkConnected(bool connectedNow) { networkConnected = connectedNow; }

int RtcUdpSignal::getWaitSendKcpSize() { return waitSendSegments; }

void RtcUdpSignal::udpError(int err) {
    std::printf("udp error:%d\n", err);
    std::fflush(stdout);
    reconnectRequested = true;
}

void* RtcUdpSignal::RtcSignalThread(void* self) {
    static_cast<RtcUdpSignal*>(self)->Run();
    return nullptr;
}

void RtcUdpSignal::Run() {
    while (running) {
        reconnectRequested = false;
        if (ConnectToServer() == 0) {
            const int attemptsBeforeLink = attemptsLeft;
            attemptsLeft = static_cast<int>(serverList.size());
            if (observer) {
                observer->SignalStatusCallBack(0, serverIp, static_cast<int>(serverPort));
            }
            while (running && !reconnectRequested) {
                KeepAlive();
                if (SendAndRecv() != 0) {
                    break;
                }
                if (!running) {
                    connected = false;
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(kPollPauseMs));
            }
            if (LinkFailedUnanswered()) {
                attemptsLeft = attemptsBeforeLink;  // it never worked: still the same round
            }
        }
        ReportLoss(attemptsLeft--);
        connected = false;
        if (!running) {
            break;
        }
        PauseUnlessStopped(kReconnectPauseMs);
    }
    connected = false;
}

// A failed attempt or an ended session. The last server of a round to fail reports -2 once; a
// requested reconnect (a KCP error on a link that has had answers included) reports nothing.
void RtcUdpSignal::ReportLoss(int attemptsTaken) {
    if (running && (!reconnectRequested || LinkFailedUnanswered()) && observer) {
        observer->SignalStatusCallBack(attemptsTaken == 1 ? -2 : -1, serverIp, static_cast<int>(serverPort));
    }
}

// A socket error before any datagram came back (a refused port, say) means the server was never
// reached: a failed attempt the caller must hear of, or it would only see endless "connected"
// reports while the transport cycles silently.
bool RtcUdpSignal::LinkFailedUnanswered() const {
    return session != nullptr && session->isError() && !session->hasReceived();
}

int RtcUdpSignal::ConnectToServer() {
    if (serverList.empty()) {
        return -1;
    }
    while (!networkConnected && running) {
        PauseUnlessStopped(kNetworkWaitMs);
    }
    if (!running) {
        return -1;
    }

    const CServer next = serverList.front();
    serverList.pop_front();
    serverList.push_back(next);
    serverIp = next.ip;
    serverPort = static_cast<unsigned int>(next.port) & 0xFFFFu;

    ReleaseSession();
    // A frame half sent or half received in an earlier session is dropped.
    frames.reset();
    sendLength = 0;
    sentCount = 0;

    session = UDPSession::DialWithOptions(serverIp.c_str(), static_cast<unsigned short>(serverPort), 0, 0);
    if (session == nullptr) {
        ZV_INFO("RtcUdpSignal:cannot dial " + serverIp + ":" + std::to_string(serverPort));
        return -1;
    }
    session->setErrorCallBack(callBackUdpError, this);
    session->NoDelay(kKcpNoDelay, kKcpIntervalMs, kKcpFastResend, kKcpNoCongestionWindow);
    session->WndSize(kKcpSendWindow, kKcpRecvWindow);
    session->SetMtu(kKcpMtu);
    session->SetStreamMode(false);
    if (!session->SetDSCP(kDscp)) {
        ZV_INFO("RtcUdpSignal:cannot set the type of service");
    }
    session->Announce(kKcpRecvWindow);
    // No handshake: the attempt has succeeded once the socket is connected.
    connected = true;
    return 0;
}

void RtcUdpSignal::ReleaseSession() {
    if (session) {
        UDPSession::Destroy(session);
        session = nullptr;
    }
    waitSendSegments = 0;
}

void RtcUdpSignal::KeepAlive() {
    if (msSince(lastKeepAlive) <= keepAliveIntervalMs) {
        return;
    }
    lastKeepAlive = Clock::now();
    const std::vector<char> ping = makePing();
    msgQueue.pushFrontIfEmpty(ping.data(), static_cast<int>(ping.size()), kPingMsgId, kPingLevel);
}

int RtcUdpSignal::SendAndRecv() {
    if (reconnectRequested) {
        return -1;
    }
    if (sentCount == sendLength) {
        sentCount = 0;
        sendLength = 0;
        if (session->waitsnd() < kMaxKcpBacklogSegments) {
            TakeNextMsg();
        }
    }
    int result = RecvMsg();
    if (result == 0 && running && sentCount < sendLength) {
        result = SendMsg();
    }
    PublishWaitSend();
    return (result != 0 || reconnectRequested) ? -1 : 0;
}

bool RtcUdpSignal::TakeNextMsg() {
    const std::shared_ptr<CMsg> msg = msgQueue.popFront();
    if (!msg) {
        return false;
    }
    std::memcpy(sendBuffer.data(), msg->data.data(), static_cast<size_t>(msg->length));
    sendLength = msg->length;
    sentCount = 0;
    sendingMsgId = msg->msgId;
    return true;
}

int RtcUdpSignal::RecvMsg() {
    const int count = session->Read(frames.space(), frames.wanted());
    session->Update(iclock());
    if (count < 0) {
        ZV_INFO("RtcUdpSignal:receive failed:" + std::to_string(count));
        return -1;
    }
    const bool frameOk = frames.received(static_cast<size_t>(count), [this](char* frame, int length) {
        if (observer) {
            observer->SignalMsgCallBack(frame, length, 0);
        }
    });
    if (!frameOk) {
        ZV_INFO("RtcUdpSignal:bad frame length:" + std::to_string(frames.announcedLength()));
        return -1;
    }
    return 0;
}

int RtcUdpSignal::SendMsg() {
    if (sentCount >= sendLength) {
        return 0;
    }
    const int result = session->Write(sendBuffer.data() + sentCount, static_cast<size_t>(sendLength - sentCount));
    session->Update(iclock());
    if (result < 0) {
        ZV_INFO("RtcUdpSignal:KCP refused a frame of " + std::to_string(sendLength) +
                " bytes:" + std::to_string(result));
        return -1;
    }
    sentCount += result;
    if (observer) {
        observer->SentMsgCallBack(sendingMsgId, sentCount == sendLength ? 0 : -1, sendBuffer.data(), sendLength);
    }
    return 0;
}

void RtcUdpSignal::PublishWaitSend() { waitSendSegments = session ? session->waitsnd() : 0; }

void RtcUdpSignal::PauseUnlessStopped(int ms) {
    std::unique_lock<std::mutex> lock(pauseMutex);
    pauseCond.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !running; });
}
