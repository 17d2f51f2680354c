#pragma once

#include <functional>

namespace zuva {

// A publish that hands the engine external frames: the engine bridge pulls its latest frame.
class ZvFrameSource {
public:
    // Called with the latest I420 frame and its size, or (nullptr, 0, 0) before the first frame.
    using FrameReader = std::function<void(const unsigned char* frame, int width, int height)>;

    virtual ~ZvFrameSource() = default;
    // Calls read once, holding the source's frame lock so the frame cannot change meanwhile.
    virtual void readLatestFrame(const FrameReader& read) = 0;
};

}  // namespace zuva
