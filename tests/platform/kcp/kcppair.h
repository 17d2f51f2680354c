#pragma once

#include "ikcp.h"
#include "simulatedlink.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kcptest {

// The settings the signalling SDK uses.
struct KcpSettings {
    int nodelay = 1;
    int interval = 10;
    int resend = 2;
    int nc = 1;
    int sendWindow = 1000;
    int receiveWindow = 1000;
    int mtu = 1200;
};

// How the clock reaches the engines: through ikcp_update, or by setting current and
// calling ikcp_flush on every tick as the UDP transport does.
enum class Drive { Update, FlushEveryTick };

// Two engines joined by a simulated link in each direction.
class KcpPair {
public:
    KcpPair(const LinkConditions& conditions, uint32_t seed, const KcpSettings& settings = KcpSettings(),
            Drive drive = Drive::Update, uint32_t conv = 0x20240611);
    ~KcpPair();
    KcpPair(const KcpPair&) = delete;
    KcpPair& operator=(const KcpPair&) = delete;

    ikcpcb* a() { return a_.kcp; }
    ikcpcb* b() { return b_.kcp; }
    uint32_t now() const { return now_; }
    const SimulatedLink& linkAtoB() const { return aToB_; }

    // Advances the clock, delivers what arrived in both directions, lets both engines send.
    void tick(uint32_t ms = 1);

    // Takes every complete message waiting at kcp.
    static std::vector<std::string> receiveAll(ikcpcb* kcp);

private:
    struct Endpoint {
        ikcpcb* kcp = nullptr;
        SimulatedLink* outgoing = nullptr;
        const uint32_t* now = nullptr;
    };
    static int output(const char* buf, int len, ikcpcb* kcp, void* user);
    void drive(ikcpcb* kcp);

    uint32_t now_ = 0;
    Drive drive_;
    SimulatedLink aToB_;
    SimulatedLink bToA_;
    Endpoint a_;
    Endpoint b_;
};

} // namespace kcptest
