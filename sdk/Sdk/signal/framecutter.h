#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace zuva {

// Cuts received bytes into signalling frames for a transport: first the 5-byte header, then the
// body it announces. It asks for exactly the bytes of the current step, so it never holds more
// than one frame, and it refuses an announced length that a frame may not have before any of
// that body is read.
class FrameCutter {
public:
    // Gets one complete frame, header included; the bytes are valid during the call only.
    using Deliver = std::function<void(char* frame, int length)>;

    FrameCutter();

    // Drops a half-received frame; the next bytes start a header.
    void reset();
    // Where the next received bytes go, and how many the current step still needs (at least 1).
    char* space() { return buffer.data() + count; }
    size_t wanted() const { return static_cast<size_t>(frameWanted - count); }
    // Takes `got` bytes (at most wanted()) just written at space(). A completed frame goes to
    // `deliver`, then the next frame starts. false: the header announced a negative length or one
    // that makes the frame longer than the largest frame; the connection is broken.
    bool received(size_t got, const Deliver& deliver);
    // The body length of the last header read (for the line that reports a refused one).
    int32_t announcedLength() const { return lastAnnounced; }

private:
    std::vector<char> buffer;
    int frameWanted;    // bytes of the current step: the header, or the header and the body
    int count = 0;      // bytes received of the current frame
    int32_t lastAnnounced = 0;
};

}  // namespace zuva
