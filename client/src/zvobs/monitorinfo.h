#pragma once

#include <cstdint>
#include <vector>

class QWidget;

// One screen in device (backing) pixels.
struct MonitorInfo {
    int32_t left = 0;
    int32_t top = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

// Clears `list` and appends one record per screen, the main screen first, each logged.
void GetMonitors(std::vector<MonitorInfo>& list);

// The index in that list of the screen that shows `widget`; 0 (the main screen) for none.
int screenIndexOf(const QWidget* widget);
