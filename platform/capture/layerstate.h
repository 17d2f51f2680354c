// State the layer's parts share: test-control faults, hidden kinds, the background colour, the
// synthetic-devices setting. Internal to platform/capture.
#ifndef ZV_CAPTURE_LAYERSTATE_H
#define ZV_CAPTURE_LAYERSTATE_H

#include <cstdint>
#include <string>

namespace zvcapture {

bool takeAudioResetFault();
bool takeVideoResetFault();
bool takeOutputStartFault();
bool takeModulesHidden();
bool kindHidden(const std::string& kind);
bool moduleFails(const std::string& name);
// Test faults of the picture read-back: the next staging, or the next mapping, fails.
bool takeReadBackFault();
bool takeMapFault();
// One more picture was not read back (every cause, for the test control's count).
void countFailedReadBack();

// Colour under every composed frame (alpha<<24 | blue<<16 | green<<8 | red).
void setBackgroundColor(uint32_t color);
uint32_t backgroundColor();

// Number of synthetic cameras to list (ZV_RTC_SYNTHETIC_CAMERAS, else ZV_RTC_SYNTHETIC_DEVICES; 0 when unset).
int syntheticCameraCount();

// The installed id of a kind the client names (the latest version of it); empty when none is installed.
std::string installedKind(const char* kind);

// Registers the layer's own source kinds (once per process); after the modules are loaded.
void registerLayerKinds();
// Registers the media-callback bookkeeping (once per process); after start-up.
void startMediaCallbacks();
// Hooks a media source's play and audio-frame callbacks from its settings (after create/update).
void attachMediaCallbacks(struct obs_source* source);

}  // namespace zvcapture

#endif
