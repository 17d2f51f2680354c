/*
 * Runs one relay per loopback address, all on a single port number, and makes them a group in
 * which each knows the others. start() checks the host count and repeats whole attempts; startOn()
 * makes one attempt and hands the addresses to list_ only once every relay runs. stop() empties
 * the set, and both a new attempt and the destructor go through it.
 */
#include "mediaservice.h"

#include "socketaddress.h"

namespace orvane {
namespace localserver {

namespace {

// A free port on the first host may be taken on another; a new one is tried this often.
constexpr int kSharedPortAttempts = 10;

}  // namespace

MediaService::MediaService(ServerLog& log, FaultPlan& faults, const MediaRelay::Timings& relayTimings)
    : log_(log), relayTimings_(relayTimings), api_(*this, list_, faults, log) {}

MediaService::~MediaService() { stop(); }

std::string MediaService::hostAddress(int index) { return "127.0.0." + std::to_string(index + 1); }

bool MediaService::start(int port, int hosts, std::string& error) {
    if (hosts < 1 || hosts > kMaxHosts) {
        error = "media: between 1 and " + std::to_string(kMaxHosts) + " hosts, not " + std::to_string(hosts);
        return false;
    }
    // A fixed port gets one attempt, as a repeat would ask for the same number; with 0 each
    // attempt binds the first host afresh and may get another port.
    const int attempts = port == 0 ? kSharedPortAttempts : 1;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (startOn(port, hosts, error)) return true;
    }
    return false;
}

bool MediaService::startOn(int port, int hosts, std::string& error) {
    stop();
    for (int i = 0; i < hosts; ++i) {
        std::unique_ptr<MediaRelay> relay(new MediaRelay(log_, relayTimings_));
        // Relay 0 settles the port: asked for 0 it reports the number it got, and relays 1 and up
        // must bind that same number or the attempt fails.
        if (!relay->start(hostAddress(i), i == 0 ? port : port_, error)) {
            stop();
            return false;
        }
        if (i == 0) port_ = relay->port();
        relays_.push_back(std::move(relay));
    }
    std::vector<std::string> relayHosts;
    for (const auto& relay : relays_) relayHosts.push_back(relay->host());
    // Every relay forwards the others' streams to its own players, as the school's media servers do.
    for (const auto& relay : relays_) {
        std::vector<sockaddr_in> others;
        for (const auto& other : relays_) {
            sockaddr_in address{};
            if (other != relay && ipv4Address(other->host(), other->port(), address)) others.push_back(address);
        }
        relay->setGroup(others);
    }
    list_.setRelays(relayHosts, port_);
    log_.line("media relays on port " + std::to_string(port_) + " of " + hostAddress(0) + " to " +
              hostAddress(hosts - 1));
    return true;
}

void MediaService::stop() {
    for (auto& relay : relays_) relay->stop();
    relays_.clear();
    port_ = 0;
}

// relays_ keeps ownership, so the pointer dangles after stop() or after a start() that passes the
// host check.
MediaRelay* MediaService::relay(const std::string& host) const {
    for (const auto& relay : relays_) {
        if (relay->host() == host) return relay.get();
    }
    return nullptr;
}

}  // namespace localserver
}  // namespace orvane
