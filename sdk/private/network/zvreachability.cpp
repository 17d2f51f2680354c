/*
 * Decides reachability from the kernel's own lists of links and routes, and watches for changes of
 * the answer. A status query opens a fresh netlink socket, dumps links, then IPv4 and IPv6 routes,
 * and hands both lists to a pure rule. The notifier keeps a second socket subscribed to change
 * groups; its thread uses the messages there only as a hint to run that same query, and calls back
 * when the result differs from the stored one. An eventfd ends the thread, and the descriptors are
 * closed after the join.
 */
#include "private/network/zvreachability.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "private/zvmedialog.h"

namespace zuva {

namespace {

constexpr size_t kReceiveBytes = 32768;

class Socket {
public:
    // Takes over the descriptor; a failed open (-1) may be passed in and is then not closed.
    explicit Socket(int fd) : fd(fd) {}
    ~Socket() {
        if (fd >= 0) ::close(fd);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    const int fd;
};

// With groups 0 the socket gets only the answers to its own requests; with group bits it also
// receives the kernel's broadcasts of changes.
int openRouteSocket(uint32_t groups) {
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) return -1;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = groups;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends one dump request and hands every answer message to `take`; false when the kernel could not
// be asked or answered with an error.
template <class Take>
bool dump(int fd, uint16_t type, unsigned char family, Take take) {
    struct {
        nlmsghdr header;
        rtgenmsg body;
    } request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = type;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = 1;
    request.body.rtgen_family = family;
    if (::send(fd, &request, sizeof request, 0) < 0) return false;
    std::vector<char> buffer(kReceiveBytes);
    // A dump can span several datagrams with several messages in each, so only NLMSG_DONE ends it
    // well, not the end of one buffer.
    for (;;) {
        const ssize_t received = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (received < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (received == 0) return false;
        auto remaining = static_cast<int>(received);
        for (auto* message = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(message, remaining);
             message = NLMSG_NEXT(message, remaining)) {
            if (message->nlmsg_type == NLMSG_DONE) return true;
            if (message->nlmsg_type == NLMSG_ERROR) return false;
            take(message);
        }
    }
}

void readLink(nlmsghdr* message, std::vector<ZvLinkState>& links) {
    // The length is checked before the cast, so a truncated message is skipped and not read past
    // its end.
    if (message->nlmsg_type != RTM_NEWLINK || message->nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg))) return;
    const auto* info = static_cast<const ifinfomsg*>(NLMSG_DATA(message));
    ZvLinkState link;
    link.index = info->ifi_index;
    link.up = (info->ifi_flags & IFF_UP) && (info->ifi_flags & IFF_RUNNING);
    link.loopback = (info->ifi_flags & IFF_LOOPBACK) != 0;
    links.push_back(link);
}

void readRoute(nlmsghdr* message, std::vector<ZvDefaultRoute>& routes) {
    if (message->nlmsg_type != RTM_NEWROUTE || message->nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg))) return;
    const auto* route = static_cast<const rtmsg*>(NLMSG_DATA(message));
    // A destination prefix of length 0 matches every address, which makes it a default route. The
    // unicast check leaves out entries such as blackhole or unreachable routes, which carry no
    // traffic.
    if (route->rtm_dst_len != 0 || route->rtm_table != RT_TABLE_MAIN || route->rtm_type != RTN_UNICAST) return;
    ZvDefaultRoute found;
    int length = static_cast<int>(RTM_PAYLOAD(message));
    for (auto* attribute = RTM_RTA(route); RTA_OK(attribute, length); attribute = RTA_NEXT(attribute, length)) {
        if (attribute->rta_type == RTA_OIF && RTA_PAYLOAD(attribute) >= sizeof(int)) {
            int index = 0;
            std::memcpy(&index, RTA_DATA(attribute), sizeof index);
            found.interfaces.push_back(index);
        } else if (attribute->rta_type == RTA_MULTIPATH) {
            auto* hop = static_cast<rtnexthop*>(RTA_DATA(attribute));
            auto hopsLength = static_cast<int>(RTA_PAYLOAD(attribute));
            // A hop shorter than its own header could keep the walk from advancing, and one longer
            // than the rest would lead past the attribute; either ends the walk. The lengths are
            // compared as int because the aligned step below may take the rest under zero, which
            // an unsigned comparison would see as huge.
            while (hopsLength >= static_cast<int>(sizeof(rtnexthop)) && hop->rtnh_len >= sizeof(rtnexthop) &&
                   hop->rtnh_len <= hopsLength) {
                found.interfaces.push_back(hop->rtnh_ifindex);
                hopsLength -= RTNH_ALIGN(hop->rtnh_len);
                hop = RTNH_NEXT(hop);
            }
        }
    }
    // A route that names no interface is kept with an empty list, which can never make the status
    // Reachable.
    routes.push_back(found);
}

}  // namespace

ZvReachability::Status ZvReachability::statusOf(const std::vector<ZvLinkState>& links,
                                                const std::vector<ZvDefaultRoute>& routes) {
    // With links 1 (loopback, up) and 2 (up), a route through 2 gives Reachable; a route through 1
    // alone, or through 2 once it is down, gives NotReachable.
    for (const ZvDefaultRoute& route : routes) {
        for (int index : route.interfaces) {
            for (const ZvLinkState& link : links) {
                if (link.index == index && link.up && !link.loopback) return Reachable;
            }
        }
    }
    return NotReachable;
}

std::unique_ptr<ZvReachability> ZvReachability::reachabilityForInternetConnection() {
    return std::unique_ptr<ZvReachability>(new ZvReachability());
}

ZvReachability::~ZvReachability() { stopNotifier(); }

ZvReachability::Status ZvReachability::currentReachabilityStatus() const {
    // A socket for this call alone: the query can run on any thread without touching the
    // notifier's socket, and without groups no change message mixes with the answers.
    Socket socket(openRouteSocket(0));
    if (socket.fd < 0) return NotReachable;
    std::vector<ZvLinkState> links;
    std::vector<ZvDefaultRoute> routes;
    // The dumps share one socket, so each must be read to its end before the next is asked. The
    // first failure skips the rest, and partial lists are not judged.
    const bool read = dump(socket.fd, RTM_GETLINK, AF_UNSPEC, [&](nlmsghdr* m) { readLink(m, links); }) &&
                      dump(socket.fd, RTM_GETROUTE, AF_INET, [&](nlmsghdr* m) { readRoute(m, routes); }) &&
                      dump(socket.fd, RTM_GETROUTE, AF_INET6, [&](nlmsghdr* m) { readRoute(m, routes); });
    return read ? statusOf(links, routes) : NotReachable;
}

bool ZvReachability::startNotifier(std::function<void()> changed) {
    std::lock_guard<std::mutex> lock(notifierMutex);
    // A second start keeps the running thread and its first callback; the new `changed` is
    // dropped.
    if (reader.joinable()) return true;
    // Subscribed before the first status is read, so a change in between waits in the socket and
    // is compared once the thread runs.
    socketFd =
        openRouteSocket(RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE);
    wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (socketFd < 0 || wakeFd < 0) {
        ZV_MEDIA_LOG(std::string("network notices unavailable: ") + std::strerror(errno));
        if (socketFd >= 0) ::close(socketFd);
        if (wakeFd >= 0) ::close(wakeFd);
        socketFd = wakeFd = -1;
        return false;
    }
    onChange = std::move(changed);
    // The status before the first change: later ones are compared with it.
    lastStatus = currentReachabilityStatus();
    try {
        // The thread gets copies of the descriptors and so never reads the members that start and
        // stop write.
        reader = std::thread([this, socket = socketFd, wake = wakeFd] { readLoop(socket, wake); });
    } catch (const std::system_error& error) {
        ZV_MEDIA_LOG(std::string("network notices unavailable: ") + error.what());
        ::close(socketFd);
        ::close(wakeFd);
        socketFd = wakeFd = -1;
        return false;
    }
    return true;
}

void ZvReachability::stopNotifier() {
    std::lock_guard<std::mutex> lock(notifierMutex);
    if (!reader.joinable()) return;
    const uint64_t one = 1;
    if (::write(wakeFd, &one, sizeof one) < 0) ZV_MEDIA_LOG("network notices: wake-up not written");
    // Joined with notifierMutex held, so the change callback must not call startNotifier or
    // stopNotifier: it would wait for itself. Closing comes after the join, as the thread may
    // still be polling these descriptors.
    reader.join();
    ::close(socketFd);
    ::close(wakeFd);
    socketFd = wakeFd = -1;
}

void ZvReachability::readLoop(int socket, int wake) {
    std::vector<char> buffer(kReceiveBytes);
    for (;;) {
        pollfd fds[2] = {{socket, POLLIN, 0}, {wake, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            ZV_MEDIA_LOG(std::string("network notices stopped: ") + std::strerror(errno));
            return;
        }
        // Looked at before the socket, so a stop wins even when messages are waiting.
        if (fds[1].revents) return;
        // Every message waiting is read before the status is asked once for all of them; a lost
        // message (ENOBUFS) only means the status has to be asked, which happens anyway.
        for (;;) {
            // MSG_DONTWAIT makes the empty socket return an error instead of blocking, which ends
            // this inner loop and leads to the query.
            const ssize_t received = ::recv(socket, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (received > 0 || (received < 0 && (errno == ENOBUFS || errno == EINTR))) continue;
            break;
        }
        const int status = currentReachabilityStatus();
        // exchange stores the new status and returns the old one. When 1 is stored and the query
        // gives 0, the callback runs; a further message that still gives 0 stays silent.
        if (lastStatus.exchange(status) != status && onChange) onChange();
    }
}

}  // namespace zuva
