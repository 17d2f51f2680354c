/*
 * Joins two engines through a pair of simulated links and one shared clock. What an engine sends
 * goes through output into its endpoint's outgoing link, and tick later takes due datagrams from
 * that link and feeds them to the other engine. The engines keep pointers to the endpoints, and
 * the endpoints to the links and the clock, so a pair must stay at one address for its whole life.
 */
#include "kcppair.h"

namespace kcptest {

namespace {

void configure(ikcpcb* kcp, const KcpSettings& settings) {
    ikcp_nodelay(kcp, settings.nodelay, settings.interval, settings.resend, settings.nc);
    ikcp_wndsize(kcp, settings.sendWindow, settings.receiveWindow);
    ikcp_setmtu(kcp, settings.mtu);
    kcp->stream = 0;
}

}  // namespace

KcpPair::KcpPair(const LinkConditions& conditions, uint32_t seed, const KcpSettings& settings, Drive drive,
                 uint32_t conv)
    : drive_(drive), aToB_(conditions, seed), bToA_(conditions, seed ^ 0x9E3779B9u) {
    a_ = Endpoint{ikcp_create(conv, &a_), &aToB_, &now_};
    b_ = Endpoint{ikcp_create(conv, &b_), &bToA_, &now_};
    for (Endpoint* endpoint : {&a_, &b_}) {
        ikcp_setoutput(endpoint->kcp, &KcpPair::output);
        configure(endpoint->kcp, settings);
        if (drive_ == Drive::FlushEveryTick) {
            ikcp_update(endpoint->kcp, now_);  // flushing does nothing before the first update
        }
    }
}

KcpPair::~KcpPair() {
    ikcp_release(a_.kcp);
    ikcp_release(b_.kcp);
}

int KcpPair::output(const char* buf, int len, ikcpcb*, void* user) {
    auto* endpoint = static_cast<Endpoint*>(user);
    endpoint->outgoing->send(buf, len, *endpoint->now);
    return 0;
}

void KcpPair::drive(ikcpcb* kcp) {
    if (drive_ == Drive::Update) {
        ikcp_update(kcp, now_);
    } else {
        kcp->current = now_;
        ikcp_flush(kcp);
    }
}

void KcpPair::tick(uint32_t ms) {
    now_ += ms;
    // Both clocks are set before any input, because the engine measures round trips against
    // current. Delivering before driving lets acknowledgements leave in the same tick when that
    // tick flushes.
    a_.kcp->current = now_;
    b_.kcp->current = now_;
    aToB_.deliverDue(now_,
                     [this](const std::vector<char>& d) { ikcp_input(b_.kcp, d.data(), static_cast<long>(d.size())); });
    bToA_.deliverDue(now_,
                     [this](const std::vector<char>& d) { ikcp_input(a_.kcp, d.data(), static_cast<long>(d.size())); });
    drive(a_.kcp);
    drive(b_.kcp);
}

std::vector<std::string> KcpPair::receiveAll(ikcpcb* kcp) {
    std::vector<std::string> messages;
    // Size 0 is an empty message and is kept; only a negative size ends the loop.
    for (int size = ikcp_peeksize(kcp); size >= 0; size = ikcp_peeksize(kcp)) {
        std::string message(static_cast<size_t>(size), '\0');
        if (ikcp_recv(kcp, message.data(), size) != size) {
            break;
        }
        messages.push_back(std::move(message));
    }
    return messages;
}

}  // namespace kcptest
