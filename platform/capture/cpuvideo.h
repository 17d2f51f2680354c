// The engine's video with the colour conversion on the CPU (gpu_conversion off). libobs 29 then reads
// back its output texture, which it draws only when the output size differs from the base size: at
// equal sizes its frames stayed empty (black; green-black as NV12). This layer instead reads the
// composed picture back once per frame and hands it, converted by swscale, to a video output of its
// own; obs_get_video() and the raw-frame callbacks are routed to that output. Internal to
// platform/capture.
#ifndef ZV_CAPTURE_CPUVIDEO_H
#define ZV_CAPTURE_CPUVIDEO_H

#include "zuvashowmodule.h"

namespace zvcapture {

// Opens the output for the video set-up just applied (base size picture to output size and format);
// false when it cannot. Replaces an open one.
bool openCpuVideo(const struct obs_video_info& ovi);
// Closes it; its consumers must have disconnected.
void closeCpuVideo();
// The open output; null when the engine converts in shaders.
video_t* cpuVideo();

}  // namespace zvcapture

#endif
