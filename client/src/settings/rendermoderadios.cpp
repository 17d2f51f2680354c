/*
 * Checks one radio per stored render mode; setChecked() emits no clicked signal, so slots
 * connected to clicked do not run.
 */
#include "settings/rendermoderadios.h"

#include <QRadioButton>

#include "settings/devicesettings.h"

void RenderModeRadios::showStored(const DeviceSettings& settings) const {
    (settings.videoOpenGL() ? videoCpu : videoGpu)->setChecked(true);
    switch (settings.softwareOpenGL()) {
        case 0:
            compatible->setChecked(true);
            break;
        case 2:
            cpu->setChecked(true);
            break;
        default:
            gpu->setChecked(true);
    }
}
