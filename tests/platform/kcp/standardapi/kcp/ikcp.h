/*
 * Declarations only: the calls, types and public fields of the standard KCP interface, as a
 * program written for the standard library sees them. The KCP users of the library and of the
 * local server are compiled against this header (nothing is linked), so that any call, field
 * or type they use beyond the standard interface fails the build.
 */
#ifndef ZV_STANDARD_IKCP_H
#define ZV_STANDARD_IKCP_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int ISTDINT32;
typedef unsigned int ISTDUINT32;
typedef signed char IINT8;
typedef unsigned char IUINT8;
typedef short IINT16;
typedef unsigned short IUINT16;
typedef ISTDINT32 IINT32;
typedef ISTDUINT32 IUINT32;
typedef long long IINT64;
typedef unsigned long long IUINT64;

struct IQUEUEHEAD {
    struct IQUEUEHEAD *next, *prev;
};

struct IKCPCB {
    IUINT32 conv, mtu, mss, state;
    IUINT32 snd_una, snd_nxt, rcv_nxt;
    IUINT32 ts_recent, ts_lastack, ssthresh;
    IINT32 rx_rttval, rx_srtt, rx_rto, rx_minrto;
    IUINT32 snd_wnd, rcv_wnd, rmt_wnd, cwnd, probe;
    IUINT32 current, interval, ts_flush, xmit;
    IUINT32 nrcv_buf, nsnd_buf;
    IUINT32 nrcv_que, nsnd_que;
    IUINT32 nodelay, updated;
    IUINT32 ts_probe, probe_wait;
    IUINT32 dead_link, incr;
    struct IQUEUEHEAD snd_queue;
    struct IQUEUEHEAD rcv_queue;
    struct IQUEUEHEAD snd_buf;
    struct IQUEUEHEAD rcv_buf;
    IUINT32* acklist;
    IUINT32 ackcount;
    IUINT32 ackblock;
    void* user;
    char* buffer;
    int fastresend;
    int fastlimit;
    int nocwnd, stream;
    int logmask;
    int (*output)(const char* buf, int len, struct IKCPCB* kcp, void* user);
    void (*writelog)(const char* log, struct IKCPCB* kcp, void* user);
};

typedef struct IKCPCB ikcpcb;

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

ikcpcb* ikcp_create(IUINT32 conv, void* user);
void ikcp_release(ikcpcb* kcp);
void ikcp_setoutput(ikcpcb* kcp, int (*output)(const char* buf, int len, ikcpcb* kcp, void* user));
int ikcp_recv(ikcpcb* kcp, char* buffer, int len);
int ikcp_send(ikcpcb* kcp, const char* buffer, int len);
void ikcp_update(ikcpcb* kcp, IUINT32 current);
IUINT32 ikcp_check(const ikcpcb* kcp, IUINT32 current);
int ikcp_input(ikcpcb* kcp, const char* data, long size);
void ikcp_flush(ikcpcb* kcp);
int ikcp_peeksize(const ikcpcb* kcp);
int ikcp_setmtu(ikcpcb* kcp, int mtu);
int ikcp_wndsize(ikcpcb* kcp, int sndwnd, int rcvwnd);
int ikcp_waitsnd(const ikcpcb* kcp);
int ikcp_nodelay(ikcpcb* kcp, int nodelay, int interval, int resend, int nc);
void ikcp_log(ikcpcb* kcp, int mask, const char* fmt, ...);
void ikcp_allocator(void* (*new_malloc)(size_t), void (*new_free)(void*));
IUINT32 ikcp_getconv(const void* ptr);

#ifdef __cplusplus
}
#endif

#endif
