#pragma once

// Whether this machine can reach the internet, and a notice when that changes. Reachable means a
// default route (IPv4 or IPv6) goes through an interface that is up and not the loopback. The
// kernel's routing socket (rtnetlink: link, address and route groups) is read on a thread of the
// object's own; the notice comes when the status differs from the last one, not per message.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zuva {

// One interface and one default route as the kernel lists them.
struct ZvLinkState {
    int index = 0;
    bool up = false;  // administratively up and with a carrier
    bool loopback = false;
};
struct ZvDefaultRoute {
    std::vector<int> interfaces;  // the outgoing interfaces (several for a multipath route)
};

class ZvReachability {
public:
    enum Status { NotReachable = 0, Reachable = 1 };

    // The pure rule: a default route through an up, non-loopback interface.
    static Status statusOf(const std::vector<ZvLinkState>& links, const std::vector<ZvDefaultRoute>& routes);

    // For the internet connection as a whole (the all-zero address: any default route).
    static std::unique_ptr<ZvReachability> reachabilityForInternetConnection();

    ~ZvReachability();
    ZvReachability(const ZvReachability&) = delete;
    ZvReachability& operator=(const ZvReachability&) = delete;

    // Starts reading the routing socket; `changed` runs on the reading thread after each change of
    // the status. False when the socket or the thread cannot be made.
    bool startNotifier(std::function<void()> changed);
    // Stops and joins the reading thread.
    void stopNotifier();

    // Asks the kernel now; NotReachable when it cannot be asked.
    Status currentReachabilityStatus() const;

private:
    ZvReachability() = default;
    void readLoop(int socket, int wake);

    std::function<void()> onChange;
    std::atomic<int> lastStatus{NotReachable};
    std::mutex notifierMutex;  // start and stop
    std::thread reader;
    int socketFd = -1;
    int wakeFd = -1;
};

}  // namespace zuva
