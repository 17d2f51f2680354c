#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kcp/ikcp.h"

// Session clock: milliseconds of a monotonic clock, so that a step of the wall clock cannot upset
// KCP's timers.
uint32_t iclock();
uint64_t iclock64();
uint64_t currentMs();

// One KCP conversation over one connected, non-blocking UDP socket. Not thread-safe: one thread
// drives Read, Write and Update. A socket error ends the session for good: it is reported once
// through the error callback and the session then neither sends nor receives.
class UDPSession {
public:
    using ErrorCallBack = void (*)(void* user, int err);

    static constexpr size_t kDatagramBufferSize = 2048;

    // Dial(ip, port); forward error correction is not supported, so both shard counts must be 0.
    static UDPSession* DialWithOptions(const char* ip, unsigned short port, size_t dataShards, size_t parityShards);
    // A session over a UDP socket connected to an IPv4 or IPv6 literal; null on failure.
    static UDPSession* Dial(const char* ip, unsigned short port);
    // Takes over a connected socket (closed here on failure); null on failure.
    static UDPSession* createSession(int sock);
    static void Destroy(UDPSession* session);

    // Feeds every waiting datagram to KCP, then sends what is due at `current` (Flush).
    void Update(uint32_t current);
    // Drives KCP's clock to `current` and sends at once what waits: acknowledgements, new
    // messages, a window tell, what is due for resending.
    void Flush(uint32_t current);
    // Milliseconds until KCP needs driving again when nothing arrives (segments wait to be
    // acknowledged or resent); -1 while nothing waits.
    int MsUntilDue(uint32_t current) const;
    // Up to len bytes of the next message; 0 while none is complete, negative on a KCP failure.
    // The rest of a message longer than len is kept for the next calls.
    int Read(char* buf, size_t len);
    // Queues buf as one message; len on success, else KCP's negative result.
    int Write(const char* buf, size_t len);
    // Segments waiting to be sent or acknowledged.
    int waitsnd() const;

    // Sets the socket's type-of-service byte to (dscp & 0x3F) << 2; false when the socket refuses.
    bool SetDSCP(int dscp);
    // false: message mode, one Write arrives as one message.
    void SetStreamMode(bool stream);
    void NoDelay(int nodelay, int interval, int resend, int nc);
    void WndSize(int sndwnd, int rcvwnd);
    bool SetMtu(int mtu);
    // Sends one window probe right away, so that the server learns of the conversation (and an
    // unreachable port shows as an error) before the first frame goes.
    void Announce(int rcvwnd);

    void setErrorCallBack(ErrorCallBack callback, void* user);
    bool isError() const { return errorSeen; }
    // True once a datagram has come from the server on this session.
    bool hasReceived() const { return receivedDatagram; }

    int socketFd() const { return sock; }
    uint32_t conversation() const { return kcp->conv; }

    UDPSession(const UDPSession&) = delete;
    UDPSession& operator=(const UDPSession&) = delete;

private:
    UDPSession(int sock, ikcpcb* kcp);
    ~UDPSession();

    static int dialIPv6(const char* ip, unsigned short port);
    static int out_wrapper(const char* buf, int len, ikcpcb* kcp, void* user);
    int output(const char* buf, int len);
    void error(int err);
    // Drops the zero-length message at the head, which would otherwise block every later one.
    void skipEmptyMessage();

    int sock;
    ikcpcb* kcp;
    char datagramBuffer[kDatagramBufferSize];
    // The rest of a message longer than the caller's buffer. It grows to the largest message seen
    // (KCP's receive window bounds a message), so a whole frame always fits.
    std::vector<char> streamBuffer;
    size_t streamBufferFill = 0;
    size_t streamBufferStart = 0;
    bool errorSeen = false;
    bool receivedDatagram = false;
    ErrorCallBack errorCallback = nullptr;
    void* errorUser = nullptr;
    unsigned droppedDatagrams = 0;
};
