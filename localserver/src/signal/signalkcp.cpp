#include "signalkcp.h"

#include <chrono>

namespace orvane {
namespace localserver {

namespace {

// How a signalling conversation is paced; the client uses the same settings.
struct KcpPacing {
    bool noDelay;
    int intervalMs;
    int fastResendSkips;  // acknowledgements that pass a segment before it is sent again
    bool congestionControl;
    int windowSegments;  // send and receive alike
    int mtu;
};
constexpr KcpPacing kSignalPacing{true, 10, 2, false, 1000, 1200};

}  // namespace

void configureSignalKcp(ikcpcb* kcp, int (*output)(const char* buf, int len, ikcpcb* kcp, void* user)) {
    ikcp_setoutput(kcp, output);
    ikcp_nodelay(kcp, kSignalPacing.noDelay ? 1 : 0, kSignalPacing.intervalMs, kSignalPacing.fastResendSkips,
                 kSignalPacing.congestionControl ? 0 : 1);
    ikcp_wndsize(kcp, kSignalPacing.windowSegments, kSignalPacing.windowSegments);
    ikcp_setmtu(kcp, kSignalPacing.mtu);
    kcp->stream = 0;
    ikcp_update(kcp, kcpClockMs());  // starts the clock: a flush does nothing before the first update
}

void driveSignalKcp(ikcpcb* kcp, uint32_t now, bool flushNow) {
    ikcp_update(kcp, now);
    if (flushNow) ikcp_flush(kcp);
}

int msUntilKcpDue(const ikcpcb* kcp, uint32_t now) {
    if (ikcp_waitsnd(kcp) == 0) return -1;
    return static_cast<int>(ikcp_check(kcp, now) - now);
}

uint32_t kcpClockMs() {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool reached(uint32_t now, uint32_t when) { return static_cast<int32_t>(now - when) >= 0; }

}  // namespace localserver
}  // namespace orvane
