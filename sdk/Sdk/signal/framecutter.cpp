/*
 * Assembles one frame at a time in a fixed buffer: the caller writes at space(), then calls
 * received(), which raises frameWanted from the header to the whole frame.
 */
#include "Sdk/signal/framecutter.h"

#include "Sdk/signal/packagebean.h"

namespace zuva {

FrameCutter::FrameCutter() : buffer(kMaxPackageSize), frameWanted(kPackageHeaderSize) {}

void FrameCutter::reset() {
    frameWanted = kPackageHeaderSize;
    count = 0;
}

bool FrameCutter::received(size_t got, const Deliver& deliver) {
    count += static_cast<int>(got);
    if (count < frameWanted) {
        return true;
    }
    if (frameWanted == kPackageHeaderSize) {
        lastAnnounced = PackageBean::readBodyLength(buffer.data());
        if (lastAnnounced < 0 || lastAnnounced > kMaxPackageBodySize) {
            // Never buffer what a broken or hostile peer announces.
            return false;
        }
        // A body length of 20 raises the target to 25, so wanted() becomes 20; a length of 0
        // delivers the bare header now.
        if (lastAnnounced > 0) {
            frameWanted = kPackageHeaderSize + lastAnnounced;
            return true;
        }
    }
    deliver(buffer.data(), count);
    reset();
    return true;
}

}  // namespace zuva
