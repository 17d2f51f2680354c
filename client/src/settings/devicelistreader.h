#pragma once

#include <QObject>
#include <functional>
#include <memory>

class DeviceSettings;

// Reads the media SDK's camera, microphone and speaker lists without holding the GUI thread: listing
// waits for an engine that is still starting and asks the sound server, so it waits for the engine on
// a timer and lists on the media wrapper's device thread. `done` gets "device.ini" over the lists, on
// the GUI thread, unless `context` has gone.
void readDeviceListsWhenEngineIsUp(QObject* context, int engineCheckIntervalMs,
                                   std::function<void(std::unique_ptr<DeviceSettings>)> done);
