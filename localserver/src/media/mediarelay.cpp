/*
 * One thread polls a UDP socket, passes RTP from the publisher of an SSRC to its players and RTCP
 * both ways, and answers control requests that set up those routes. Every datagram goes from
 * receiveAll() through handle() to the handler of its kind. Handlers only queue media copies; the
 * queue is sent after each received batch and before any direct send, which keeps the order of
 * datagrams. routesMutex_ guards the routes, the loss rules and the group of other relays, because
 * other threads read or set them, while the timer deadlines are touched by the relay thread alone.
 */
#include "mediarelay.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <cstring>

#include "socketaddress.h"

namespace orvane {
namespace localserver {

namespace {

// Datagrams read in one turn before timers get a look in.
constexpr int kMaxDatagramsPerTurn = 512;
// Room for a burst of media on the loopback without kernel drops.
constexpr int kSocketBufferBytes = 1 << 20;
// At most one line per this interval about dropped datagrams, however many arrive.
constexpr std::chrono::seconds kDropLineInterval(1);
// Media SSRCs one receiver report may name that the relay looks at.
constexpr int kMaxNamedSsrcs = 16;

// Gives the words for the log line written by drop(). Copies lost to the loss fault have no text
// here, since forwardRtp() counts them itself and never calls drop().
const char* dropReason(RelayCounter counter) {
    switch (counter) {
        case RelayCounter::DroppedShort:
            return "too short";
        case RelayCounter::DroppedOversized:
            return "too long";
        case RelayCounter::DroppedVersion:
            return "unknown version";
        case RelayCounter::DroppedMalformed:
            return "malformed";
        case RelayCounter::DroppedUnknownSsrc:
            return "unknown SSRC";
        case RelayCounter::DroppedNotSender:
            return "sender neither publishes nor plays it";
        case RelayCounter::DroppedByFault:
            return "host set to drop";
        case RelayCounter::DroppedUnasked:
            return "a retransmission nobody asked for";
        case RelayCounter::DroppedFeedback:
            return "more retransmission requests than a player may hold";
        default:
            return "dropped";
    }
}

// Joins SSRCs with commas for log lines: 7 and 9 give "7,9", and an empty list gives empty text.
std::string ssrcText(const uint32_t* ssrcs, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += (i > 0 ? "," : "") + std::to_string(ssrcs[i]);
    return text;
}

std::string ssrcText(const relay::SsrcList& list) { return ssrcText(list.ssrc, static_cast<size_t>(list.count)); }

std::string ssrcText(const std::vector<uint32_t>& list) { return ssrcText(list.data(), list.size()); }

}  // namespace

MediaRelay::MediaRelay(ServerLog& log, const Timings& timings)
    : log_(log), echo_(counters_, kMaxDatagramBytes), timings_(timings) {}

// The thread must be joined before the members it uses go away; destroying a std::thread that is
// still joinable would end the process.
MediaRelay::~MediaRelay() { stop(); }

// Returns true at once when already running. Otherwise it binds the socket, learns the real port
// and only then starts the thread; on failure it fills `error` and leaves no descriptor open.
bool MediaRelay::start(const std::string& host, int port, std::string& error) {
    if (running_) return true;
    sockaddr_in address{};
    if (!wakeup_.valid()) {
        error = "media relay: cannot create the wake-up descriptor";
        return false;
    }
    // The range test comes first, so ipv4Address() only sees ports from 0 to 65535.
    if (port < 0 || port > 65535 || !ipv4Address(host, port, address)) {
        error = "media relay: not an IPv4 address and port: " + host + ":" + std::to_string(port);
        return false;
    }
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0 || bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // The error text is built before close(), which could overwrite errno.
        error = "media relay: cannot bind " + host + ":" + std::to_string(port) + ": " + std::strerror(errno);
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        return false;
    }
    const int bufferBytes = kSocketBufferBytes;
    // The results are not checked: the relay also works with whatever buffer size the kernel
    // grants.
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);
    setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &bufferBytes, sizeof bufferBytes);
    socklen_t length = sizeof address;
    // Port 0 lets the kernel choose one, so the port kept and logged is read back from the socket.
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    host_ = host;
    port_ = ntohs(address.sin_port);
    name_ = "media relay " + host_ + ":" + std::to_string(port_);
    // Must be set before the thread starts, because run() leaves its loop as soon as it reads
    // false.
    running_ = true;
    thread_ = std::thread([this] { run(); });
    return true;
}

// Clears the flag, wakes the thread and joins it before closing the socket, so the loop never
// polls a closed descriptor. A second call, such as the destructor's after an explicit stop, finds
// nothing to join or close.
void MediaRelay::stop() {
    if (thread_.joinable()) {
        running_ = false;
        // The thread may be asleep in poll() with no timeout; without the wake-up the join could
        // wait for the next datagram.
        wakeup_.wake();
        thread_.join();
    }
    running_ = false;
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

// Replaces the whole list. Other threads may call this, so it leaves the renewal deadline alone
// and only raises a flag that run() turns into an immediate renewal.
void MediaRelay::setGroup(const std::vector<sockaddr_in>& others) {
    {
        std::lock_guard<std::mutex> lock(routesMutex_);
        group_ = others;
    }
    // Raised after the list is stored, so a loop that sees the flag also finds the new group.
    groupChanged_ = true;
    wakeup_.wake();
}

// Copies the streams under the lock and formats the addresses after it, so an admin listing holds
// up forwarding only for the copy. A stream without a publisher keeps the view's default
// publisher.
std::vector<MediaRelay::StreamView> MediaRelay::streams() const {
    std::vector<RelayRoutes::Stream> streams;
    {
        std::lock_guard<std::mutex> lock(routesMutex_);
        streams = routes_.streams();
    }
    std::vector<StreamView> views;
    for (const RelayRoutes::Stream& stream : streams) {
        StreamView view;
        view.ssrc = stream.ssrc;
        if (stream.published) view.publisher = peerText(stream.publisher);
        for (size_t i = 0; i < stream.playerCount; ++i) view.players.push_back(peerText(stream.players[i]));
        views.push_back(view);
    }
    return views;
}

// A null `player` is stored as key 0, which losses() takes to mean that the rule names no
// particular player.
void MediaRelay::setLoss(uint32_t ssrc, const LossFault& fault, const sockaddr_in* player) {
    std::lock_guard<std::mutex> lock(routesMutex_);
    loss_.set(ssrc, player ? RelayRoutes::keyOf(*player) : 0, fault);
}

void MediaRelay::clearLoss() {
    std::lock_guard<std::mutex> lock(routesMutex_);
    loss_.clear();
}

std::vector<MediaRelay::LossView> MediaRelay::losses() const {
    std::vector<RelayLoss::Rule> rules;
    {
        std::lock_guard<std::mutex> lock(routesMutex_);
        rules = loss_.rules();
    }
    std::vector<LossView> views;
    for (const RelayLoss::Rule& rule : rules) {
        LossView view;
        view.ssrc = rule.ssrc;
        view.fault = rule.fault;
        if (rule.player != 0) {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = static_cast<in_addr_t>(rule.player >> 16);
            address.sin_port = static_cast<in_port_t>(rule.player & 0xFFFF);
            view.player = peerText(address);
        }
        views.push_back(view);
    }
    return views;
}

// Each turn waits for a datagram, a wake-up or the nearest deadline, then receives, then runs the
// timers that are due. After an interrupted poll() both revents are still 0, so the turn goes
// straight to the timers.
void MediaRelay::run() {
    while (running_) {
        pollfd fds[2] = {{wakeup_.fd(), POLLIN, 0}, {fd_, POLLIN, 0}};
        if (poll(fds, 2, pollTimeoutMs(Clock::now())) < 0 && errno != EINTR) {
            log_.line(name_ + ": poll failed: " + std::strerror(errno));
            break;
        }
        // Left undrained, the descriptor would stay readable and each following poll() would
        // return at once.
        if (fds[0].revents & POLLIN) wakeup_.drain();
        // A socket error pending (POLLERR) is taken by the next receive; left there, poll would spin.
        if (fds[1].revents & (POLLIN | POLLERR)) receiveAll();
        // Read again because poll() may have slept and receiving takes time; the timers need the
        // present time.
        const Clock::time_point now = Clock::now();
        echo_.sendDue(fd_, now);
        if (now >= nextExpiry_) forgetSilent(now);
        // Reads and clears the flag in one step, so a setGroup() call arriving just afterwards is
        // kept for the next turn. It stands before the renewal check so that the new group is told
        // in this same turn.
        if (groupChanged_.exchange(false)) nextGroupRenewal_ = now;
        if (now >= nextGroupRenewal_) renewGroupPlays(now);
    }
}

// Takes the nearest of the three deadlines. With none set the answer is -1, which makes poll()
// wait without limit; one already past gives 0.
int MediaRelay::pollTimeoutMs(Clock::time_point now) const {
    const Clock::time_point next = std::min({nextExpiry_, echo_.nextDue(), nextGroupRenewal_});
    if (next == Clock::time_point::max()) return -1;
    if (next <= now) return 0;
    // Rounded up: waking a little late is harmless, waking early spins.
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(next - now).count();
    // 1500 microseconds become (1500 + 999) / 1000 = 2 ms. The cap of one minute keeps the value
    // within int; waking early because of it only makes the loop work out the timeout again.
    return static_cast<int>(std::min<int64_t>((micros + 999) / 1000, 60000));
}

// Reads batches until the socket is empty or the turn's limit is reached. The limit is tested
// between batches, so the last one may run past it; what stays in the socket makes the next poll()
// return at once.
void MediaRelay::receiveAll() {
    for (int taken = 0; taken < kMaxDatagramsPerTurn;) {
        const int got = received_.receive(fd_);
        if (got < 0) {
            // An empty socket or an interrupted call is the normal end of a turn and is not
            // logged.
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                log_.line(name_ + ": receive failed: " + std::strerror(errno));
            }
            return;
        }
        // Counts the whole batch before any checks, so datagrams dropped below are included in
        // Received.
        counters_.add(RelayCounter::Received, static_cast<uint64_t>(got));
        const Clock::time_point now = Clock::now();
        for (int i = 0; i < got; ++i) {
            if (received_.size(i) > kMaxDatagramBytes) {
                drop(RelayCounter::DroppedOversized, received_.from(i));
                continue;
            }
            handle(received_.data(i), received_.size(i), received_.from(i), now);
        }
        copies_.send(fd_);
        taken += got;
        // A batch that was not full emptied the socket.
        if (got < ReceiveBatch::kCapacity) return;
    }
}

// Drop mode is tested before anything else, so routes_.heard() is not called and senders go on
// ageing towards the silence limit while it lasts.
void MediaRelay::handle(const uint8_t* data, size_t size, const sockaddr_in& from, Clock::time_point now) {
    if (mode_ == Mode::Drop) {
        drop(RelayCounter::DroppedByFault, from);
        return;
    }
    switch (relay::classify(data, size)) {
        case relay::DatagramKind::Control:
            handleControl(data, size, from, now);
            return;
        case relay::DatagramKind::Rtp:
            handleRtp(data, size, from, now);
            return;
        case relay::DatagramKind::Rtcp:
            handleRtcp(data, size, from, now);
            return;
        case relay::DatagramKind::Other:
            copies_.send(fd_);  // the copies decided before go first
            echo_.echo(fd_, data, size, from, now);
            return;
    }
}

// Checks header, version, type, SSRC list and fault mode in that order, and only then touches the
// routes. The lock is released before each answer and log line, so other threads do not wait for
// socket or log output.
void MediaRelay::handleControl(const uint8_t* data, size_t size, const sockaddr_in& from, Clock::time_point now) {
    relay::ControlHeader header;
    if (!relay::readControlHeader(data, size, header)) {
        // data[4] is read only when there are more than four bytes. Four bytes therefore count as
        // too short, while five with a different version byte count as an unknown version.
        const bool otherVersion = size > 4 && data[4] != relay::kControlVersion;
        drop(otherVersion ? RelayCounter::DroppedVersion : RelayCounter::DroppedShort, from);
        return;
    }
    // Here the header could be read, so its request id is known and the sender gets a refusal
    // instead of a silent drop.
    if (header.version != relay::kControlVersion) {
        answer(from, relay::kRefuse, header.requestId, relay::kRefuseVersion, "version");
        return;
    }
    if (header.type >= relay::kAccept) {
        {
            std::lock_guard<std::mutex> lock(routesMutex_);
            // Another relay of the group answering this one's plays.
            if (inGroup(from)) return;
        }
        // An answer sent to the relay: answering it back could start a ping-pong.
        drop(RelayCounter::DroppedMalformed, from);
        return;
    }
    const int maxSsrcs = header.type == relay::kPublish ? relay::kMaxPublishSsrcs : relay::kMaxPlaySsrcs;
    relay::SsrcList ssrcs;
    const bool known = header.type == relay::kPublish || header.type == relay::kPlay ||
                       header.type == relay::kKeepAlive || header.type == relay::kStop;
    // An unknown type is refused without reading its list. Keep-alives, too, must carry a list
    // that can be read.
    if (!known || !relay::readSsrcList(header.body, header.bodySize, maxSsrcs, ssrcs)) {
        answer(from, relay::kRefuse, header.requestId, relay::kRefuseMalformed,
               known ? "malformed SSRC list" : "unknown type");
        return;
    }

    const bool publish = header.type == relay::kPublish;
    // Only new or renewed routes are refused in this mode; keep-alives and stops still work.
    if (mode_ == Mode::Refuse && (publish || header.type == relay::kPlay)) {
        answer(from, relay::kRefuse, header.requestId, relay::kRefuseByFault, "refused by fault mode");
        return;
    }

    std::unique_lock<std::mutex> lock(routesMutex_);
    // Done before the request is judged, so one refused below for limits still counts as a sign of
    // life from a known address.
    routes_.heard(from, now);
    if (header.type == relay::kKeepAlive) {
        lock.unlock();
        answer(from, relay::kAlive, header.requestId);
        return;
    }
    if (header.type == relay::kStop) {
        routes_.stop(from, ssrcs);
        lock.unlock();
        answer(from, relay::kAccept, header.requestId);
        log_.line(name_ + ": " + peerText(from) + " stopped " + ssrcText(ssrcs));
        return;
    }
    const RelayRoutes::Outcome outcome = publish ? routes_.publish(from, ssrcs, now) : routes_.play(from, ssrcs, now);
    // Worked out while the lock is held, because setGroup() may replace the list from another
    // thread.
    const bool fromGroup = inGroup(from);
    // A new player of a stream published at another relay gets it at once, not at the next renewal.
    if (!publish && outcome == RelayRoutes::Outcome::Accepted && !group_.empty() && !fromGroup)
        nextGroupRenewal_ = now;
    lock.unlock();
    // The group renews its plays every second: the playing relay logs when what it plays changes.
    if (fromGroup && outcome == RelayRoutes::Outcome::Accepted) {
        answer(from, relay::kAccept, header.requestId);
        return;
    }
    const std::string what = std::string(publish ? "publish " : "play ") + ssrcText(ssrcs) + " from " + peerText(from);
    switch (outcome) {
        case RelayRoutes::Outcome::Accepted:
            // Brings the expiry check forward if it was further away than this request's own
            // silence limit; a nearer deadline stays.
            nextExpiry_ = std::min(nextExpiry_, now + timings_.silenceLimit);
            answer(from, relay::kAccept, header.requestId);
            log_.line(name_ + ": " + what + " accepted");
            return;
        case RelayRoutes::Outcome::Full:
            answer(from, relay::kRefuse, header.requestId, relay::kRefuseLimits, "limits reached");
            log_.line(name_ + ": " + what + " refused: limits reached");
            return;
        case RelayRoutes::Outcome::PublishedElsewhere:
            answer(from, relay::kRefuse, header.requestId, relay::kRefusePublishedElsewhere,
                   "published by another address");
            log_.line(name_ + ": " + what + " refused: published by another address");
            return;
    }
}

// Accepts media only from the stream's publisher or, when nobody publishes it here, from a relay
// of the group. The lock is held while copies are queued, because `stream` points into the routes,
// and forwardRtp() reads the loss rules and the group.
void MediaRelay::handleRtp(const uint8_t* data, size_t size, const sockaddr_in& from, Clock::time_point now) {
    uint32_t ssrc = 0;
    if (!relay::rtpSsrc(data, size, ssrc)) {
        drop(size < relay::kRtpHeaderBytes ? RelayCounter::DroppedShort : RelayCounter::DroppedMalformed, from);
        return;
    }
    std::unique_lock<std::mutex> lock(routesMutex_);
    routes_.heard(from, now);
    RelayRoutes::Stream* stream = routes_.find(ssrc);
    if (!stream) {
        lock.unlock();
        drop(RelayCounter::DroppedUnknownSsrc, from);
        return;
    }
    const bool fromPublisher = stream->published && sameAddress(stream->publisher, from);
    // Media of a stream published at another relay of the group, which this relay plays there.
    const bool fromGroup = !stream->published && inGroup(from);
    if (!fromPublisher && !fromGroup) {
        lock.unlock();
        drop(RelayCounter::DroppedNotSender, from);
        return;
    }
    size_t askers = 0;
    // True for a packet sent again; askers_ then holds the players whose requests were noted by
    // noteRetransmitRequests(), and `askers` their number.
    if (retransmits_.retransmission(ssrc, relay::rtpSequence(data), stream->sequence, askers_,
                                    RelayRoutes::kMaxPlayersPerStream, askers, now)) {
        // Only to the players that asked: the others have the packet already.
        for (size_t i = 0; i < askers; ++i) {
            // Media that came from the group goes only to this relay's own players; sent back to a
            // relay, it could circle between them.
            if (!fromGroup || !inGroup(askers_[i])) forwardRtp(data, size, ssrc, askers_[i], RelayCounter::Retransmitted);
        }
        if (askers == 0) {
            lock.unlock();
            drop(RelayCounter::DroppedUnasked, from);
        }
        return;
    }
    forwardRtpToPlayers(*stream, data, size, fromGroup);
}

// The caller holds routesMutex_. Relays of the group count as players here: they get media
// published at this relay, but not media that itself came from the group.
void MediaRelay::forwardRtpToPlayers(const RelayRoutes::Stream& stream, const uint8_t* data, size_t size,
                                     bool fromGroup) {
    for (size_t i = 0; i < stream.playerCount; ++i) {
        if (!fromGroup || !inGroup(stream.players[i]))
            forwardRtp(data, size, stream.ssrc, stream.players[i], RelayCounter::RtpForwarded);
    }
}

// Tries two directions in turn: reports from the publisher's side go down to the players, and
// anything else counts as player feedback and goes up towards the publisher. What fits neither is
// dropped, except from a group relay, where it is ignored.
void MediaRelay::handleRtcp(const uint8_t* data, size_t size, const sockaddr_in& from, Clock::time_point now) {
    uint32_t sender = 0;
    if (!relay::rtcpSenderSsrc(data, size, sender)) {
        drop(size < relay::kRtcpMinBytes ? RelayCounter::DroppedShort : RelayCounter::DroppedMalformed, from);
        return;
    }
    std::unique_lock<std::mutex> lock(routesMutex_);
    routes_.heard(from, now);
    // The publisher's reports go to the players of its SSRC: all of them when it publishes here,
    // this relay's own when they come from the relay of the group it publishes to.
    const RelayRoutes::Stream* own = routes_.find(sender);
    const bool fromGroup = inGroup(from);
    if (own && ((own->published && sameAddress(own->publisher, from)) || (!own->published && fromGroup))) {
        for (size_t i = 0; i < own->playerCount; ++i) {
            if (!fromGroup || !inGroup(own->players[i]))
                forward(data, size, own->players[i], RelayCounter::RtcpForwarded);
        }
        return;
    }
    // A player's reports and feedback go to the publisher of the media they name.
    uint32_t named[kMaxNamedSsrcs];
    const int count = relay::rtcpMediaSsrcs(data, size, named, kMaxNamedSsrcs);
    // Only chooses the drop reason at the end: a known stream means the sender has no part in it,
    // none at all means an unknown SSRC.
    bool anyKnown = own != nullptr;
    for (int i = 0; i < count; ++i) {
        const RelayRoutes::Stream* stream = routes_.find(named[i]);
        anyKnown = anyKnown || stream != nullptr;
        if (!stream || !stream->hasPlayer(from)) continue;
        // Upstream: to the publisher here, else (for this relay's own players) to the group, where
        // the relay the publisher uses passes it on.
        const bool toGroup = !stream->published && !fromGroup && !group_.empty();
        if (!stream->published && !toGroup) continue;
        // Noted before the request is passed on, so that handleRtp() knows the askers when the
        // packet comes again. If the request cannot be held, it is not forwarded either.
        if (!noteRetransmitRequests(data, size, named[i], from, now)) {
            lock.unlock();
            drop(RelayCounter::DroppedFeedback, from);
            return;
        }
        if (stream->published) {
            forward(data, size, stream->publisher, RelayCounter::RtcpForwarded);
        } else {
            for (const sockaddr_in& relay : group_) forward(data, size, relay, RelayCounter::RtcpForwarded);
        }
        return;
    }
    lock.unlock();
    // A group relay's feedback for a stream nobody publishes here: the publisher is at another one.
    if (fromGroup) return;
    drop(anyKnown ? RelayCounter::DroppedNotSender : RelayCounter::DroppedUnknownSsrc, from);
}

// The next deadline is worked out even when nobody was forgotten; a deadline left in the past
// would make poll() return at once every turn.
void MediaRelay::forgetSilent(Clock::time_point now) {
    size_t forgotten = 0;
    {
        std::lock_guard<std::mutex> lock(routesMutex_);
        forgotten = routes_.forgetSilent(now, timings_.silenceLimit);
        nextExpiry_ = routes_.nextExpiry(timings_.silenceLimit);
    }
    if (forgotten == 0) return;
    counters_.add(RelayCounter::Forgotten, forgotten);
    log_.line(name_ + ": forgot " + std::to_string(forgotten) + " address(es) silent for " +
              std::to_string(timings_.silenceLimit.count()) + " ms");
}

// Asks the group for streams that this relay's players want but nobody publishes here, and stops
// those no longer wanted. The routes are read under the lock, while the sending happens after it.
void MediaRelay::renewGroupPlays(Clock::time_point now) {
    std::vector<sockaddr_in> group;
    std::vector<uint32_t> wanted;
    {
        std::lock_guard<std::mutex> lock(routesMutex_);
        group = group_;
        routes_.forEachStream([&](const RelayRoutes::Stream& stream) {
            // Players that are group relays do not count; otherwise two relays could keep each
            // other's plays alive with no real player left.
            if (!stream.published && hasOwnPlayer(stream)) wanted.push_back(stream.ssrc);
        });
    }
    // Without a group the timer is switched off until setGroup() raises its flag. In drop mode it
    // keeps running, so plays resume at a later renewal once the mode changes.
    nextGroupRenewal_ = group.empty() ? Clock::time_point::max() : now + kGroupRenewal;
    // A relay set to drop everything seems gone: it asks nobody for anything either.
    if (group.empty() || mode_ == Mode::Drop) return;
    // set_difference needs both lists sorted; playedAtGroup_ is, because it was moved from an
    // earlier sorted list. With 5,7 played before and 7,9 wanted now, 7 and 9 are played, 5 is
    // stopped and only 9 is logged as started.
    std::sort(wanted.begin(), wanted.end());
    std::vector<uint32_t> ended;
    std::set_difference(playedAtGroup_.begin(), playedAtGroup_.end(), wanted.begin(), wanted.end(),
                        std::back_inserter(ended));
    tellGroup(relay::kPlay, wanted, group);
    tellGroup(relay::kStop, ended, group);
    std::vector<uint32_t> started;
    std::set_difference(wanted.begin(), wanted.end(), playedAtGroup_.begin(), playedAtGroup_.end(),
                        std::back_inserter(started));
    if (!started.empty()) log_.line(name_ + ": plays " + ssrcText(started) + " at the other relays for its players");
    if (!ended.empty()) log_.line(name_ + ": stopped playing " + ssrcText(ended) + " at the other relays");
    playedAtGroup_ = std::move(wanted);
}

// Splits the list into requests of at most kMaxPlaySsrcs: if the limit were 4, ten SSRCs would go
// out as 4, 4 and 2. An empty list sends nothing. All relays get the same datagram and request id,
// and a failed send is counted without stopping the rest.
void MediaRelay::tellGroup(uint8_t type, const std::vector<uint32_t>& ssrcs, const std::vector<sockaddr_in>& group) {
    copies_.send(fd_);  // the copies decided before go first
    for (size_t first = 0; first < ssrcs.size(); first += relay::kMaxPlaySsrcs) {
        relay::SsrcList list;
        for (size_t i = first; i < ssrcs.size() && list.count < relay::kMaxPlaySsrcs; ++i)
            list.ssrc[list.count++] = ssrcs[i];
        const std::string datagram = relay::controlRequest(type, ++groupRequestId_, list);
        for (const sockaddr_in& to : group) {
            if (sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) !=
                static_cast<ssize_t>(datagram.size())) {
                counters_.add(RelayCounter::SendFailed);
            }
        }
    }
}

// The caller must hold routesMutex_, since setGroup() can replace the list at any moment.
bool MediaRelay::inGroup(const sockaddr_in& address) const {
    for (const sockaddr_in& relay : group_) {
        if (sameAddress(relay, address)) return true;
    }
    return false;
}

bool MediaRelay::hasOwnPlayer(const RelayRoutes::Stream& stream) const {
    for (size_t i = 0; i < stream.playerCount; ++i) {
        if (!inGroup(stream.players[i])) return true;
    }
    return false;
}

// Called with routesMutex_ released, as it sends on the socket directly. It uses the one answer_
// buffer, so only the relay thread may call it.
void MediaRelay::answer(const sockaddr_in& to, uint8_t type, uint32_t requestId, uint8_t reason, const char* text) {
    counters_.add(RelayCounter::Controls);
    if (type == relay::kRefuse) counters_.add(RelayCounter::Refused);
    const size_t size = relay::writeAnswer(answer_, sizeof answer_, type, requestId, reason, text);
    copies_.send(fd_);  // the copies decided before go first
    if (sendto(fd_, answer_, size, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) !=
        static_cast<ssize_t>(size)) {
        counters_.add(RelayCounter::SendFailed);
    }
}

// Only queues the copy under the counter given; it leaves with the next copies_.send().
void MediaRelay::forward(const uint8_t* data, size_t size, const sockaddr_in& to, RelayCounter counter) {
    copies_.add(fd_, data, size, to, counter);
}

// Media and retransmitted packets both pass here, so a packet sent again can be lost again; RTCP
// goes straight to forward() and is never affected. The group test stands before lose(), so copies
// to other relays do not consult the loss rules.
void MediaRelay::forwardRtp(const uint8_t* data, size_t size, uint32_t ssrc, const sockaddr_in& to,
                            RelayCounter counter) {
    // The loss fault is about players: the copies to another relay of the group are not lost here.
    if (!loss_.empty() && !inGroup(to) && loss_.lose(ssrc, RelayRoutes::keyOf(to))) {
        counters_.add(RelayCounter::DroppedByLoss);
        return;
    }
    forward(data, size, to, counter);
}

// Returns false only when retransmits_ will not take the requests, which makes the caller drop the
// datagram. A report that asks for nothing for this SSRC gives true and is forwarded as usual.
bool MediaRelay::noteRetransmitRequests(const uint8_t* data, size_t size, uint32_t ssrc, const sockaddr_in& from,
                                        Clock::time_point now) {
    const int count = relay::rtcpNackedSequences(data, size, ssrc, nacked_, kMaxNackedSequences);
    if (count <= 0) return true;
    return retransmits_.ask(ssrc, from, nacked_, count, now);
}

// Counts first, then logs at most once a second over all reasons together: 300 drops within one
// second add 300 to the counters but give one line, naming the first sender and reason.
void MediaRelay::drop(RelayCounter reason, const sockaddr_in& from) {
    counters_.add(reason);
    const Clock::time_point now = Clock::now();
    if (now - lastDropLine_ < kDropLineInterval) return;
    lastDropLine_ = now;
    log_.line(name_ + ": datagram from " + peerText(from) + " dropped: " + dropReason(reason) +
              " (lines about drops at most once a second; the admin listing counts them all)");
}

}  // namespace localserver
}  // namespace orvane
