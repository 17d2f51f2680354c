/*
 * Runs signalling clients over TCP or KCP, each with one thread that owns the socket, and builds a
 * session with HTTP calls on top. Callers put bytes in an outbox under a mutex and write to an
 * eventfd; the thread wakes, takes the outbox and sends it. Incoming frames pass through
 * deliver(), which stores them for the waiting methods or hands them to a handler. The eventfd
 * must exist before the thread starts, and the thread must be joined before the socket or KCP
 * state is released.
 */
#include "peer/signalpeer.h"

#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "Sdk/utils/jsonutil.h"
#include "kcp/ikcp.h"
#include "src/signal/signalkcp.h"
#include "src/signal/wireframe.h"
#include "src/socketaddress.h"

namespace orvane {
namespace localserver {

namespace {

constexpr std::chrono::milliseconds kSessionWait(5000);
// Upper bound on one poll; queued bytes and close() end it sooner through the eventfd.
constexpr int kTcpPollMs = 50;
// Kept short because KCP's timers must be driven even when no datagram arrives and nothing is
// queued.
constexpr int kUdpPollMs = 2;
// A datagram longer than this is cut off by recv().
constexpr size_t kPeerDatagramBuffer = 2048;

// A socket of `type` connected to host:port, or -1 with `error` filled.
int connectedSocket(const std::string& host, int port, int type, const std::string& transport, std::string& error) {
    // For a datagram socket, connect() sends nothing: it fixes the peer address, so plain send()
    // and recv() work and datagrams from other addresses are filtered out.
    sockaddr_in address{};
    if (!ipv4Address(host, port, address)) {
        error = "not an IPv4 address: " + host;
        return -1;
    }
    const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // The message is built before the descriptor is closed, since close() may change errno.
        error = transport + " connect failed: " + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return -1;
    }
    return fd;
}

std::string frameOf(char type, const std::string& body) {
    const std::vector<char> frame = wire::frame(type, body);
    return std::string(frame.begin(), frame.end());
}

// The TCP side treats the connection as a byte stream: queued items are joined for sending, and
// received bytes are collected until whole frames can be cut from them.
class TcpPeer : public SignalPeer {
public:
    TcpPeer() : SignalPeer(Transport::Tcp) {}
    ~TcpPeer() override {
        // Joins the thread while this object is still complete. Waiting for the base destructor
        // would be too late, because run() uses fd_, which belongs to this class.
        close();
        if (fd_ >= 0) ::close(fd_);
    }

    bool start(const std::string& host, int port, std::string& error) {
        fd_ = connectedSocket(host, port, SOCK_STREAM, "tcp", error);
        if (fd_ < 0) return false;
        const int one = 1;
        // Small frames leave at once instead of being held back to be merged with later ones.
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // Set before the thread starts, as run() leaves its loop as soon as it reads false.
        running_ = true;
        thread_ = std::thread([this] { run(); });
        return true;
    }

private:
    void run() {
        std::string inbound;
        std::string pending;
        size_t pendingOffset = 0;
        char chunk[65536];
        while (running_) {
            // New items are taken only after the previous batch has gone out completely, so a
            // partial send can't be interleaved with later frames. pendingOffset marks how much of
            // the batch is already sent.
            if (pendingOffset >= pending.size()) {
                pending.clear();
                pendingOffset = 0;
                for (std::string& bytes : takeOutbox()) pending += bytes;
            }
            // POLLOUT is requested only with bytes to send; an idle socket is normally writable,
            // and poll() would then return at once on every pass.
            pollfd fds[2] = {{fd_, static_cast<short>(POLLIN | (pending.empty() ? 0 : POLLOUT)), 0},
                             {wakeFd_, POLLIN, 0}};
            if (poll(fds, 2, kTcpPollMs) < 0 && errno != EINTR) break;
            if (fds[1].revents & POLLIN) {
                uint64_t count;
                // Reading resets the eventfd counter. Several notifications may merge into one
                // wake-up, which is enough because takeOutbox() takes the whole queue.
                ssize_t got = read(wakeFd_, &count, sizeof count);
                (void)got;
            }
            // Hang-up and error are handled here too, so that recv() reports them and the loop
            // ends instead of polling the same condition again.
            if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
                // This socket is in blocking mode, so MSG_DONTWAIT keeps a spurious readiness from
                // stalling the thread.
                const ssize_t got = recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
                if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
                    markClosed();
                    return;
                }
                if (got > 0) inbound.append(chunk, static_cast<size_t>(got));
                size_t offset = 0;
                // A frame is a 5-byte header, with the type in its first byte, followed by the
                // body. With 12 bytes buffered and a body length of 3, one 8-byte frame is
                // delivered; the 4 bytes left are too few for a header and stay in inbound for the
                // next read.
                while (inbound.size() - offset >= 5) {
                    const int32_t length = wire::bodyLength(inbound.data() + offset);
                    // The loop condition guarantees at least 5 bytes after offset, so the unsigned
                    // subtraction can't wrap.
                    if (length < 0 || inbound.size() - offset - 5 < static_cast<size_t>(length)) break;
                    deliver(static_cast<uint8_t>(inbound[offset]),
                            inbound.substr(offset + 5, static_cast<size_t>(length)));
                    offset += 5 + static_cast<size_t>(length);
                }
                inbound.erase(0, offset);
            }
            if ((fds[0].revents & POLLOUT) && pendingOffset < pending.size()) {
                const ssize_t sent = send(fd_, pending.data() + pendingOffset, pending.size() - pendingOffset,
                                          MSG_NOSIGNAL | MSG_DONTWAIT);
                if (sent < 0 && errno != EAGAIN && errno != EINTR) {
                    markClosed();
                    return;
                }
                if (sent > 0) pendingOffset += static_cast<size_t>(sent);
            }
        }
    }

    int fd_ = -1;
};

// The UDP side keeps message boundaries: each outbox item becomes one KCP message, and each
// received message is taken as one frame. After start(), the KCP block is used by the thread
// alone, so it needs no lock.
class UdpPeer : public SignalPeer {
public:
    UdpPeer() : SignalPeer(Transport::Udp) {}
    ~UdpPeer() override {
        // The join has to come first, since the thread uses both kcp_ and fd_ until it ends.
        close();
        if (kcp_) ikcp_release(kcp_);
        if (fd_ >= 0) ::close(fd_);
    }

    bool start(const std::string& host, int port, std::string& error) {
        fd_ = connectedSocket(host, port, SOCK_DGRAM | SOCK_NONBLOCK, "udp", error);
        if (fd_ < 0) return false;
        std::random_device random;
        // The random number is the conversation id, which KCP checks on incoming segments. The
        // second argument comes back as `user` in output().
        kcp_ = ikcp_create(random(), this);
        if (!kcp_) {
            error = "no KCP control block";
            return false;
        }
        configureSignalKcp(kcp_, &UdpPeer::output);
        running_ = true;
        thread_ = std::thread([this] { run(); });
        return true;
    }

private:
    // KCP calls this for each datagram it wants sent. The result of send() is not needed: KCP
    // sends unacknowledged data again, so a datagram dropped here is treated like one lost on the
    // network.
    static int output(const char* buffer, int length, ikcpcb*, void* user) {
        send(static_cast<UdpPeer*>(user)->fd_, buffer, static_cast<size_t>(length), MSG_DONTWAIT);
        return 0;
    }

    void run() {
        char datagram[kPeerDatagramBuffer];
        std::vector<char> message;
        while (running_) {
            pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
            if (poll(fds, 2, kUdpPollMs) < 0 && errno != EINTR) break;
            if (fds[1].revents & POLLIN) {
                uint64_t count;
                ssize_t got = read(wakeFd_, &count, sizeof count);
                (void)got;
            }
            // Tells driveSignalKcp() whether this pass fed KCP any input or queued a message.
            bool dirty = false;
            // Empties the socket queue before KCP is driven. The socket was opened non-blocking,
            // so recv() returns -1 once nothing is left.
            for (;;) {
                const ssize_t got = recv(fd_, datagram, sizeof datagram, 0);
                if (got <= 0) break;
                ikcp_input(kcp_, datagram, got);
                dirty = true;
            }
            for (std::string& bytes : takeOutbox()) {
                // A message KCP refuses is dropped, and the remaining ones are still tried.
                if (ikcp_send(kcp_, bytes.data(), static_cast<int>(bytes.size())) < 0) continue;
                dirty = true;
            }
            const uint32_t now = kcpClockMs();
            driveSignalKcp(kcp_, now, dirty);
            // One pass may complete several messages; ikcp_peeksize() turns negative when no
            // complete one is waiting.
            for (int size = ikcp_peeksize(kcp_); size >= 0; size = ikcp_peeksize(kcp_)) {
                message.resize(static_cast<size_t>(size));
                if (ikcp_recv(kcp_, message.data(), size) != size) break;
                // Anything shorter than the 5-byte header is skipped, which also keeps the
                // subtraction below from wrapping. The body is the rest of the message; the
                // header's length field is not consulted.
                if (size < 5) continue;
                deliver(static_cast<uint8_t>(message[0]), std::string(message.data() + 5, message.size() - 5));
            }
        }
    }

    int fd_ = -1;
    ikcpcb* kcp_ = nullptr;
};

// Microseconds since the epoch with three zeros appended, giving a nanosecond-scale number:
// 1700000000123456 becomes "1700000000123456000".
std::string nanosText() {
    using namespace std::chrono;
    return std::to_string(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count()) + "000";
}

Json::Value parseReply(const httplib::Result& result, int* httpStatus) {
    // A failed transfer leaves `result` false with no response to read, so the status becomes 0.
    if (httpStatus) *httpStatus = result ? result->status : 0;
    Json::Value reply;
    if (!result || !zuva::json::parse(result->body, reply)) return Json::Value();
    return reply;
}

}  // namespace

// ---- SignalPeer ---------------------------------------------------------------------------------

SignalPeer::~SignalPeer() {
    // Runs after the derived destructor has joined the thread, so nothing polls this descriptor
    // any more.
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

std::unique_ptr<SignalPeer> SignalPeer::open(Transport transport, const std::string& host, int port,
                                             std::string& error) {
    std::unique_ptr<SignalPeer> peer;
    bool started = false;
    if (transport == Transport::Tcp) {
        auto tcp = std::unique_ptr<TcpPeer>(new TcpPeer());
        // Created before start(), because the new thread polls it from its first pass. It is
        // non-blocking, so draining it can't stall the thread.
        tcp->wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        started = tcp->start(host, port, error);
        peer = std::move(tcp);
    } else {
        auto udp = std::unique_ptr<UdpPeer>(new UdpPeer());
        udp->wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        started = udp->start(host, port, error);
        peer = std::move(udp);
    }
    // When start() failed, the peer is destroyed on return, which closes whatever it had already
    // opened.
    return started ? std::move(peer) : nullptr;
}

void SignalPeer::sendPacket(char type, const std::string& body) { sendRaw(frameOf(type, body)); }

// May be called from any thread, including from inside a handler. It returns once the bytes are
// queued, not when they are sent.
void SignalPeer::sendRaw(const std::string& bytes) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        outbox_.push_back(bytes);
    }
    notifyOutbox();
}

void SignalPeer::notifyOutbox() {
    const uint64_t one = 1;
    ssize_t written = write(wakeFd_, &one, sizeof one);
    (void)written;
}

// Swapping holds the lock only briefly and leaves an empty queue, so senders are not held up while
// the thread works through the batch.
std::deque<std::string> SignalPeer::takeOutbox() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::deque<std::string> taken;
    taken.swap(outbox_);
    return taken;
}

std::vector<ReceivedPacket> SignalPeer::packets() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return packets_;
}

// Frames stored earlier stay in packets_ and are not replayed to the handler. A frame already
// being delivered may still go to the previous handler after this returns.
void SignalPeer::setHandler(Handler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    handler_ = std::move(handler);
}

// Runs on the peer's thread.
void SignalPeer::deliver(uint8_t type, std::string body) {
    ReceivedPacket packet;
    packet.type = type;
    packet.at = std::chrono::steady_clock::now();
    // The reset discards whatever a failed parse may have left. This must come before the body is
    // moved away on the next statement.
    if (!zuva::json::parse(body, packet.json)) packet.json = Json::Value();
    packet.body = std::move(body);
    Handler handler;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The handler is copied under the lock but called outside it, so it may itself call
        // sendPacket() or packets(), which take the same mutex. It must not call close(), which
        // would make the thread join itself.
        handler = handler_;
        if (!handler) packets_.push_back(packet);
    }
    if (handler) handler(packet);
    changed_.notify_all();
}

void SignalPeer::markClosed() {
    closedByServer_ = true;
    changed_.notify_all();
}

// `done` runs with mutex_ held, so it must not call methods that lock it, such as packets().
// Frames that go to a handler are not stored and so can't satisfy the wait.
bool SignalPeer::waitUntil(const std::function<bool(const std::vector<ReceivedPacket>&)>& done,
                           std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return done(packets_); });
}

bool SignalPeer::waitForType(uint8_t type, std::chrono::milliseconds timeout, ReceivedPacket* out, size_t skip) const {
    const ReceivedPacket* found = nullptr;
    auto match = [&](const std::vector<ReceivedPacket>& packets) {
        size_t seen = 0;
        for (const ReceivedPacket& packet : packets) {
            if (packet.type != type) continue;
            // Compares before counting: with skip 1 and types A, B, A, the first A is passed over
            // and the second one matches.
            if (seen++ == skip) {
                found = &packet;
                return true;
            }
        }
        return false;
    };
    std::unique_lock<std::mutex> lock(mutex_);
    if (!changed_.wait_for(lock, timeout, [&] { return match(packets_); })) return false;
    // `found` points into packets_, so the copy is made while the lock is still held; a later
    // push_back could move the elements.
    if (out) *out = *found;
    return true;
}

// On a UDP peer this lasts the full timeout and returns false, since UdpPeer does not call
// markClosed().
bool SignalPeer::waitClosed(std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return closedByServer_.load(); });
}

// Clears the flag first and then wakes poll(), so the thread sees the change without waiting for
// its timeout. Items still in the outbox may go unsent. A second call is harmless, because the
// thread is no longer joinable.
void SignalPeer::close() {
    running_ = false;
    if (wakeFd_ >= 0) notifyOutbox();
    if (thread_.joinable()) thread_.join();
}

// ---- SessionPeer ----------------------------------------------------------------------------------

std::unique_ptr<SessionPeer> SessionPeer::connect(SignalPeer::Transport transport, const Ports& ports,
                                                  const std::string& userId, std::string& error) {
    std::unique_ptr<SessionPeer> session(new SessionPeer());
    session->userId_ = userId;
    session->peer_ =
        SignalPeer::open(transport, ports.host, transport == SignalPeer::Transport::Tcp ? ports.tcp : ports.udp, error);
    if (!session->peer_) return nullptr;
    session->http_.reset(new httplib::Client(ports.host, ports.http));
    session->http_->set_keep_alive(true);
    session->http_->set_tcp_nodelay(true);  // as libcurl does by default
    // Needs http_, so it has to follow the client's creation.
    session->setCallTimeout(std::chrono::milliseconds(5000));

    Json::Value subscribe(Json::objectValue);
    subscribe["os"] = "mac";
    subscribe["device"] = "mac";
    subscribe["organization_cipher"] = "0123456789abcdef0123456789abcdef";
    subscribe["use_id"] = userId;
    subscribe["session_extend"] = "";
    subscribe["sdk"] = 5;
    subscribe["version_code"] = 7;
    std::string clientId;
    // Over UDP the subscribe frame goes first and the session push answers it. Over TCP the push
    // is awaited straight after connecting, and the subscribe follows over HTTP with the session
    // id it brought.
    if (transport == SignalPeer::Transport::Udp) {
        clientId = nanosText();
        subscribe["client_id"] = clientId;
        session->peer_->sendPacket(wire::kSubscribe, zuva::json::write(subscribe));
    }
    ReceivedPacket grant;
    // A push that arrived before this wait began is found as well, because received frames are
    // stored.
    if (!session->peer_->waitForType(static_cast<uint8_t>(wire::kSession), kSessionWait, &grant)) {
        error = "no session push";
        return nullptr;
    }
    session->token_ = zuva::json::getString(grant.json, "session_token");
    session->sessionId_ = zuva::json::getString(grant.json, "session_id");
    if (session->token_.empty() || session->sessionId_.empty()) {
        error = "session push without token or id: " + grant.body;
        return nullptr;
    }
    if (transport == SignalPeer::Transport::Udp) {
        // The echoed id ties the push to this very subscribe request.
        if (zuva::json::getString(grant.json, "client_id") != clientId) {
            error = "session push does not echo the client id";
            return nullptr;
        }
        return session;
    }
    subscribe["session_id"] = session->sessionId_;
    int status = 0;
    const Json::Value reply = httpPostJson(ports.host, ports.http, "/session/subscribe.do", subscribe, &status);
    // The default of -1 makes a reply without an error code, or no reply at all, count as a
    // refusal.
    if (zuva::json::getInt(reply, "errorcode", -1) != 0) {
        error = "subscribe refused (HTTP " + std::to_string(status) + "): " + zuva::json::write(reply);
        return nullptr;
    }
    return session;
}

SessionPeer::~SessionPeer() {
    if (peer_) peer_->close();
}

// Splits the time for the HTTP client: 1500 ms becomes 1 second and 500000 microseconds. The limit
// applies to connecting, reading and writing separately, not to the call as a whole.
void SessionPeer::setCallTimeout(std::chrono::milliseconds timeout) {
    const time_t seconds = static_cast<time_t>(timeout.count() / 1000);
    const time_t micros = static_cast<time_t>((timeout.count() % 1000) * 1000);
    http_->set_connection_timeout(seconds, micros);
    http_->set_read_timeout(seconds, micros);
    http_->set_write_timeout(seconds, micros);
}

Json::Value SessionPeer::call(const std::string& path, Json::Value body, int* httpStatus) {
    // A token the caller has already put in the body is kept, so a call can be made with a
    // different one.
    if (!body.isMember("session_token")) body["session_token"] = token_;
    // "room/user/add.do" becomes "/room/user/add.do"; an empty path is passed on unchanged.
    const std::string target = path.empty() || path[0] == '/' ? path : "/" + path;
    return parseReply(http_->Post(target.c_str(), zuva::json::write(body), "application/json"), httpStatus);
}

Json::Value SessionPeer::join(const std::string& roomId, const std::string& userExtend) {
    Json::Value body(Json::objectValue);
    body["room_sdk_id"] = roomId;
    body["user_extend"] = userExtend;
    return call("room/user/add.do", body);
}

Json::Value httpPostJson(const std::string& host, int port, const std::string& path, const Json::Value& body,
                         int* httpStatus) {
    // Each call opens a client of its own, so nothing is shared with a session's kept-alive
    // connection.
    httplib::Client client(host, port);
    client.set_read_timeout(5, 0);
    return parseReply(client.Post(path.c_str(), zuva::json::write(body), "application/json"), httpStatus);
}

Json::Value httpGetJson(const std::string& host, int port, const std::string& path, int* httpStatus) {
    httplib::Client client(host, port);
    client.set_read_timeout(5, 0);
    return parseReply(client.Get(path.c_str()), httpStatus);
}

}  // namespace localserver
}  // namespace orvane
