/*
 * Reliable delivery over an unreliable datagram link, speaking the KCP wire format.
 *
 * Every datagram holds one or more segments, each a 24-byte little-endian header
 * (conv u32, cmd u8, frg u8, wnd u16, ts u32, sn u32, una u32, len u32) followed by len
 * bytes of data. The engine never touches a socket: the caller feeds received datagrams
 * to ikcp_input, sets the clock and calls ikcp_flush (or ikcp_update), and the engine hands
 * datagrams to send to the output function.
 *
 * A control block is not thread-safe: use it from one thread at a time. The output
 * function must not call back into the same control block.
 */
#ifndef ZV_IKCP_H
#define ZV_IKCP_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t IUINT32;

struct IKCPCB;
typedef struct IKCPCB ikcpcb;

/* Hands one datagram (at most the MTU) to the link. The result is ignored: a datagram the
 * link could not take counts as lost and is retransmitted. */
typedef int (*ikcp_output_fn)(const char *buf, int len, struct IKCPCB *kcp, void *user);

struct ikcp_engine; /* internal state */

struct IKCPCB {
    IUINT32 conv;          /* conversation id, fixed at creation (read only) */
    IUINT32 current;       /* caller's clock in ms: set it before ikcp_flush */
    int stream;            /* 0: message mode (default), 1: stream mode */
    void *user;            /* passed to output */
    ikcp_output_fn output; /* null drops every datagram */
    struct ikcp_engine *engine;
};

/* Creates a control block for conversation conv; null if memory runs out. */
ikcpcb *ikcp_create(IUINT32 conv, void *user);

/* Frees the control block and everything it still holds (queued, in flight, received). */
void ikcp_release(ikcpcb *kcp);

void ikcp_setoutput(ikcpcb *kcp, ikcp_output_fn output);

/* Queues one message. 0 on success; -1 for a negative length or a null buffer;
 * -2 when the message needs more fragments than a receive window can hold. */
int ikcp_send(ikcpcb *kcp, const char *buffer, int len);

/* Size of the next complete message, -1 while there is none. */
int ikcp_peeksize(const ikcpcb *kcp);

/* Takes the next message into buffer and returns its size. -1 nothing received,
 * -2 the next message is not complete yet, -3 buffer too small (the message stays). */
int ikcp_recv(ikcpcb *kcp, char *buffer, int len);

/* Feeds one received datagram. 0 when taken; negative when malformed, and then nothing of
 * it is used: -1 short or another conversation, -2 a length beyond the datagram,
 * -3 an unknown command, -4 a fragment count no receive window can hold. */
int ikcp_input(ikcpcb *kcp, const char *data, long size);

/* Sends what is due at kcp->current: acknowledgements, window probes, new data,
 * retransmissions. */
void ikcp_flush(ikcpcb *kcp);

/* Sets kcp->current and flushes when the flush interval has passed. */
void ikcp_update(ikcpcb *kcp, IUINT32 current);

/* When ikcp_update should next be called (never later than one interval from current). */
IUINT32 ikcp_check(const ikcpcb *kcp, IUINT32 current);

/* Segments waiting to be sent or acknowledged. */
int ikcp_waitsnd(const ikcpcb *kcp);

/* nodelay: 0 normal RTO (100 ms floor, doubling), 1 fast RTO (30 ms floor, grows by half);
 * interval: flush interval of ikcp_update, 10..5000 ms; resend: fast retransmission after
 * that many later segments were acknowledged (0 off); nc: 1 disables the congestion window.
 * A negative argument leaves that setting as it is. Returns 0. */
int ikcp_nodelay(ikcpcb *kcp, int nodelay, int interval, int resend, int nc);

/* Send and receive windows in segments (a value of 0 or less keeps the current one; the
 * receive window is at least 128). Returns 0. */
int ikcp_wndsize(ikcpcb *kcp, int sndwnd, int rcvwnd);

/* Largest datagram to send; 50 bytes at least. 0 on success, -1 refused. */
int ikcp_setmtu(ikcpcb *kcp, int mtu);

#ifdef __cplusplus
}
#endif

#endif
