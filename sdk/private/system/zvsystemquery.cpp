/*
 * Answers the engine's questions about the machine by passing them to the shared SystemFiles
 * reader and reshaping the results. Nothing is kept between calls, so each one reads the files
 * again.
 */
#include "private/system/zvsystemquery.h"

#include <cctype>
#include <cstdlib>

#include "private/system/systemfiles.h"

namespace zuva {

std::string versionFromRelease(const std::string& release) {
    long parts[3] = {0, 0, 0};
    size_t pos = 0;
    for (int i = 0; i < 3; ++i) {
        if (pos >= release.size() || !std::isdigit(static_cast<unsigned char>(release[pos]))) break;
        long value = 0;
        while (pos < release.size() && std::isdigit(static_cast<unsigned char>(release[pos]))) {
            // Digits past this limit are consumed but not added, so a part stays below 10000000
            // and cannot overflow.
            if (value < 1000000) value = value * 10 + (release[pos] - '0');
            ++pos;
        }
        parts[i] = value;
        // Anything but a dot ends the version, leaving later parts 0.
        if (pos >= release.size() || release[pos] != '.') break;
        ++pos;
    }
    return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]);
}

}  // namespace zuva

std::string getSystemVersion() { return zuva::versionFromRelease(zuva::SystemFiles::instance().osVersionId()); }

std::string getSystemInfoName() { return zuva::SystemFiles::instance().productName(); }

void ZvGetMonitors(std::vector<ZvMonitorInfo>& monitors) {
    monitors.clear();
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable set to empty text counts as unset.
    if ((!x11 || !*x11) && (!wayland || !*wayland)) return;
    int32_t left = 0;
    for (const zuva::DisplayMode& mode : zuva::SystemFiles::instance().connectedDisplays()) {
        ZvMonitorInfo info;
        info.x = left;
        info.width = mode.width;
        info.height = mode.height;
        monitors.push_back(info);
        // Two screens 1920 and 1280 wide get x = 0 and x = 1920; y stays 0.
        left += mode.width;
    }
}
