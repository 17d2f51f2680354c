#pragma once

class DeviceSettings;
class QRadioButton;

// The two render-mode choices the settings dialog and the advanced options page both show:
// "USE_OPENGL" (GPU 1, compatible 0, CPU 2) and "USE_VIDEO_RGB" (CPU 1, GPU 0).
struct RenderModeRadios {
    QRadioButton* gpu;
    QRadioButton* compatible;
    QRadioButton* cpu;
    QRadioButton* videoCpu;
    QRadioButton* videoGpu;

    // Checks the radios of the stored modes; an unknown "USE_OPENGL" shows as GPU.
    void showStored(const DeviceSettings& settings) const;
};
