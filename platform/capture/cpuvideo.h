// The engine's video with the colour conversion on the CPU, for every caller. libobs 29's own paths
// are not used: with gpu_conversion off it reads back its output texture, which it draws only when
// the output size differs from the base size (at equal sizes its frames stayed empty, green-black as
// NV12); with it on, it copies from its staging surfaces even when their staging failed (garbage
// frames, and a crash in that copy with software GL). This layer reads the composed picture back
// once per frame, checking the staging and the mapping (a failure means no frame that tick, counted
// and logged once), and hands it, converted on the CPU (bgraconvert.h at equal sizes, swscale where it
// scales), to a video output of its own;
// obs_get_video() and the raw-frame callbacks are routed to that output. Internal to platform/capture.
#ifndef ZV_CAPTURE_CPUVIDEO_H
#define ZV_CAPTURE_CPUVIDEO_H

#include "zuvashowmodule.h"

namespace zvcapture {

// Opens the output for the video set-up just applied (base size picture to output size and format);
// false when it cannot. Replaces an open one.
bool openCpuVideo(const struct obs_video_info& ovi);
// Closes it; its consumers must have disconnected.
void closeCpuVideo();
// The open output; null before the first video set-up.
video_t* cpuVideo();
// On: the video's frames are the X screen, read directly each tick, rather than the composed picture
// (see zv_obs_video_from_screen); false when that cannot be. Off: the composed picture again.
bool setVideoFromScreen(bool on);
// Logs how many pictures were not read back since the last report (graphics thread, or with the
// loop stopped), and starts counting afresh.
void logFailedReadBacks();

}  // namespace zvcapture

#endif
