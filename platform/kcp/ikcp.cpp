// The C interface over zuva::kcp::Engine. The public fields the caller may set (current,
// stream) are handed to the engine before every call that depends on them.
#include "ikcp.h"

#include "kcpengine.h"

#include <new>

struct ikcp_engine {
    explicit ikcp_engine(IKCPCB* kcp)
        : engine(kcp->conv, [kcp](const char* data, int len) {
              if (kcp->output != nullptr) {
                  kcp->output(data, len, kcp, kcp->user);
              }
          })
    {
    }
    zuva::kcp::Engine engine;
};

namespace {

zuva::kcp::Engine& engineOf(const ikcpcb* kcp)
{
    zuva::kcp::Engine& engine = kcp->engine->engine;
    engine.setClock(kcp->current);
    engine.setStreamMode(kcp->stream != 0);
    return engine;
}

} // namespace

extern "C" {

ikcpcb* ikcp_create(IUINT32 conv, void* user)
{
    auto* kcp = new (std::nothrow) IKCPCB{};
    if (kcp == nullptr) {
        return nullptr;
    }
    kcp->conv = conv;
    kcp->user = user;
    try {
        kcp->engine = new ikcp_engine(kcp);
    } catch (const std::bad_alloc&) {
        delete kcp;
        return nullptr;
    }
    return kcp;
}

void ikcp_release(ikcpcb* kcp)
{
    if (kcp == nullptr) {
        return;
    }
    delete kcp->engine;
    delete kcp;
}

void ikcp_setoutput(ikcpcb* kcp, ikcp_output_fn output)
{
    kcp->output = output;
}

int ikcp_send(ikcpcb* kcp, const char* buffer, int len)
{
    return engineOf(kcp).send(buffer, len);
}

int ikcp_peeksize(const ikcpcb* kcp)
{
    return engineOf(kcp).peekSize();
}

int ikcp_recv(ikcpcb* kcp, char* buffer, int len)
{
    return engineOf(kcp).recv(buffer, len);
}

int ikcp_input(ikcpcb* kcp, const char* data, long size)
{
    return engineOf(kcp).input(data, size);
}

void ikcp_flush(ikcpcb* kcp)
{
    engineOf(kcp).flush();
}

void ikcp_update(ikcpcb* kcp, IUINT32 current)
{
    kcp->current = current;
    engineOf(kcp).update(current);
}

IUINT32 ikcp_check(const ikcpcb* kcp, IUINT32 current)
{
    return engineOf(kcp).check(current);
}

int ikcp_waitsnd(const ikcpcb* kcp)
{
    return engineOf(kcp).waitSend();
}

int ikcp_nodelay(ikcpcb* kcp, int nodelay, int interval, int resend, int nc)
{
    engineOf(kcp).setNoDelay(nodelay, interval, resend, nc);
    return 0;
}

int ikcp_wndsize(ikcpcb* kcp, int sndwnd, int rcvwnd)
{
    engineOf(kcp).setWindow(sndwnd, rcvwnd);
    return 0;
}

int ikcp_setmtu(ikcpcb* kcp, int mtu)
{
    return engineOf(kcp).setMtu(mtu);
}

} // extern "C"
