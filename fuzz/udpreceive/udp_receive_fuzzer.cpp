// The UDP transport's receive path: datagrams from the server reach a KCP session over a real
// datagram socket, the session's messages are read in the transport's receive steps and cut into
// frames. The session is set up as the transport sets up every session.
// Input: records of [op][u16 value, little-endian][payload for the datagram ops]:
//   op 0: a datagram whose KCP segments are made to carry the session's conversation id
//   op 1: a datagram as it is                 op 2: the clock moves on by value ms, then Update
//   op 3: value % 8 + 1 receive steps         op 4: the transport sends a frame of value % 2048 bytes
//   op 5: an empty datagram (a socket error for the session)
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "../common/fuzz_check.h"
#include "Sdk/signal/framecutter.h"
#include "Sdk/signal/kcp/rtcudpsignal.h"
#include "Sdk/signal/kcp/sess.h"
#include "Sdk/signal/packagebean.h"

namespace {

constexpr size_t kSegmentHeaderSize = 24;
constexpr size_t kLargestDatagram = 4096;  // larger than the session's buffer: it must cut, not overflow

void putU32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

uint32_t getU32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
           static_cast<uint32_t>(at[3]) << 24;
}

// Writes the conversation id into every segment header the datagram's length fields lead to.
void adoptConversation(std::vector<uint8_t>& datagram, uint32_t conv) {
    size_t at = 0;
    while (datagram.size() - at >= kSegmentHeaderSize) {
        putU32(datagram.data() + at, conv);
        const uint32_t length = getU32(datagram.data() + at + 20);
        if (length > datagram.size() - at - kSegmentHeaderSize) {
            break;
        }
        at += kSegmentHeaderSize + length;
    }
}

class Harness {
public:
    Harness() {
        int pair[2];
        FUZZ_CHECK(socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, pair) == 0);
        peer = pair[1];
        session = UDPSession::createSession(pair[0]);
        FUZZ_CHECK(session != nullptr);
        session->setErrorCallBack(&Harness::onError, this);
        session->NoDelay(RtcUdpSignal::kKcpNoDelay, RtcUdpSignal::kKcpIntervalMs, RtcUdpSignal::kKcpFastResend,
                         RtcUdpSignal::kKcpNoCongestionWindow);
        session->WndSize(RtcUdpSignal::kKcpSendWindow, RtcUdpSignal::kKcpRecvWindow);
        session->SetMtu(RtcUdpSignal::kKcpMtu);
        session->SetStreamMode(false);
        session->Announce(RtcUdpSignal::kKcpRecvWindow);
        drainPeer();
    }
    ~Harness() {
        UDPSession::Destroy(session);
        close(peer);
    }

    void datagram(std::vector<uint8_t> bytes, bool adopt) {
        if (adopt) {
            adoptConversation(bytes, session->conversation());
        }
        // The socket's queue is short; a full one is emptied by the session first.
        if (send(peer, bytes.data(), bytes.size(), MSG_DONTWAIT) < 0 && errno == EAGAIN) {
            session->Update(clock);
            send(peer, bytes.data(), bytes.size(), MSG_DONTWAIT);
        }
    }

    void advance(uint16_t ms) {
        clock += ms;
        session->Update(clock);
        drainPeer();
    }

    // As the transport's receive step: read what the current frame step wants, then update.
    void receiveStep() {
        const int count = session->Read(frames.space(), frames.wanted());
        session->Update(clock);
        drainPeer();
        if (count < 0) {
            endSession();
            return;
        }
        FUZZ_CHECK(static_cast<size_t>(count) <= frames.wanted());
        const bool ok = frames.received(static_cast<size_t>(count), [](char* frame, int length) {
            zvfuzz::checkDeliveredFrame(frame, length);
        });
        if (!ok) {
            const int32_t refused = frames.announcedLength();
            FUZZ_CHECK(refused < 0 || refused > zuva::kMaxPackageBodySize);
            endSession();
        }
    }

    void sendFrame(uint16_t bodySize) {
        const zuva::PackageBean frame(zuva::C2S_BROADCAST_RPC, std::string(bodySize % 2048, 'x'));
        const int written = session->Write(frame.frameBuffer.data(), frame.frameBuffer.size());
        FUZZ_CHECK(written < 0 || written == static_cast<int>(frame.frameBuffer.size()));
        session->Update(clock);
        drainPeer();
        FUZZ_CHECK(session->waitsnd() >= 0);
    }

private:
    static void onError(void* user, int) { static_cast<Harness*>(user)->errorReported++; }

    // The transport would dial the next server; here the frame state starts over.
    void endSession() { frames.reset(); }

    void drainPeer() {
        char buffer[2048];
        while (recv(peer, buffer, sizeof(buffer), MSG_DONTWAIT) > 0) {
        }
    }

    UDPSession* session = nullptr;
    int peer = -1;
    uint32_t clock = 1000;
    int errorReported = 0;
    zuva::FrameCutter frames;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Harness harness;
    size_t at = 0;
    while (size - at >= 3) {
        const uint8_t op = data[at];
        const uint16_t value = static_cast<uint16_t>(data[at + 1] | (data[at + 2] << 8));
        at += 3;
        switch (op % 6) {
        case 0:
        case 1: {
            const size_t length = std::min({static_cast<size_t>(value), size - at, kLargestDatagram});
            if (length == 0) {
                break;  // an empty datagram has an op of its own
            }
            harness.datagram(std::vector<uint8_t>(data + at, data + at + length), op % 6 == 0);
            at += length;
            break;
        }
        case 2:
            harness.advance(value);
            break;
        case 3:
            for (int step = 0; step <= value % 8; ++step) {
                harness.receiveStep();
            }
            break;
        case 4:
            harness.sendFrame(value);
            break;
        default:
            harness.datagram({}, false);
            harness.advance(0);
            break;
        }
    }
    return 0;
}
