// One program for the device settings: every class runs in the same temporary application folder, on
// QCoreApplication like every test of the base library.
#include <QCoreApplication>
#include <QTemporaryDir>

#include "common/moption.h"
#include "settingstests.h"

namespace {
QTemporaryDir* g_applicationFolder = nullptr;
}

QString testApplicationFolder() { return g_applicationFolder->path(); }

DeviceSettings::DeviceList devices(const QStringList& namesAndIds) {
    DeviceSettings::DeviceList list;
    for (const QString& entry : namesAndIds) {
        zuva::ZvDeviceInfo device;
        device.setDeviceName(entry.section('|', 0, 0).toStdString());
        device.setDeviceUuid(entry.section('|', 1).toStdString());
        device.setDeviceIndex(int(list.size()));
        list.push_back(device);
    }
    return list;
}

int main(int argc, char** argv) {
    // No sound server: the media SDK keeps the system's audio devices in memory, and the engine
    // lists its synthetic devices (two cameras and two microphones, one speaker).
    qputenv("PULSE_SERVER", "unix:/nonexistent/orvane-test-no-sound-server");
    qputenv("ZV_RTC_SYNTHETIC_DEVICES", "2");
    QCoreApplication app(argc, argv);
    QTemporaryDir applicationFolder;
    if (!applicationFolder.isValid()) return 1;
    g_applicationFolder = &applicationFolder;
    setAppDataPathForTesting(applicationFolder.path());

    int failures = 0;
    for (auto run : {runDeviceChoiceTests, runDeviceFileTests, runTestSoundTests}) {
        failures += run(argc, argv);
    }
    return failures;
}
