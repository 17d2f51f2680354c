// Test control of the capture engine layer: failures the real engine cannot produce on cue. Tests
// only; the product never includes this header. Every function is thread-safe.
#ifndef ZV_CAPTURE_CAPTURETESTCONTROL_H
#define ZV_CAPTURE_CAPTURETESTCONTROL_H

#include <string>

namespace capturetest {

// The next obs_reset_audio / obs_reset_video fails (once) without touching the engine.
void failNextAudioReset();
void failNextVideoReset();
// The kind is reported as not installed by obs_source_is_exist and cannot be created.
void hideKind(const std::string& kind);
// The next obs_output_start returns false without starting the output.
void refuseNextOutputStart();
// obs_load_all_modules finds no module (only the layer's own kinds are registered).
void hideModules();
// The module of that name (as "image-source") does not open when the modules are loaded.
void failModule(const std::string& name);
// The next `count` pictures are not staged, or their staging surfaces do not map, as when the
// graphics driver fails: no frame is handed on for those ticks.
void failReadBacks(int count);
void failMaps(int count);
// Pictures not read back since the process started (test faults and real failures).
long failedReadBacks();
// How long the render loop runs on without a user before it parks (500 ms unless set).
void setIdleDelayMs(int ms);
// Back to no faults and no hidden kinds.
void reset();

}  // namespace capturetest

#endif
