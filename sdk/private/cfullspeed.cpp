/*
 * Measures UDP round trip, loss, jitter and throughput against a list of servers that echo
 * datagrams. SetFullSpeed stores the parameters and StartFullSpeed allocates the records and
 * starts the receiving thread, which opens the socket and starts the sending thread. The sender
 * probes the servers, ranks those that answered, then sends paced bursts to one after another and
 * makes the callbacks. The receiver matches echoes to marks and records by the index in the
 * datagram, guided by m_phase and m_underTest. A finished run still counts as started until
 * StopFullSpeed has joined its threads.
 */
#include "private/cfullspeed.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "private/zvmedialog.h"

namespace zuva {

namespace {

// More datagrams than this in one run are taken as a bad parameter (their records alone would
// take tens of megabytes).
constexpr int64_t kMaxDatagrams = 1000000;
// Sizes the bursts for the base interval; fullSpeedPacing may afterwards halve burst and interval
// together.
constexpr int kBurstsPerSecond = 1000 / CFullSpeed::kBaseIntervalMs;
// A remainder of more datagrams per second than this adds one to each burst.
constexpr int kBurstRoundUpAbove = 20;
// Bursts of this many datagrams or more are spread over shorter intervals ...
constexpr int kSpreadFromBurstSize = 6;
// ... down to this interval, and no further once a halved burst had this many or fewer.
constexpr int kSpreadMinIntervalMs = 3;
// Compared with the size before halving: a burst of 11 becomes 5 and stops there, while 12 becomes
// 6 and may be halved again.
constexpr int kSpreadLastBurstSize = 11;
constexpr uint8_t kProbeMark = 1;
constexpr uint8_t kEndMark = 0xFF;
constexpr int kIndexFromEnd = 5;
constexpr std::chrono::milliseconds kMaxCatchUp{100};

// Round trips are differences of these: a clock that jumps (NTP, the user) must not bend them.
int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// An IPv4 address and port as one number; 0 stands for none.
constexpr uint64_t kAddressPresent = uint64_t{1} << 48;

// Port in bits 0 to 15, address in bits 16 to 47, and the presence bit above them, so no real
// address gives 0. Both halves are in host byte order.
uint64_t addressKey(const sockaddr_in& address) {
    return kAddressPresent | (uint64_t{ntohl(address.sin_addr.s_addr)} << 16) | ntohs(address.sin_port);
}

// Accepts only dotted IPv4 text, since inet_pton does not resolve names. A host name or a port
// outside 0 to 65535 gives 0, and sendTo then sends nothing.
uint64_t addressKey(const std::string& host, int32_t port) {
    sockaddr_in address{};
    if (port < 0 || port > 65535 || inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) return 0;
    address.sin_port = htons(static_cast<uint16_t>(port));
    return addressKey(address);
}

sockaddr_in socketAddress(uint64_t key) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The shift moves the presence bit to bit 32, and the cast to 32 bits drops it.
    address.sin_addr.s_addr = htonl(static_cast<uint32_t>(key >> 16));
    address.sin_port = htons(static_cast<uint16_t>(key & 0xFFFFu));
    return address;
}

// Lowest byte first, whatever the byte order of the machine: 1000 (0x3E8) is stored as E8 03 00
// 00.
void putInt32(uint8_t* at, int32_t value) {
    const auto bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(bits >> (8 * i));
}

int32_t getInt32(const uint8_t* at) {
    uint32_t bits = 0;
    // Each byte is widened to unsigned 32 bits before the shift, so a top byte of 0x80 or more
    // does not shift into the sign of an int.
    for (int i = 0; i < 4; ++i) bits |= uint32_t{at[i]} << (8 * i);
    return static_cast<int32_t>(bits);
}

int makeSocket() {
    // Non-blocking, because the receiver reads until nothing is left and must then get back to
    // poll.
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int bufferBytes = CFullSpeed::kSocketBufferBytes;
    // The results are not checked: if the system grants less, the run goes on with smaller
    // buffers.
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof(bufferBytes));
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bufferBytes, sizeof(bufferBytes));
    return fd;
}

}  // namespace

// std::list::sort is stable, so servers that compare equal keep the order they were configured in.
void rankByRoundTrip(std::list<stServer>& servers) { servers.sort(CmpareServer()); }

// Turns rate, duration and datagram size into a count, a burst size and an interval. For example
// rate 500, 10 seconds and size 1000 give 5000 datagrams at 500 per second. `size` is a divisor
// and must not be 0; StartFullSpeed checks it before calling.
FullSpeedPacing fullSpeedPacing(int32_t rate, int32_t seconds, int32_t size) {
    FullSpeedPacing pacing;
    pacing.intervalMs = CFullSpeed::kBaseIntervalMs;
    const int64_t count = int64_t{seconds} * rate * 1000 / size;
    // Capped one above the limit, so the number fits 32 bits and StartFullSpeed can still tell
    // that it is too large.
    pacing.count = static_cast<int32_t>(std::min<int64_t>(count, kMaxDatagrams + 1));
    const int64_t perSecond = int64_t{rate} * 1000 / size;
    // The remainder is in datagrams per second: 20 left over are dropped, 21 add one datagram to
    // each burst.
    int64_t burst = perSecond / kBurstsPerSecond + (perSecond % kBurstsPerSecond > kBurstRoundUpAbove ? 1 : 0);
    if (burst >= kSpreadFromBurstSize) {
        // Halving both keeps the rate about the same with smoother traffic. A burst of 12 becomes
        // 6, then 3 at a quarter of the interval, provided the interval was still 3 ms or more
        // before the second halving. Integer division may lose a datagram on the way.
        while (pacing.intervalMs >= kSpreadMinIntervalMs) {
            const int64_t before = burst;
            burst /= 2;
            pacing.intervalMs /= 2;
            if (before <= kSpreadLastBurstSize) break;
        }
    }
    // At least one, because a burst of 0 would keep sendBursts looping without progress.
    pacing.burstSize = static_cast<int32_t>(std::clamp<int64_t>(burst, 1, kMaxDatagrams));
    return pacing;
}

// Must not run on one of the run's own threads: StopFullSpeed does not join there, and destroying
// a joinable std::thread terminates the process.
CFullSpeed::~CFullSpeed() { StopFullSpeed(); }

int CFullSpeed::SetFullSpeed(std::list<stServer>& servers, int rate, int seconds, int size,
                             CFullSpeedCallBack* callback, int tag) {
    std::lock_guard<std::mutex> lock(control);
    if (m_started) return -1;
    m_servers.clear();
    // The entries are moved out and the caller's list is emptied even when the parameters are then
    // refused. Only a call during a started run leaves the list untouched.
    for (stServer& server : servers) m_servers.push_back(std::make_unique<stServer>(std::move(server)));
    servers.clear();
    // A datagram must hold the trailer, and results need somewhere to go.
    if (rate <= 0 || seconds <= 0 || size < kTrailerSize || tag <= 0 || !callback) return -1;
    m_rate = rate;
    m_seconds = seconds;
    m_size = size;
    m_callback = callback;
    m_tag = tag;
    return 0;
}

int CFullSpeed::StartFullSpeed() {
    std::lock_guard<std::mutex> lock(control);
    if (m_started) return -1;
    // Checked again because nothing forces a successful SetFullSpeed before this call.
    if (m_rate <= 0 || m_seconds <= 0 || m_size < kTrailerSize || m_tag <= 0 || !m_callback) return -1;
    const FullSpeedPacing paced = fullSpeedPacing(m_rate, m_seconds, m_size);
    m_interval = paced.intervalMs;
    m_burstSize = paced.burstSize;
    m_count = paced.count;
    // A run too small for one datagram is refused as well: rate 1 for 1 second with size 1200
    // gives 1000 / 1200, which is 0.
    if (m_count <= 0 || m_count > kMaxDatagrams) {
        m_count = 0;
        return -1;
    }
    m_records = std::make_unique<PacketRecord[]>(static_cast<size_t>(m_count));
    // m_marks, m_addresses and m_servers run in parallel: the same index means the same server,
    // and the probe datagram carries that index.
    m_marks = std::make_unique<ServerMark[]>(m_servers.size());
    m_addresses.clear();
    for (const auto& server : m_servers) m_addresses.push_back(addressKey(server->host, server->port));
    m_list.clear();
    m_phase = Idle;
    m_underTest = 0;
    m_sendDone = false;
    m_running = true;
    m_started = true;
    // Started last, so the thread sees the records and flags fully prepared. The run threads do
    // not take `control`, so holding it here cannot block them.
    m_recvThread = std::thread([this] { DoFullSpeedRecv(); });
    return 0;
}

// The callbacks come on the sending thread, so a callback may call StopFullSpeed; this test keeps
// it from joining itself.
bool CFullSpeed::onRunThread() const {
    const std::thread::id self = std::this_thread::get_id();
    return self == m_recvThreadId.load() || self == m_sendThreadId.load();
}

void CFullSpeed::StopFullSpeed() {
    // Cleared before taking the lock, so the sender starts winding down at once. It checks the
    // flag before each datagram.
    m_running = false;
    // Joining needs another thread; the run ends by itself now and the next stop joins it.
    if (onRunThread()) return;
    std::lock_guard<std::mutex> lock(control);
    // The receiver goes first because it assigns m_sendThread and joins it before returning; only
    // afterwards can m_sendThread be examined without a race.
    if (m_recvThread.joinable()) m_recvThread.join();
    if (m_sendThread.joinable()) m_sendThread.join();
    // The system may give the id of an ended thread to a new one, which onRunThread would then
    // mistake for a run thread.
    m_recvThreadId = std::thread::id();
    m_sendThreadId = std::thread::id();
    // Both threads use these arrays without a lock, so they are freed only after the joins.
    m_records.reset();
    m_marks.reset();
    m_addresses.clear();
    // The servers go too, so the next run needs a new SetFullSpeed to have any.
    m_servers.clear();
    m_interval = 0;
    m_count = 0;
    m_phase = Idle;
    m_started = false;
}

FullSpeedPacing CFullSpeed::pacing() const {
    FullSpeedPacing current;
    current.intervalMs = m_interval;
    current.count = m_count;
    current.burstSize = m_burstSize;
    return current;
}

int CFullSpeed::DoFullSpeedRecv() {
    m_recvThreadId = std::this_thread::get_id();
    m_socket = refuseSockets ? -1 : makeSocket();
    if (m_socket < 0) ZV_MEDIA_LOG("speed test: no UDP socket, the run ends");
    // Started even without a socket, so that OnAllServerFinished still comes, and from the same
    // thread as usual. m_socket is set beforehand because the sender reads it.
    m_sendThread = std::thread([this] { sendThreadBody(); });
    if (m_socket < 0) {
        m_sendThread.join();
        return -1;
    }

    // Large enough for the bigger of the two kinds of datagram, since probe and burst echoes
    // arrive on the same socket.
    std::vector<uint8_t> buffer(static_cast<size_t>(std::max(m_size, kProbeSize)));
    while (!m_sendDone) {
        pollfd readable{m_socket, POLLIN, 0};
        // The limited wait lets the loop notice m_sendDone when no echo arrives. Timeout and error
        // both lead back to that test.
        if (poll(&readable, 1, kReceiveWaitMs) <= 0) continue;
        for (;;) {
            sockaddr_in source{};
            socklen_t sourceLength = sizeof(source);
            const ssize_t length = recvfrom(m_socket, buffer.data(), buffer.size(), 0,
                                            reinterpret_cast<sockaddr*>(&source), &sourceLength);
            // Usually means the queue is empty, so the thread goes back to waiting in poll.
            if (length < 0) break;
            if (source.sin_family != AF_INET) continue;
            handleEcho(buffer.data(), static_cast<int>(length), addressKey(source));
        }
    }
    // The sender still uses m_socket, so the socket is closed only after it has ended.
    m_sendThread.join();
    close(m_socket);
    m_socket = -1;
    return 0;
}

void CFullSpeed::handleEcho(const uint8_t* data, int length, uint64_t source) {
    // Both datagrams end in the same trailer; anything shorter cannot be one of ours.
    if (length < kTrailerSize) return;
    // The index fills the four bytes before the end mark: in a datagram of 40 bytes, bytes 35 to
    // 38, with the mark in byte 39.
    const int32_t index = getInt32(data + length - kIndexFromEnd);
    const int phase = m_phase.load();
    if (phase == Probing) {
        if (index < 0 || static_cast<size_t>(index) >= m_addresses.size()) return;
        // An echo counts only when it comes from the address its index names; servers with an
        // unusable address have key 0 and never match.
        if (m_addresses[index] == 0 || m_addresses[index] != source) return;
        ServerMark& mark = m_marks[index];
        // Each probe is sent twice, so a second echo is normal; only the first sets the time.
        if (mark.answered.load()) return;
        mark.recvTime = nowMs();
        // Set after the time, because probe() tests this flag before it reads recvTime.
        mark.answered = true;
    } else if (phase == Bursts) {
        const uint64_t underTest = m_underTest.load();
        // Echoes from other servers, or arriving after the late wait has ended, must not count
        // towards the server under test.
        if (underTest == 0 || source != underTest) return;
        if (index < 0 || index >= m_count) return;
        PacketRecord& record = m_records[index];
        if (!record.sent.load()) return;
        // The first echo fixes the delay, while every echo raises the count, because
        // reportStatistics expects m_tag echoes for each datagram.
        if (!record.received.load()) {
            record.recvTime = nowMs();
            record.received = true;
        }
        record.recvCount.fetch_add(1);
    }
}

void CFullSpeed::sendTo(const uint8_t* data, int length, uint64_t destination) const {
    if (destination == 0) return;
    const sockaddr_in address = socketAddress(destination);
    // Send errors are ignored: a datagram that does not leave is simply not echoed.
    sendto(m_socket, data, static_cast<size_t>(length), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address),
           sizeof(address));
}

void CFullSpeed::sendThreadBody() {
    m_sendThreadId = std::this_thread::get_id();
    if (m_socket >= 0) {
        probe();
        m_phase = Bursts;
        // m_list holds only the servers that answered the probe, in ranked order, so silent ones
        // get no bursts.
        for (const stServer& server : m_list) {
            if (!m_running) break;
            // A server whose bursts were cut short gets no statistics, and the remaining servers
            // are skipped.
            if (!sendBursts(server)) break;
            m_lateEchoWait = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(timings.lateEchoWaitMs));
            m_lateEchoWait = false;
            // Cleared before the records are read and reset, so echoes handled from here on leave
            // them alone.
            m_underTest = 0;
            reportStatistics(server);
            clearRecords();
        }
        m_underTest = 0;
    }
    // Set on each way out, stopped or without a socket too, or the receiver would never leave its
    // loop.
    m_sendDone = true;
    m_callback->OnAllServerFinished();
}

void CFullSpeed::probe() {
    m_phase = Probing;
    uint8_t datagram[kProbeSize] = {};
    datagram[kProbeSize - kTrailerSize] = kProbeMark;
    datagram[kProbeSize - 1] = kEndMark;
    for (size_t index = 0; index < m_servers.size(); ++index) {
        ServerMark& mark = m_marks[index];
        mark.answered = false;
        mark.sendTime = nowMs();
        putInt32(datagram + kProbeSize - kIndexFromEnd, static_cast<int32_t>(index));
        // The second copy covers the loss of the first. The time was taken before both, so an echo
        // of the second alone gives a slightly longer round trip.
        sendTo(datagram, kProbeSize, m_addresses[index]);
        sendTo(datagram, kProbeSize, m_addresses[index]);
    }
    // The whole wait runs even when the run is stopped, so the ranking is always reported.
    std::this_thread::sleep_for(std::chrono::milliseconds(timings.probeWaitMs));
    // handleEcho ignores echoes in this phase, so the marks stay still while they are evaluated.
    m_phase = ProbeFinished;

    m_list.clear();
    for (size_t index = 0; index < m_servers.size(); ++index) {
        const ServerMark& mark = m_marks[index];
        if (!mark.answered.load()) continue;
        stServer server = *m_servers[index];
        server.sendTime = mark.sendTime.load();
        server.recvTime = mark.recvTime.load();
        if (server.recvTime < server.sendTime) continue;
        server.answered = true;
        server.rtt = server.recvTime - server.sendTime;
        m_list.push_back(server);
    }
    // This order is both what OnFirstTest reports and the order of the bursts. The callback also
    // comes with an empty list when nobody answered.
    rankByRoundTrip(m_list);
    m_callback->OnFirstTest(m_list);
}

bool CFullSpeed::sendBursts(const stServer& server) {
    const uint64_t destination = addressKey(server.host, server.port);
    // Set before the first datagram leaves, or its echo could be rejected.
    m_underTest = destination;
    std::vector<uint8_t> datagram(static_cast<size_t>(m_size), 0);
    datagram[m_size - kTrailerSize] = static_cast<uint8_t>(m_tag);
    datagram[m_size - 1] = kEndMark;

    const auto interval = std::chrono::milliseconds(m_interval);
    auto nextBurst = std::chrono::steady_clock::now();
    int32_t sequence = 0;
    while (sequence < m_count) {
        for (int32_t inBurst = 0; inBurst < m_burstSize && sequence < m_count; ++inBurst, ++sequence) {
            if (!m_running) return false;
            PacketRecord& record = m_records[sequence];
            record.sendTime = nowMs();
            // Marked as sent before the datagram leaves, because handleEcho drops echoes of unsent
            // records and a fast echo may arrive at once.
            record.sent = true;
            putInt32(datagram.data() + m_size - kIndexFromEnd, sequence);
            sendTo(datagram.data(), m_size, destination);
        }
        if (!m_running) return false;
        // No pause after the last burst; sendThreadBody does the waiting for late echoes.
        if (sequence >= m_count) break;
        // Paced against a schedule, so the time spent sending and late wake-ups do not slow the
        // rate; after a stall longer than kMaxCatchUp the schedule starts again from now instead
        // of sending everything that is overdue at once.
        nextBurst += interval;
        const auto now = std::chrono::steady_clock::now();
        if (now - nextBurst > kMaxCatchUp) nextBurst = now;
        std::this_thread::sleep_until(nextBurst);
    }
    return m_running;
}

void CFullSpeed::reportStatistics(const stServer& server) {
    int64_t sent = 0;
    int64_t receivedTotal = 0;
    int64_t answered = 0;
    int64_t delaySum = 0;
    int64_t minDelay = 0;
    int64_t maxDelay = 0;
    int64_t lastReceive = 0;
    for (int32_t index = 0; index < m_count; ++index) {
        const PacketRecord& record = m_records[index];
        if (record.sent.load()) ++sent;
        if (!record.received.load()) continue;
        const int64_t recvTime = record.recvTime.load();
        const int64_t sendTime = record.sendTime.load();
        // Ends up as the arrival time of the highest-numbered answered datagram, which closes the
        // measured span below.
        lastReceive = recvTime;
        if (recvTime < sendTime) continue;
        receivedTotal += record.recvCount.load();
        ++answered;
        const int64_t delay = recvTime - sendTime;
        delaySum += delay;
        // 0 stands for "none yet", so a stored 0 gives way to the next delay.
        if (minDelay == 0 || delay < minDelay) minDelay = delay;
        if (maxDelay == 0 || delay > maxDelay) maxDelay = delay;
    }
    // Nothing to report, and `expected` would be 0 and is used as a divisor.
    if (sent == 0) return;

    // With tag 2 and 100 datagrams sent, 200 echoes are expected; 190 received give 10 * 100 /
    // 200, a loss of 5 percent.
    const int64_t expected = int64_t{m_tag} * sent;
    const int64_t loss = (expected - receivedTotal) * 100 / expected;
    const int64_t rtt = answered > 0 ? delaySum / answered : -1;
    // The spread between slowest and fastest echo: delays from 12 to 45 ms give 33.
    const int64_t jitter = maxDelay - minDelay;
    const int64_t elapsed = lastReceive - m_records[0].sendTime.load();
    int64_t up = 0;
    int64_t down = 0;
    if (elapsed > 0) {
        // Bytes per millisecond, that is thousands of bytes per second: 5000 datagrams of 1000
        // bytes in 10000 ms give 500.
        up = int64_t{m_size} * sent / elapsed;
        down = int64_t{m_size} * receivedTotal / elapsed;
    } else {
        // Without a usable span, as when no echo came, the planned duration is used; dividing by
        // 1000 keeps the same unit.
        up = int64_t{m_size} * sent / m_seconds / 1000;
        down = int64_t{m_size} * receivedTotal / m_seconds / 1000;
    }
    m_callback->OnOneServerFinished(server.host, server.port, static_cast<int>(rtt), static_cast<int>(loss),
                                    static_cast<int>(jitter), static_cast<int>(up), static_cast<int>(down));
}

// The next server uses the same sequence numbers from 0, so nothing of this one may remain in the
// records.
void CFullSpeed::clearRecords() {
    for (int32_t index = 0; index < m_count; ++index) {
        PacketRecord& record = m_records[index];
        record.sent = false;
        record.received = false;
        record.sendTime = 0;
        record.recvTime = 0;
        record.recvCount = 0;
    }
}

}  // namespace zuva
