#include "Sdk/signal/kcp/rtcudpsignal.h"

#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "Sdk/signal/kcp/sess.h"
#include "Sdk/signal/packagebean.h"
#include "Sdk/utils/stdoutline.h"
#include "Sdk/zuvasdk.h"

namespace {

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

RtcUdpSignal::RtcUdpSignal(RtcSignalObserve* observe, const std::list<CServer>& servers, const Timings& timings)
    : SignalTransportBase("RtcUdpSignal", observe, servers, timings), attemptsLeft(static_cast<int>(servers.size())) {}

RtcUdpSignal::~RtcUdpSignal() {
    StopRtcSignal();
    JoinThread();  // stopped from its own thread: it has ended or is about to
    ReleaseSession();
}

int RtcUdpSignal::StopRtcSignal() {
    if (RequestStop()) {
        JoinUnlessOwnThread();
    }
    return 0;
}

void RtcUdpSignal::ReportStartFailure(const std::system_error& error) {
    zuva::writeStdoutLine(std::string("Caught system_error with code ") + error.code().category().name() + ":" +
                          std::to_string(error.code().value()) + " meaning " + error.what());
}

int RtcUdpSignal::getWaitSendKcpSize() { return waitSendSegments; }

void RtcUdpSignal::udpError(int err) {
    zuva::writeStdoutLine("udp error:" + std::to_string(err));
    reconnectRequested = true;
}

void RtcUdpSignal::Run() {
    while (running) {
        reconnectRequested = false;
        if (ConnectToServer() == 0) {
            const int attemptsBeforeLink = attemptsLeft;
            attemptsLeft = static_cast<int>(serverList.size());
            ReportStatus(0);
            while (running && !reconnectRequested) {
                KeepAlive();
                if (SendAndRecv() != 0) {
                    break;
                }
                if (!running) {
                    connected = false;
                    return;
                }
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
    if (running && (!reconnectRequested || LinkFailedUnanswered())) {
        ReportStatus(attemptsTaken == 1 ? -2 : -1);
    }
}

// A socket error before any datagram came back (a refused port, say) means the server was never
// reached: a failed attempt the caller must hear of, or it would only see endless "connected"
// reports while the transport cycles silently.
bool RtcUdpSignal::LinkFailedUnanswered() const {
    return session != nullptr && session->isError() && !session->hasReceived();
}

int RtcUdpSignal::ConnectToServer() {
    if (!NextServer()) {
        return -1;
    }
    ReleaseSession();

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

std::vector<char> RtcUdpSignal::PingFrame() { return makePing(); }

int RtcUdpSignal::SendAndRecv() {
    if (reconnectRequested) {
        return -1;
    }
    int result = RecvMsg();
    if (result == 0 && running) {
        result = SendQueued();
    }
    PublishWaitSend();
    if (result != 0 || reconnectRequested) {
        return -1;
    }
    if (running) {
        WaitForSocket(session->socketFd(), POLLIN, NextWakeMs());
    }
    return reconnectRequested ? -1 : 0;
}

int RtcUdpSignal::NextWakeMs() const {
    const int keepAlive = MsUntilKeepAlive();
    const int kcpDue = session->MsUntilDue(iclock());
    return kcpDue < 0 ? keepAlive : std::min(kcpDue, keepAlive);
}

// Feeds the datagrams that arrived to KCP, then hands on every frame of the messages it completed.
int RtcUdpSignal::RecvMsg() {
    session->Update(iclock());
    bool readAny = false;
    while (running && !reconnectRequested) {
        const int count = session->Read(frames.space(), frames.wanted());
        if (count < 0) {
            ZV_INFO("RtcUdpSignal:receive failed:" + std::to_string(count));
            return -1;
        }
        if (count == 0) {
            break;
        }
        readAny = true;
        if (!DeliverReceived(static_cast<size_t>(count))) {
            return -1;
        }
    }
    if (readAny) {
        session->Flush(iclock());  // tells the server at once when reading reopened a full window
    }
    return 0;
}

int RtcUdpSignal::SendQueued() {
    while (running && !reconnectRequested && FrameSent() && session->waitsnd() < kMaxKcpBacklogSegments &&
           TakeNextMsg()) {
        if (SendMsg() != 0) {
            return -1;
        }
    }
    return 0;
}

int RtcUdpSignal::SendMsg() {
    if (sentCount >= sendLength) {
        return 0;
    }
    const int result = session->Write(sendBuffer.data() + sentCount, static_cast<size_t>(sendLength - sentCount));
    session->Flush(iclock());  // out now, not at KCP's next interval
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
