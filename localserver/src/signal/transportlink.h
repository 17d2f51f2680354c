#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sessionlink.h"
#include "wakeup.h"

namespace orvane {
namespace localserver {

// What the TCP and the UDP link share: identity, close requests and counters. The session model calls
// in from any thread while the transport thread reads the same state, so one mutex guards it all;
// each change wakes the transport thread, which does the socket work.
class TransportLink : public SessionLink {
public:
    TransportLink(std::string peer, std::shared_ptr<Wakeup> wakeup);

    uint64_t id() const override { return id_; }
    std::string peer() const override { return peer_; }
    void sendPacket(char type, const std::string& body) override;
    void close() override;
    void closeAfterFlush() override;
    void setFrozen(bool frozen) override;
    LinkStats stats() const override;

    // Transport thread.
    void countFrameIn();
    bool frozen() const;

protected:
    // Sends or keeps one whole frame; runs with mutex_ held, never after a close request. True when
    // the transport thread has work to do for it (false: the frame is already on its way).
    virtual bool queueFrameLocked(const std::vector<char>& frame) = 0;

    mutable std::mutex mutex_;
    bool closeRequested_ = false;
    bool closeAfterFlush_ = false;
    std::string closeReason_;
    LinkStats stats_;

private:
    // Wakes the transport thread after `change` ran under the mutex.
    template <typename Change>
    void changeAndWake(Change change) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            change();
        }
        wakeup_->wake();
    }

    const uint64_t id_;
    const std::string peer_;
    std::shared_ptr<Wakeup> wakeup_;
};

}  // namespace localserver
}  // namespace orvane
