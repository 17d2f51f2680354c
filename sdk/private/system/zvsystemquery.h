#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The media engine's queries of the machine; like the rest of the engine's platform layer they
// live outside namespace zuva.

// One screen, in pixels.
struct ZvMonitorInfo {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// Operating-system version (VERSION_ID of os-release) as "major.minor.patch"; a part the system
// does not give is 0 ("12" gives "12.0.0"), and "0.0.0" when nothing can be read.
std::string getSystemVersion();

// The machine's model (the firmware's DMI product name); "" when unknown.
std::string getSystemInfoName();

// Empties `monitors`, then lists the connected screens in the system's order. Without a display
// (neither DISPLAY nor WAYLAND_DISPLAY set) the list stays empty. Screens are taken from the
// kernel's connector list at their preferred mode and placed side by side from x = 0.
void ZvGetMonitors(std::vector<ZvMonitorInfo>& monitors);

namespace zuva {

// "6.1.0-18-amd64" -> "6.1.0", "22.04" -> "22.4.0", "12" -> "12.0.0", "" or "abc" -> "0.0.0".
std::string versionFromRelease(const std::string& release);

}  // namespace zuva
