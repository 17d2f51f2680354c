/*
 * Carries signalling frames over UDP, with KCP providing order and resends within each
 * conversation. The transport thread waits in run(), feeds datagrams to their links in
 * receiveDatagrams(), then lets driveLink() send queued frames, hand received ones to the signal
 * service and close links that are due. Other threads leave frames and close requests in a link
 * under its mutex, and the wake-up brings the transport thread to them. The KCP state and the maps
 * of live and retired conversations have no lock, so they belong to that thread while it runs.
 */
#include "kcpsignalserver.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <vector>

#include "signalkcp.h"
#include "socketaddress.h"
#include "transportlink.h"
#include "wireframe.h"

namespace orvane {
namespace localserver {

namespace {

constexpr int kKcpSegmentHeader = 24;  // a shorter datagram is no KCP segment

constexpr uint32_t kRetiredKeyMs = 60000;      // datagrams of an ended conversation are ignored this long
constexpr uint32_t kCloseFlushLimitMs = 2000;  // longest wait for a last push to be acknowledged
constexpr size_t kMaxConversations = 4096;
constexpr int kMaxDatagramsPerStep = 4096;
constexpr size_t kDatagramBuffer = 2048;

// Lowers a poll() time-out (-1: none yet) to what is due in `ms`.
void dueIn(int& timeoutMs, int64_t ms) {
    // An overdue time becomes 0, which makes poll() return at once; a negative one would make it
    // wait without limit. With 500 set, 200 lowers it to 200 and 900 leaves it.
    const int due = static_cast<int>(std::max<int64_t>(ms, 0));
    timeoutMs = timeoutMs < 0 ? due : std::min(timeoutMs, due);
}

}  // namespace

// One KCP conversation with one peer. The outbox, the loss settings and the generator are shared
// between threads and used under mutex_; the KCP object and the public fields are not.
class KcpSignalServer::Link : public TransportLink {
public:
    Link(int fd, const sockaddr_in& address, uint32_t conversation, std::shared_ptr<Wakeup> wakeup)
        : TransportLink(peerText(address) + " conv " + std::to_string(conversation), std::move(wakeup)),
          fd_(fd),
          address_(address) {
        // KCP keeps this pointer and hands it back to output(), so the link has to stay at one
        // address. If creation fails kcp_ stays null, and receiveDatagrams() checks for that
        // before it uses the link.
        kcp_ = ikcp_create(conversation, this);
        if (kcp_) configureSignalKcp(kcp_, &Link::output);
    }
    ~Link() override {
        if (kcp_) ikcp_release(kcp_);
    }

    const char* transport() const override { return "udp"; }
    bool setDatagramLoss(int percent, uint32_t seed) override {
        std::lock_guard<std::mutex> lock(mutex_);
        stats_.lossPercent = percent;
        // Seeding restarts the sequence, so the same seed and the same order of datagrams lose the
        // same ones.
        random_.seed(seed);
        return true;
    }

    // Transport thread only.
    ikcpcb* kcp() const { return kcp_; }
    uint32_t lastHeard = 0;
    uint32_t flushDeadline = 0;
    bool flushing = false;
    bool dirty = false;  // something came in or was queued: flush now rather than at the next interval

    // Decides, by the seeded generator, whether the loss fault swallows one datagram.
    bool loseOne() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stats_.lossPercent <= 0) return false;
        // The draw is 0 to 99: at 30 percent, 0 to 29 are lost and 30 to 99 pass, and at 100 none
        // pass. Datagrams in both directions draw from this one sequence.
        if (static_cast<int>(random_() % 100) >= stats_.lossPercent) return false;
        ++stats_.datagramsDropped;
        return true;
    }
    std::string closeReason() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return closeRequested_ ? closeReason_ : std::string();
    }
    bool wantsCloseAfterFlush() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return closeAfterFlush_;
    }
    std::deque<std::string> takeOutbox() {
        // Taking the queue in one swap keeps the order of the frames and frees the mutex before
        // KCP is driven. That matters because output() locks the same mutex through loseOne().
        std::lock_guard<std::mutex> lock(mutex_);
        std::deque<std::string> frames;
        frames.swap(outbox_);
        return frames;
    }

private:
    // Just stores the frame, because a KCP object must not be used from two threads at once;
    // driveLink() passes it on.
    bool queueFrameLocked(const std::vector<char>& frame) override {
        outbox_.emplace_back(frame.data(), frame.size());
        return true;
    }

    static int output(const char* buffer, int length, ikcpcb*, void* user) {
        auto* link = static_cast<Link*>(user);
        // Reported to KCP as sent, so the loss shows up as a missing acknowledgement and leads to
        // a resend, as on a real network.
        if (link->loseOne()) return 0;
        // A datagram the socket cannot take now counts as lost; KCP sends it again.
        sendto(link->fd_, buffer, static_cast<size_t>(length), 0, reinterpret_cast<const sockaddr*>(&link->address_),
               sizeof link->address_);
        return 0;
    }

    const int fd_;
    const sockaddr_in address_;
    ikcpcb* kcp_ = nullptr;
    std::deque<std::string> outbox_;
    std::mt19937 random_;
};

KcpSignalServer::KcpSignalServer(SignalService& service, ServerLog& log, const Timings& timings)
    : TransportServer(service, log, "udp"), timings_(timings) {}

KcpSignalServer::~KcpSignalServer() { stop(); }

bool KcpSignalServer::start(const std::string& host, int port, std::string& error) {
    sockaddr_in address{};
    if (!readAddress(host, port, address, error)) return false;
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // The message is made before close(), which could change errno.
        error = socketError("cannot bind", host, port);
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        return false;
    }
    startThread(fd_);
    return true;
}

void KcpSignalServer::stop() {
    // The thread stops first, because the maps and the socket are used below without a lock. A
    // second call, such as the destructor's after an explicit stop(), finds no links and no open
    // socket.
    stopThread();
    const uint32_t now = kcpClockMs();
    while (!links_.empty()) closeLink(links_.begin()->first, "server stopping", now);
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

// Sleeps until a datagram comes, the wake-up is signalled (a queued push, a close, a fault mode) or
// the earliest conversation has something due: a resend, the end of a close flush, its idle limit.
void KcpSignalServer::run() {
    int timeoutMs = -1;
    while (running()) {
        pollfd fds[2] = {{wakeup_->fd(), POLLIN, 0}, {fd_, POLLIN, 0}};
        // An interrupted wait is no failure: revents keep the zeros set above, so nothing is read
        // and the round just drives the links.
        if (poll(fds, 2, timeoutMs) < 0 && errno != EINTR) {
            logSystemError("poll failed");
            break;
        }
        // Drained before the links are driven, so a signal that arrives during the round stays
        // pending and ends the next poll() at once.
        if (fds[0].revents & POLLIN) wakeup_->drain();
        const uint32_t now = kcpClockMs();
        if (fds[1].revents & POLLIN) receiveDatagrams(now);

        timeoutMs = -1;
        // Works from a copy of the keys, because driveLink() can remove entries from the map,
        // which would break a loop over the map itself.
        std::vector<Key> keys;
        keys.reserve(links_.size());
        for (const auto& entry : links_) keys.push_back(entry.first);
        for (const Key& key : keys) {
            auto it = links_.find(key);
            if (it != links_.end()) driveLink(key, *it->second, now, timeoutMs);
        }
        for (auto it = retired_.begin(); it != retired_.end();) {
            if (reached(now, it->second)) {
                it = retired_.erase(it);
            } else {
                // The signed difference stays right when the 32-bit clock wraps: a deadline of 16
                // seen at 4294967280 is 32 ms away.
                dueIn(timeoutMs, static_cast<int32_t>(it->second - now));
                ++it;
            }
        }
    }
}

void KcpSignalServer::receiveDatagrams(uint32_t now) {
    char buffer[kDatagramBuffer];
    // The limit keeps a flood of datagrams from holding up the links. What is left in the socket
    // makes the next poll() return at once.
    for (int i = 0; i < kMaxDatagramsPerStep; ++i) {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        const ssize_t got = recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&address), &length);
        if (got < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                logSystemError("receive failed");
            }
            return;
        }
        // Has to come before ikcp_getconv(), which reads the conversation number from the first
        // bytes.
        if (got < kKcpSegmentHeader) {
            log_.line("udp: datagram of " + std::to_string(got) + " bytes from " + peerText(address) +
                      " dropped: too short");
            continue;
        }
        // The sender's address and port are part of the key, so two peers that choose the same
        // conversation number get separate links.
        const Key key(ikcp_getconv(buffer), address.sin_addr.s_addr, address.sin_port);
        if (retired_.count(key) > 0) continue;

        auto it = links_.find(key);
        if (it == links_.end()) {
            if (links_.size() >= kMaxConversations) {
                log_.line("udp: datagram from " + peerText(address) + " dropped: too many conversations");
                continue;
            }
            auto link = std::make_shared<Link>(fd_, address, std::get<0>(key), wakeup_);
            // The link enters the map only after KCP has accepted its first datagram, so stray
            // traffic leaves no conversation behind.
            if (!link->kcp() || ikcp_input(link->kcp(), buffer, got) != 0) {
                log_.line("udp: datagram from " + peerText(address) + " dropped: not a KCP segment");
                continue;
            }
            link->lastHeard = now;
            link->dirty = true;
            // Frames are not read until driveLink(), later in the round, so the service hears of
            // the link before its first packet.
            links_[key] = link;
            log_.line("udp link " + std::to_string(link->id()) + " opened from " + link->peer());
            service_.linkOpened(link);
            continue;
        }
        Link& link = *it->second;
        // The datagram has already left the socket, so it is gone for good; the peer's KCP has to
        // resend it.
        if (link.frozen() || link.loseOne()) continue;
        const int result = ikcp_input(link.kcp(), buffer, got);
        if (result != 0) {
            log_.line("udp link " + std::to_string(link.id()) + ": malformed datagram dropped (" +
                      std::to_string(result) + ")");
            continue;
        }
        // Reached only by accepted datagrams, so malformed ones do not put off the idle limit.
        link.lastHeard = now;
        link.dirty = true;
    }
}

void KcpSignalServer::driveLink(const Key& key, Link& link, uint32_t now, int& timeoutMs) {
    std::string reason = link.closeReason();
    // Ends a flush whose last frames were never acknowledged, 2000 ms after it began.
    if (reason.empty() && link.flushing && reached(now, link.flushDeadline)) reason = "session ended by the server";
    if (!reason.empty()) {
        // Closing can destroy the link, so each closeLink() in this method is followed by a
        // return.
        closeLink(key, reason, now);
        return;
    }
    if (link.frozen()) {
        link.lastHeard = now;  // neither read nor written; it does not age either
        return;
    }
    // Read before the outbox is taken: the model queues the last push before it asks for the close.
    const bool closeWanted = link.wantsCloseAfterFlush();

    for (std::string& frame : link.takeOutbox()) {
        if (ikcp_send(link.kcp(), frame.data(), static_cast<int>(frame.size())) < 0) {
            closeLink(key, "KCP refused a frame of " + std::to_string(frame.size()) + " bytes", now);
            return;
        }
        link.dirty = true;
    }
    driveSignalKcp(link.kcp(), now, link.dirty);
    link.dirty = false;

    std::vector<char> frame;
    bool readAny = false;
    // ikcp_peeksize() is negative when no complete message is waiting, which ends the loop.
    for (int size = ikcp_peeksize(link.kcp()); size >= 0; size = ikcp_peeksize(link.kcp())) {
        // The size is checked before the buffer is sized and before the header is read, so
        // bodyLength() has a full header to look at.
        if (size < wire::kHeaderSize || size > wire::kMaxFrameSize) {
            closeLink(key, "frame of " + std::to_string(size) + " bytes", now);
            return;
        }
        frame.resize(static_cast<size_t>(size));
        if (ikcp_recv(link.kcp(), frame.data(), size) != size) break;
        // One KCP message must hold exactly one frame: the body length in its header plus the
        // header itself has to equal the message size.
        if (wire::bodyLength(frame.data()) != size - wire::kHeaderSize) {
            closeLink(key, "frame header does not match its " + std::to_string(size) + " bytes", now);
            return;
        }
        readAny = true;
        link.countFrameIn();
        service_.linkPacket(link.id(), static_cast<uint8_t>(frame[0]),
                            std::string(frame.data() + wire::kHeaderSize, frame.size() - wire::kHeaderSize));
    }

    if (readAny) driveSignalKcp(link.kcp(), now, true);  // a window that reading reopened is told at once

    // The deadline is set once, on entering the flush; setting it each round would keep moving it
    // away.
    if (closeWanted && !link.flushing) {
        link.flushing = true;
        link.flushDeadline = now + kCloseFlushLimitMs;
    }
    // ikcp_waitsnd() counts segments not yet sent or not yet acknowledged, so 0 means the peer has
    // received the last push.
    if (link.flushing && ikcp_waitsnd(link.kcp()) == 0) {
        closeLink(key, "session ended by the server", now);
        return;
    }
    // With an idle timeout of 30000 ms, a link last heard at 5000 closes at 35000.
    const uint32_t idleLimit = link.lastHeard + static_cast<uint32_t>(timings_.idleTimeout.count());
    if (reached(now, idleLimit)) {
        closeLink(key, "no datagram for " + std::to_string(timings_.idleTimeout.count()) + " ms", now);
        return;
    }
    dueIn(timeoutMs, static_cast<int32_t>(idleLimit - now));
    if (link.flushing) dueIn(timeoutMs, static_cast<int32_t>(link.flushDeadline - now));
    const int kcpDue = msUntilKcpDue(link.kcp(), now);
    if (kcpDue >= 0) dueIn(timeoutMs, kcpDue);
}

// The key is taken by value because stop() passes one that lives in the map entry being removed,
// and it is needed again afterwards. The shared pointer keeps the link alive until its end is
// reported.
void KcpSignalServer::closeLink(Key key, const std::string& reason, uint32_t now) {
    const std::shared_ptr<Link> link = takeLink(links_, key);
    if (!link) return;
    // Without this mark, a late resend from the peer would open a new link for a conversation that
    // has ended.
    retired_[key] = now + kRetiredKeyMs;
    reportClosed(*link, reason);
}

}  // namespace localserver
}  // namespace orvane
