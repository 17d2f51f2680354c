// The X screen's picture read straight into memory through the X server's shared-memory extension,
// for a video whose frames are exactly the screen (see zv_obs_video_from_screen). Its own X
// connection, used on one thread at a time. Internal to platform/capture.
#ifndef ZV_CAPTURE_SCREENGRAB_H
#define ZV_CAPTURE_SCREENGRAB_H

#include <cstdint>

namespace zvcapture {

class ScreenGrab {
public:
    ScreenGrab() = default;
    ~ScreenGrab();
    ScreenGrab(const ScreenGrab&) = delete;
    ScreenGrab& operator=(const ScreenGrab&) = delete;

    // Ready to read a screen of exactly width x height at 24 or 32 bits a pixel; false (and a log
    // line) otherwise.
    bool open(uint32_t width, uint32_t height);
    // The screen now, as 32-bit BGRX rows of `linesize` bytes; null when the read failed.
    const uint8_t* grab(uint32_t* linesize);

private:
    void close();
    struct Parts;
    Parts* parts_ = nullptr;
};

}  // namespace zvcapture

#endif
