#pragma once

#include <QString>
#include <QStringList>

#include "clienttestmain.h"
#include "settings/devicesettings.h"

// Each test class of this program, run by main() one after the other.
int runDeviceChoiceTests(int argc, char** argv);
int runDeviceFileTests(int argc, char** argv);
int runTestSoundTests(int argc, char** argv);
int runDeviceTestTests(int argc, char** argv);

// A device list built by the test: "name|uuid" per device.
DeviceSettings::DeviceList devices(const QStringList& namesAndIds);
