// One program for the device settings, on QCoreApplication like every test of the base library.
#include <QCoreApplication>

#include "clienttestmain.h"
#include "settingstests.h"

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
    // lists only its synthetic devices (two cameras and two microphones, one speaker).
    qputenv("PULSE_SERVER", "unix:/nonexistent/orvane-test-no-sound-server");
    qputenv("ZV_RTC_SYNTHETIC_DEVICES", "2");
    qputenv("ZV_RTC_REAL_DEVICES", "0");
    ClientTestFolders folders;
    if (!folders.isValid()) return 1;
    QCoreApplication app(argc, argv);
    return runTestClasses(argc, argv,
                          {runDeviceChoiceTests, runDeviceFileTests, runTestSoundTests, runDeviceTestTests});
}
