/*
 * Holds a stream's UDP connection to its relay with one background thread that receives datagrams,
 * sends keep-alives and watches for silence. open and moveTo run on the caller's thread: handshake
 * sends the request and waits on answered_, while the background thread reads the answer in
 * handleDatagram and wakes it. That thread must therefore be running before a handshake begins.
 * mutex_ protects the relay address and connection state shared by both sides, and is released
 * before socket sends and owner handlers.
 */
#include "relaylink.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "avesdk.h"
#include "enginesettings.h"
#include "eventdispatcher.h"

namespace ave {
namespace {

// Has room for a full 1500-byte Ethernet packet; recvfrom cuts off whatever goes beyond the
// buffer.
constexpr size_t kReceiveBufferBytes = 2048;

// Both sides are in network byte order, so they compare without conversion.
bool sameAddress(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

std::string addressText(const sockaddr_in& address) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
}

}  // namespace

bool resolveIpv4(const std::string& host, int port, sockaddr_in& address) {
    // The range is checked before the cast to 16 bits, which would turn 65536 into port 0.
    if (host.empty() || port <= 0 || port > 65535) return false;
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    // A numeric address is done here, without the name lookup below, which can block. Of a name's
    // addresses the first is taken.
    if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) == 1) return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
    address.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return true;
}

RelayLink::RelayLink(Role role, std::vector<uint32_t> ssrcs, Handlers handlers)
    : role_(role), ssrcs_(std::move(ssrcs)), handlers_(std::move(handlers)) {}

RelayLink::~RelayLink() {
    bool sayStop = false;
    sockaddr_in relay{};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock so that a waiting handshake and the link's thread both see it; wake
        // and notify_all below get them out of their waits.
        stopping_ = true;
        sayStop = connected_;
        relay = relay_;
    }
    // STOP goes out while the socket is still open, and only if a relay had accepted the stream.
    if (sayStop && fd_ >= 0 && !dropping_) sendTo(relay::request(relay::kStop, 0, ssrcs_), relay);
    wake();
    answered_.notify_all();
    // Joined before the descriptors are closed, since the thread polls them and a closed number
    // could be given to another file.
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
    for (int fd : wakeFds_)
        if (fd >= 0) close(fd);
}

bool RelayLink::refusedByTestControl(const std::string& host) const {
    auto& settings = EngineSettings::instance();
    return role_ == Role::Publish ? settings.publishRefused(host) : settings.playRefused(host);
}

int RelayLink::open(const std::string& host, int port) {
    sockaddr_in target{};
    if (!resolveIpv4(host, port, target)) return AVE_ERR_NETWORK;
    if (refusedByTestControl(host)) return AVE_ERR_REFUSED;
    // A link that was not accepted keeps its socket and thread, so a later open goes straight to
    // the handshake.
    if (fd_ < 0) {
        // Non-blocking, because receiveAll reads until the socket has nothing left and must not
        // hang there.
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd_ < 0 || pipe2(wakeFds_, O_NONBLOCK | O_CLOEXEC) != 0) return AVE_ERR_NETWORK;
        // Port 0 lets the system choose a free local port on any interface.
        sockaddr_in any{};
        any.sin_family = AF_INET;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) return AVE_ERR_NETWORK;
        // Started before the handshake, because this thread is the one that receives the relay's
        // answer.
        thread_ = std::thread([this] { run(); });
    }
    int result = handshake(target);
    if (result == AVE_OK) {
        std::lock_guard<std::mutex> lock(mutex_);
        relay_ = target;
        host_ = host;
        connected_ = true;
        // Silence is counted from the moment of acceptance, so a new relay gets the full timeout.
        lastHeard_ = Clock::now();
        silentReported_ = false;
    }
    if (result == AVE_OK) wake();  // the link's thread now watches for silence
    traceInfo("relay " + addressText(target) + (result == AVE_OK ? " accepted " : " did not accept ") +
              (role_ == Role::Publish ? "publish" : "play") + " (" + std::to_string(result) + ")");
    return result;
}

int RelayLink::moveTo(const std::string& host, int port) {
    sockaddr_in target{};
    if (!resolveIpv4(host, port, target)) return AVE_ERR_NETWORK;
    if (refusedByTestControl(host)) return AVE_ERR_REFUSED;
    if (fd_ < 0) return open(host, port);
    // relay_ is still the old relay during the wait, so media goes on flowing there, and a refusal
    // or timeout leaves the link as it was.
    int result = handshake(target);
    if (result != AVE_OK) return result;
    sockaddr_in old{};
    bool wasConnected;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        old = relay_;
        wasConnected = connected_;
        relay_ = target;
        host_ = host;
        connected_ = true;
        lastHeard_ = Clock::now();
        silentReported_ = false;
    }
    wake();
    // Not sent when the address is unchanged: the STOP would end the stream that this same relay
    // has just accepted.
    if (wasConnected && !sameAddress(old, target)) sendTo(relay::request(relay::kStop, 0, ssrcs_), old);
    traceInfo("moved " + std::string(role_ == Role::Publish ? "publish" : "play") + " to relay " + addressText(target));
    return AVE_OK;
}

// Repeats one request until it is answered or the wait ends. With a wait of 1000 ms and a resend
// time of 300 ms, requests go out at about 0, 300, 600 and 900 ms, and the call gives up at 1000.
int RelayLink::handshake(const sockaddr_in& target) {
    auto& settings = EngineSettings::instance();
    const auto deadline = Clock::now() + std::chrono::milliseconds(settings.acceptWaitMs.load());
    // At least 1 ms, as zero would send requests in a tight loop.
    const auto resend = std::chrono::milliseconds(std::max(1, settings.controlResendMs.load()));
    std::unique_lock<std::mutex> lock(mutex_);
    // Resends share this id, so an answer to any copy counts, while a late answer to an earlier
    // handshake does not match. Zero in pending_ means that nobody is waiting.
    const uint32_t requestId = nextRequestId_++;
    pending_ = Pending{requestId, false, {}};
    const auto datagram = relay::request(requestType(), requestId, ssrcs_);
    while (!stopping_) {
        // Released while sending so that the link's thread can record an answer. One that comes
        // before the wait begins is not lost, because wait_until tests the condition first.
        lock.unlock();
        sendTo(datagram, target);
        lock.lock();
        const auto wakeAt = std::min(deadline, Clock::now() + resend);
        answered_.wait_until(lock, wakeAt, [&] { return pending_.answered || stopping_; });
        if (pending_.answered) {
            pending_.requestId = 0;
            if (pending_.answer.type == relay::kAccept) return AVE_OK;
            traceWarning("relay refused, reason " + std::to_string(pending_.answer.reason));
            return AVE_ERR_REFUSED;
        }
        if (Clock::now() >= deadline) break;
    }
    pending_.requestId = 0;
    return AVE_ERR_NO_ANSWER;
}

void RelayLink::send(const uint8_t* data, size_t size) {
    sockaddr_in relay{};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!connected_) return;
        // Copied under the lock, since moveTo may replace the address while a sender's thread is
        // here.
        relay = relay_;
    }
    if (dropping_) return;
    if (sendto(fd_, data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&relay), sizeof relay) >= 0) ++sent_;
}

// Takes the address as an argument because a handshake request and the STOP after a move go to a
// relay other than relay_.
void RelayLink::sendTo(const std::vector<uint8_t>& datagram, const sockaddr_in& to) {
    if (dropping_ || fd_ < 0) return;
    if (sendto(fd_, datagram.data(), datagram.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to),
               sizeof to) >= 0)
        ++sent_;
}

std::string RelayLink::host() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return host_;
}

void RelayLink::wake() {
    if (wakeFds_[1] < 0) return;
    char byte = 1;
    // A full pipe makes this non-blocking write fail, which does no harm: unread bytes already
    // wake the thread.
    [[maybe_unused]] ssize_t n = write(wakeFds_[1], &byte, 1);
}

// Sleeps on the socket and the wake pipe until a datagram, a wake-up, the next keep-alive or the
// moment the relay would count as silent, whichever comes first.
void RelayLink::run() {
    auto& settings = EngineSettings::instance();
    auto nextTick = Clock::now() + std::chrono::milliseconds(settings.keepAliveMs.load());
    while (true) {
        Clock::time_point deadline = nextTick;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) return;
            // Left out once silence is reported; the moment would lie in the past and poll would
            // return at once, over and over.
            if (connected_ && !silentReported_)
                deadline = std::min(deadline, lastHeard_ + std::chrono::milliseconds(settings.silenceTimeoutMs.load()));
        }
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
        // Rounded up: with 0.4 ms left, rounding down would give 0 and keep the loop spinning
        // until the deadline.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        poll(fds, 2, static_cast<int>(std::max<long long>(0, wait)));
        const auto now = Clock::now();
        // Read before the silence test, so a datagram already waiting in the socket counts as
        // heard.
        if (fds[0].revents & POLLIN) receiveAll(now);
        if (fds[1].revents & POLLIN) {
            char bytes[64];
            // Emptied completely, so several wake-ups cost one pass.
            while (read(wakeFds_[0], bytes, sizeof bytes) > 0) {
            }
        }

        bool connected, reportSilence = false;
        sockaddr_in relay{};
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) return;
            connected = connected_;
            relay = relay_;
            const auto silence = std::chrono::milliseconds(settings.silenceTimeoutMs.load());
            if (connected_ && !silentReported_ && now - lastHeard_ >= silence) {
                silentReported_ = true;
                reportSilence = true;
            }
        }
        // Called after the lock is released, because handlers may use the link: the publisher's
        // tick calls send, which takes mutex_ again.
        if (reportSilence) {
            traceWarning("relay " + addressText(relay) + " silent");
            if (handlers_.silent) handlers_.silent();
        }
        if (now >= nextTick) {
            // Counted from now, so after a delay missed ticks are skipped rather than made up in a
            // burst.
            nextTick = now + std::chrono::milliseconds(settings.keepAliveMs.load());
            if (connected) {
                sendTo(relay::request(relay::kKeepAlive, 0, ssrcs_), relay);
                if (handlers_.tick) handlers_.tick();
            }
        }
    }
}

void RelayLink::receiveAll(Clock::time_point now) {
    uint8_t buffer[kReceiveBufferBytes];
    while (true) {
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        ssize_t n = recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n < 0) return;
        // Dropped datagrams are still read out, or poll would keep returning for them.
        if (dropping_) continue;
        ++received_;
        handleDatagram(buffer, static_cast<size_t>(n), from, now);
    }
}

void RelayLink::handleDatagram(const uint8_t* data, size_t size, const sockaddr_in& from, Clock::time_point now) {
    const relay::Kind kind = relay::classify(data, size);
    if (kind == relay::Kind::Control) {
        relay::Answer answer;
        if (!relay::parseAnswer(data, size, answer)) return;
        std::lock_guard<std::mutex> lock(mutex_);
        if (pending_.requestId != 0 && answer.requestId == pending_.requestId && answer.type != relay::kAlive) {
            pending_.answered = true;
            pending_.answer = answer;
            answered_.notify_all();
        }
        // A relay's ALIVE proves the relay to a publisher; a player needs its stream's media.
        if (role_ == Role::Publish && connected_ && sameAddress(from, relay_)) {
            lastHeard_ = now;
            silentReported_ = false;
        }
        return;
    }
    if (kind != relay::Kind::Rtp && kind != relay::Kind::Rtcp) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Also discards late media from the relay that moveTo has left.
        if (!connected_ || !sameAddress(from, relay_)) return;
        if (role_ == Role::Play || kind == relay::Kind::Rtcp) {
            lastHeard_ = now;
            silentReported_ = false;
        }
    }
    if (handlers_.media) handlers_.media(data, size);
}

}  // namespace ave
