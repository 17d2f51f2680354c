// The C interface over zuva::kcp::Engine. The public fields the caller may set (current,
// stream) are handed to the engine before every call that depends on them; the read-only
// mirrors (mtu, mss, interval, nodelay) are refreshed after every call that changes them.
#include "ikcp.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "kcpengine.h"

// The callback reads output, logmask and user through the captured pointer when a datagram leaves,
// so ikcp_setoutput takes effect at any time after creation. The control block must therefore
// outlive its engine.
struct ikcp_engine {
    explicit ikcp_engine(IKCPCB* kcp)
        : engine(kcp->conv, [kcp](const char* data, int len) {
              if (kcp->output != nullptr) {
                  if ((kcp->logmask & IKCP_LOG_OUTPUT) != 0) {
                      ikcp_log(kcp, IKCP_LOG_OUTPUT, "[RO] %d bytes", len);
                  }
                  kcp->output(data, len, kcp, kcp->user);
              }
          }) {}
    zuva::kcp::Engine engine;
};

namespace {

// These two serve the control block only; ikcp_engine comes from new and goes through delete.
// ikcp_release uses whichever freeBlock is set at that moment, so change the pair only while no
// control block exists.
void* (*allocateBlock)(size_t) = &std::malloc;
void (*freeBlock)(void*) = &std::free;

// A const control block still yields a mutable engine, because the const covers only the pointer
// held in it. That lets ikcp_peeksize and ikcp_check pass on the clock and stream mode too.
zuva::kcp::Engine& engineOf(const ikcpcb* kcp) {
    zuva::kcp::Engine& engine = kcp->engine->engine;
    engine.setClock(kcp->current);
    engine.setStreamMode(kcp->stream != 0);
    return engine;
}

void mirrorSettings(ikcpcb* kcp) {
    const zuva::kcp::Engine& engine = kcp->engine->engine;
    kcp->mtu = engine.mtu();
    kcp->mss = engine.mss();
    kcp->interval = engine.interval();
    kcp->nodelay = engine.noDelay();
}

}  // namespace

extern "C" {

ikcpcb* ikcp_create(IUINT32 conv, void* user) {
    void* memory = allocateBlock(sizeof(IKCPCB));
    if (memory == nullptr) {
        return nullptr;
    }
    // Value initialization leaves output and writelog null and logmask 0, so a new block sends and
    // logs nothing. conv must be set before the engine is built, because the engine's constructor
    // copies it.
    auto* kcp = new (memory) IKCPCB{};
    kcp->conv = conv;
    kcp->user = user;
    kcp->engine = new (std::nothrow) ikcp_engine(kcp);
    if (kcp->engine == nullptr) {
        freeBlock(memory);
        return nullptr;
    }
    mirrorSettings(kcp);
    return kcp;
}

void ikcp_release(ikcpcb* kcp) {
    if (kcp == nullptr) {
        return;
    }
    // The engine goes first, while the control block its callback points to still exists.
    delete kcp->engine;
    freeBlock(kcp);
}

void ikcp_setoutput(ikcpcb* kcp, int (*output)(const char* buf, int len, ikcpcb* kcp, void* user)) {
    kcp->output = output;
}

int ikcp_send(ikcpcb* kcp, const char* buffer, int len) {
    const int queued = engineOf(kcp).send(buffer, len);
    if ((kcp->logmask & IKCP_LOG_SEND) != 0) {
        ikcp_log(kcp, IKCP_LOG_SEND, "send %d bytes: %d", len, queued);
    }
    return queued;
}

int ikcp_peeksize(const ikcpcb* kcp) { return engineOf(kcp).peekSize(); }

int ikcp_recv(ikcpcb* kcp, char* buffer, int len) {
    const int size = engineOf(kcp).recv(buffer, len);
    // Failures are returned but not logged.
    if ((kcp->logmask & IKCP_LOG_RECV) != 0 && size >= 0) {
        ikcp_log(kcp, IKCP_LOG_RECV, "recv %d bytes%s", size, len < 0 ? " (peek)" : "");
    }
    return size;
}

int ikcp_input(ikcpcb* kcp, const char* data, long size) {
    // Logged before the datagram is checked, so refused ones show up as well.
    if ((kcp->logmask & IKCP_LOG_INPUT) != 0) {
        ikcp_log(kcp, IKCP_LOG_INPUT, "[RI] %ld bytes", size);
    }
    return engineOf(kcp).input(data, size);
}

void ikcp_flush(ikcpcb* kcp) { engineOf(kcp).flush(); }

void ikcp_update(ikcpcb* kcp, IUINT32 current) {
    // Stored in the public field because engineOf copies that field into the engine on each later
    // call; a time given to the engine alone would be overwritten by the old one.
    kcp->current = current;
    engineOf(kcp).update(current);
}

IUINT32 ikcp_check(const ikcpcb* kcp, IUINT32 current) { return engineOf(kcp).check(current); }

int ikcp_waitsnd(const ikcpcb* kcp) { return engineOf(kcp).waitSend(); }

int ikcp_nodelay(ikcpcb* kcp, int nodelay, int interval, int resend, int nc) {
    engineOf(kcp).setNoDelay(nodelay, interval, resend, nc);
    // The engine may limit what was asked for, and the mirrors show the value in force: an
    // interval of 5 reads back as 10.
    mirrorSettings(kcp);
    return 0;
}

int ikcp_wndsize(ikcpcb* kcp, int sndwnd, int rcvwnd) {
    engineOf(kcp).setWindow(sndwnd, rcvwnd);
    return 0;
}

int ikcp_setmtu(ikcpcb* kcp, int mtu) {
    const int result = engineOf(kcp).setMtu(mtu);
    mirrorSettings(kcp);
    return result;
}

void ikcp_log(ikcpcb* kcp, int mask, const char* fmt, ...) {
    if ((mask & kcp->logmask) == 0 || kcp->writelog == nullptr) {
        return;
    }
    char line[1024];
    va_list args;
    va_start(args, fmt);
    // Longer lines are cut to 1023 characters plus the terminator.
    std::vsnprintf(line, sizeof(line), fmt, args);
    va_end(args);
    kcp->writelog(line, kcp, kcp->user);
}

void ikcp_allocator(void* (*new_malloc)(size_t), void (*new_free)(void*)) {
    allocateBlock = new_malloc != nullptr ? new_malloc : &std::malloc;
    freeBlock = new_free != nullptr ? new_free : &std::free;
}

// Assembled byte by byte, so ptr needs no alignment and the host's byte order does not matter: 78
// 56 34 12 gives 0x12345678. Four bytes must be readable.
IUINT32 ikcp_getconv(const void* ptr) {
    const auto* bytes = static_cast<const unsigned char*>(ptr);
    return static_cast<IUINT32>(bytes[0]) | (static_cast<IUINT32>(bytes[1]) << 8) |
           (static_cast<IUINT32>(bytes[2]) << 16) | (static_cast<IUINT32>(bytes[3]) << 24);
}

}  // extern "C"
