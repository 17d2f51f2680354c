#include "signalkcp.h"

#include <chrono>

namespace orvane {
namespace localserver {

namespace {

// How a signalling conversation is paced; the client uses the same settings.
struct KcpPacing {
    bool noDelay;
    int intervalMs;
    int fastResendSkips;      // acknowledgements that pass a segment before it is sent again
    bool congestionControl;
    int windowSegments;       // send and receive alike
    int mtu;
};
constexpr KcpPacing kSignalPacing{true, 10, 2, false, 1000, 1200};

}  // namespace

void configureSignalKcp(ikcpcb* kcp, ikcp_output_fn output) {
    ikcp_setoutput(kcp, output);
    ikcp_nodelay(kcp, kSignalPacing.noDelay ? 1 : 0, kSignalPacing.intervalMs, kSignalPacing.fastResendSkips,
                 kSignalPacing.congestionControl ? 0 : 1);
    ikcp_wndsize(kcp, kSignalPacing.windowSegments, kSignalPacing.windowSegments);
    ikcp_setmtu(kcp, kSignalPacing.mtu);
    kcp->stream = 0;
}

uint32_t kcpClockMs() {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool reached(uint32_t now, uint32_t when) {
    return static_cast<int32_t>(now - when) >= 0;
}

}  // namespace localserver
}  // namespace orvane
