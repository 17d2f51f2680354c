/*
 * Session-side calls become state changes made under the link's mutex, followed by a wake-up so
 * the transport thread acts on them. Close and freeze requests only set flags here; sending builds
 * the frame first and leaves its delivery to the derived link.
 */
#include "transportlink.h"

#include "wireframe.h"

namespace orvane {
namespace localserver {

TransportLink::TransportLink(std::string peer, std::shared_ptr<Wakeup> wakeup)
    : id_(nextLinkId()), peer_(std::move(peer)), wakeup_(std::move(wakeup)) {}

void TransportLink::sendPacket(char type, const std::string& body) {
    const std::vector<char> frame = wire::frame(type, body);
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A frame sent after close() is dropped silently, whereas closeAfterFlush() alone does not
        // stop later frames here.
        if (closeRequested_) return;
        wake = queueFrameLocked(frame);
        ++stats_.framesOut;
    }
    if (wake) wakeup_->wake();
}

void TransportLink::close() {
    changeAndWake([this] {
        // A reason recorded with an earlier close request is kept.
        if (!closeRequested_) closeReason_ = "closed by the server";
        closeRequested_ = true;
    });
}

void TransportLink::closeAfterFlush() {
    changeAndWake([this] { closeAfterFlush_ = true; });
}

void TransportLink::setFrozen(bool frozen) {
    changeAndWake([this, frozen] { stats_.frozen = frozen; });
}

LinkStats TransportLink::stats() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stats_;
}

void TransportLink::countFrameIn() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++stats_.framesIn;
}

bool TransportLink::frozen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stats_.frozen;
}

}  // namespace localserver
}  // namespace orvane
