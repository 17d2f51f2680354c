/*
 * Reliable delivery over an unreliable datagram link, speaking the KCP wire format, with the
 * calls, types and semantics of the standard KCP interface, so that the standard library can
 * replace this one without touching its users.
 *
 * Every datagram holds one or more segments, each a 24-byte little-endian header
 * (conv u32, cmd u8, frg u8, wnd u16, ts u32, sn u32, una u32, len u32) followed by len
 * bytes of data. The engine never touches a socket: the caller feeds received datagrams
 * to ikcp_input, drives the clock with ikcp_update (ikcp_check tells when next) and may
 * ikcp_flush at once after ikcp_send or ikcp_input; the engine hands datagrams to send to the
 * output function. As in the standard engine, ikcp_flush does nothing before the first
 * ikcp_update.
 *
 * A control block is not thread-safe: use it from one thread at a time. The output
 * function must not call back into the same control block.
 */
#ifndef ZV_IKCP_H
#define ZV_IKCP_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t ISTDINT32;
typedef uint32_t ISTDUINT32;
typedef int8_t IINT8;
typedef uint8_t IUINT8;
typedef int16_t IINT16;
typedef uint16_t IUINT16;
typedef ISTDINT32 IINT32;
typedef ISTDUINT32 IUINT32;
typedef int64_t IINT64;
typedef uint64_t IUINT64;

struct IKCPCB;
typedef struct IKCPCB ikcpcb;

/* Hands one datagram (at most the MTU) to the link. The result is ignored: a datagram the
 * link could not take counts as lost and is retransmitted. */
typedef int (*ikcp_output_fn)(const char* buf, int len, struct IKCPCB* kcp, void* user);

/* What ikcp_log writes, for the categories in logmask. */
#define IKCP_LOG_OUTPUT 1
#define IKCP_LOG_INPUT 2
#define IKCP_LOG_SEND 4
#define IKCP_LOG_RECV 8
#define IKCP_LOG_IN_DATA 16
#define IKCP_LOG_IN_ACK 32
#define IKCP_LOG_IN_PROBE 64
#define IKCP_LOG_IN_WINS 128
#define IKCP_LOG_OUT_DATA 256
#define IKCP_LOG_OUT_ACK 512
#define IKCP_LOG_OUT_PROBE 1024
#define IKCP_LOG_OUT_WINS 2048

struct ikcp_engine; /* internal state */

/* The fields a caller may read or set, under their standard names. Settings are made through
 * the calls (ikcp_nodelay, ikcp_setmtu, ...), which keep the read-only mirrors current. */
struct IKCPCB {
    IUINT32 conv;     /* conversation id, fixed at creation (read only) */
    IUINT32 mtu;      /* read only: ikcp_setmtu */
    IUINT32 mss;      /* read only: payload bytes per segment */
    IUINT32 current;  /* caller's clock in ms: ikcp_update sets it; set it before ikcp_flush */
    IUINT32 interval; /* read only: ikcp_nodelay */
    IUINT32 nodelay;  /* read only: ikcp_nodelay */
    int stream;       /* 0: message mode (default), 1: stream mode */
    int logmask;      /* IKCP_LOG_* categories passed to writelog */
    void* user;       /* passed to output and writelog */
    int (*output)(const char* buf, int len, struct IKCPCB* kcp, void* user); /* null drops every datagram */
    void (*writelog)(const char* log, struct IKCPCB* kcp, void* user);
    struct ikcp_engine* engine;
};

/* Creates a control block for conversation conv; null if memory runs out. */
ikcpcb* ikcp_create(IUINT32 conv, void* user);

/* Frees the control block and everything it still holds (queued, in flight, received). */
void ikcp_release(ikcpcb* kcp);

void ikcp_setoutput(ikcpcb* kcp, int (*output)(const char* buf, int len, ikcpcb* kcp, void* user));

/* Queues one message (in stream mode: bytes). The number of bytes queued (0 for an empty
 * message); -1 for a negative length or a null buffer; -2 when the message needs more
 * fragments than a receive window can hold. */
int ikcp_send(ikcpcb* kcp, const char* buffer, int len);

/* Size of the next complete message, -1 while there is none. */
int ikcp_peeksize(const ikcpcb* kcp);

/* Takes the next message into buffer and returns its size; with a negative len, copies it
 * (at most -len bytes) and leaves it queued. -1 nothing received, -2 the next message is not
 * complete yet, -3 buffer too small (the message stays). */
int ikcp_recv(ikcpcb* kcp, char* buffer, int len);

/* Feeds one received datagram. 0 when taken; negative when malformed, and then nothing of
 * it is used: -1 short or another conversation, -2 a length beyond the datagram,
 * -3 an unknown command, -4 a fragment count no receive window can hold. */
int ikcp_input(ikcpcb* kcp, const char* data, long size);

/* Sends what is due at kcp->current: acknowledgements, window probes, new data,
 * retransmissions. Nothing before the first ikcp_update. */
void ikcp_flush(ikcpcb* kcp);

/* Sets kcp->current and flushes when the flush interval has passed. */
void ikcp_update(ikcpcb* kcp, IUINT32 current);

/* When ikcp_update should next be called (never later than one interval from current). */
IUINT32 ikcp_check(const ikcpcb* kcp, IUINT32 current);

/* Segments waiting to be sent or acknowledged. */
int ikcp_waitsnd(const ikcpcb* kcp);

/* nodelay: 0 normal RTO (100 ms floor, doubling), 1 fast RTO (30 ms floor, grows by half);
 * interval: flush interval of ikcp_update, 10..5000 ms; resend: fast retransmission after
 * that many later segments were acknowledged (0 off); nc: 1 disables the congestion window.
 * A negative argument leaves that setting as it is. Returns 0. */
int ikcp_nodelay(ikcpcb* kcp, int nodelay, int interval, int resend, int nc);

/* Send and receive windows in segments (a value of 0 or less keeps the current one; the
 * receive window is at least 128). Returns 0. */
int ikcp_wndsize(ikcpcb* kcp, int sndwnd, int rcvwnd);

/* Largest datagram to send; 50 bytes at least. 0 on success, -1 refused. */
int ikcp_setmtu(ikcpcb* kcp, int mtu);

/* Formats a line and hands it to kcp->writelog when mask shares a bit with kcp->logmask. */
void ikcp_log(ikcpcb* kcp, int mask, const char* fmt, ...);

/* Memory for control blocks from now on; null restores malloc and free. */
void ikcp_allocator(void* (*new_malloc)(size_t), void (*new_free)(void*));

/* The conversation id of a received datagram (its first four bytes, little-endian). */
IUINT32 ikcp_getconv(const void* ptr);

#ifdef __cplusplus
}
#endif

#endif
