// Device settings over named device lists, for tests that choose devices without the engine.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "settings/devicesettings.h"

// One device per name, indexed in order, with the id "id-<name>".
inline DeviceSettings::DeviceList namedDevices(const QStringList& names) {
    DeviceSettings::DeviceList list;
    for (const QString& name : names) {
        zuva::ZvDeviceInfo device;
        device.setDeviceName(name.toStdString());
        device.setDeviceUuid(("id-" + name).toStdString());
        device.setDeviceIndex(int(list.size()));
        list.push_back(device);
    }
    return list;
}

// The settings file's device settings with these lists.
inline std::unique_ptr<DeviceSettings> settingsOver(const QStringList& cameras, const QStringList& mics = {},
                                                    const QStringList& speakers = {}) {
    return std::make_unique<DeviceSettings>(DeviceSettings::defaultPath(), namedDevices(cameras), namedDevices(mics),
                                            namedDevices(speakers));
}
