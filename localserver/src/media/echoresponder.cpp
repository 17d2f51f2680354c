/*
 * Answers a relay's echo datagrams according to a fault that can be changed while the relay runs.
 * Other threads write the shared setting under a mutex and raise a generation number; the relay
 * thread compares that number on each echo and copies the setting only when it moved. Delayed
 * echoes wait in a fixed ring, which the relay thread empties by calling sendDue() once nextDue()
 * has passed.
 */
#include "echoresponder.h"

#include <sys/socket.h>

#include <cstring>

#include "relayroutes.h"

namespace orvane {
namespace localserver {

namespace {

// Senders whose probes the second-probe mode counts; more start the count afresh.
constexpr size_t kMaxProbeSenders = 1024;

// Serves both directions of the name lookup, so a new mode needs a row here to be settable and to
// report its own name.
struct ModeName {
    EchoMode mode;
    const char* name;
};
constexpr ModeName kModeNames[] = {
    {EchoMode::Echo, "echo"},           {EchoMode::Drop, "drop"},   {EchoMode::DropShare, "drop-share"},
    {EchoMode::Duplicate, "duplicate"}, {EchoMode::Delay, "delay"}, {EchoMode::SecondProbe, "second-probe"},
};

}  // namespace

const char* echoModeName(EchoMode mode) {
    for (const ModeName& entry : kModeNames) {
        if (entry.mode == mode) return entry.name;
    }
    return "echo";
}

// An unknown name leaves `mode` as it was.
bool echoModeFromName(const std::string& name, EchoMode& mode) {
    for (const ModeName& entry : kModeNames) {
        if (name == entry.name) {
            mode = entry.mode;
            return true;
        }
    }
    return false;
}

EchoResponder::EchoResponder(RelayCounters& counters, size_t maxDatagramBytes)
    : counters_(counters), maxDatagramBytes_(maxDatagramBytes) {}

// The number rises under the same lock as the write, so refreshFault() never pairs a new setting
// with an old number. Setting an equal fault again still restarts the random sequence and the
// probe counts.
void EchoResponder::setFault(const EchoFault& fault) {
    std::lock_guard<std::mutex> lock(mutex_);
    shared_ = fault;
    generation_.fetch_add(1);
}

EchoFault EchoResponder::fault() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return shared_;
}

void EchoResponder::refreshFault() {
    // The usual case costs one atomic read and no lock.
    if (generation_.load() == seenGeneration_) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        fault_ = shared_;
        seenGeneration_ = generation_.load();
    }
    // Each setting starts its own sequence, so a seeded share is the same on every run.
    random_.seed(fault_.seed);
    probesSeen_.clear();
}

void EchoResponder::echo(int fd, const uint8_t* data, size_t size, const sockaddr_in& to, Clock::time_point now) {
    refreshFault();
    switch (fault_.mode) {
        case EchoMode::Echo:
            send(fd, data, size, to);
            return;
        case EchoMode::Drop:
            counters_.add(RelayCounter::EchoDropped);
            return;
        case EchoMode::DropShare:
            // The remainder is 0 to 99: with percent 30, values 0 to 29 are withheld, 0 withholds
            // none and 100 withholds all.
            if (static_cast<int>(random_() % 100) < fault_.percent) {
                counters_.add(RelayCounter::EchoDropped);
            } else {
                send(fd, data, size, to);
            }
            return;
        case EchoMode::Duplicate:
            send(fd, data, size, to);
            send(fd, data, size, to);
            return;
        case EchoMode::Delay:
            delay(data, size, to, now + std::chrono::milliseconds(fault_.delayMs));
            return;
        case EchoMode::SecondProbe:
            if (size == kProbeBytes && !takesProbe(to)) {
                counters_.add(RelayCounter::EchoDropped);
            } else {
                send(fd, data, size, to);
            }
            return;
    }
}

// A sender's first probe counts 1 and is withheld, its second counts 2 and goes back.
bool EchoResponder::takesProbe(const sockaddr_in& from) {
    if (probesSeen_.size() >= kMaxProbeSenders) probesSeen_.clear();
    return ++probesSeen_[RelayRoutes::keyOf(from)] % 2 == 0;
}

void EchoResponder::send(int fd, const uint8_t* data, size_t size, const sockaddr_in& to) {
    if (sendto(fd, data, size, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) == static_cast<ssize_t>(size)) {
        counters_.add(RelayCounter::Echoed);
    } else {
        counters_.add(RelayCounter::SendFailed);
    }
}

void EchoResponder::delay(const uint8_t* data, size_t size, const sockaddr_in& to, Clock::time_point due) {
    if (ring_.empty()) {
        ring_.resize(kDelaySlots);
        buffer_.resize(kDelaySlots * maxDatagramBytes_);
        for (size_t i = 0; i < kDelaySlots; ++i) ring_[i].offset = i * maxDatagramBytes_;
    }
    // A full ring withholds the new echo and keeps those already waiting.
    if (queued_ == kDelaySlots || size > maxDatagramBytes_) {
        counters_.add(RelayCounter::EchoDropped);
        return;
    }
    // The first free slot follows the queued ones and wraps: head_ 1000 with 100 queued gives 1100
    // % 1024 = 76.
    Delayed& slot = ring_[(head_ + queued_) % kDelaySlots];
    slot.due = due;
    slot.to = to;
    slot.size = size;
    std::memcpy(buffer_.data() + slot.offset, data, size);
    ++queued_;
}

EchoResponder::Clock::time_point EchoResponder::nextDue() const {
    return queued_ == 0 ? Clock::time_point::max() : ring_[head_].due;
}

// Echoes leave in arrival order, and those queued before a change of fault are still sent.
void EchoResponder::sendDue(int fd, Clock::time_point now) {
    while (queued_ > 0 && ring_[head_].due <= now) {
        const Delayed& slot = ring_[head_];
        send(fd, buffer_.data() + slot.offset, slot.size, slot.to);
        head_ = (head_ + 1) % kDelaySlots;
        --queued_;
    }
}

}  // namespace localserver
}  // namespace orvane
