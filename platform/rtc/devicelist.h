// The recording, playout and capture devices the engine offers: real ones found through
// GstDeviceMonitor (PulseAudio sources and sinks, V4L2 cameras) followed by the synthetic ones
// (moving test-pattern cameras, tone microphones, the null speaker) when the environment or the
// test control asks for them.
#pragma once

#include <gst/gst.h>

#include <mutex>
#include <string>
#include <vector>

#include "avetestcontrol.h"

namespace ave {

using avetest::DeviceKind;

struct DeviceEntry {
    std::string name;
    std::string uniqueId;
    bool synthetic = true;
    int syntheticNumber = 0;      // 1-based among the synthetic devices of its kind
    GstDevice* device = nullptr;  // a reference for real devices, else null
};

class DeviceList {
public:
    DeviceList() = default;
    DeviceList(const DeviceList&) = delete;
    DeviceList& operator=(const DeviceList&) = delete;
    ~DeviceList();

    // Current devices of a kind; the result owns references to the real devices it lists.
    // Fails (returns the injected negative result) when the test control says so.
    int enumerate(DeviceKind kind, std::vector<DeviceEntry>& devices);
    // The device count a caller is told: the real count, or the injected error count.
    int reportedCount(DeviceKind kind);
    // One device by index; false when out of range.
    bool at(DeviceKind kind, int index, DeviceEntry& entry);

    // A source/sink element for the device (a new floating element), or null.
    static GstElement* makeCameraSource(const DeviceEntry& entry);
    static GstElement* makeMicrophoneSource(const DeviceEntry& entry);
    static GstElement* makeSpeakerSink(const DeviceEntry& entry);

    // Stops watching the system's devices for good (process exit): only synthetic ones are listed.
    void stopMonitor();

private:
    void startMonitor();
    std::vector<DeviceEntry> realDevices(DeviceKind kind);
    // The monitor's devices, asked for again only when its bus tells of a change: asking probes
    // each provider that could not start (PulseAudio without a sound server), and GStreamer's
    // PulseAudio probe leaves a connection behind each time.
    GList* currentDevices();
    void dropDevices();

    std::mutex mutex_;
    GstDeviceMonitor* monitor_ = nullptr;
    bool monitorTried_ = false;
    GList* devices_ = nullptr;
    bool devicesKnown_ = false;
};

void releaseEntries(std::vector<DeviceEntry>& devices);
// The clocked fake sink, listed or not: a play keeps decoding on it when no speaker is left.
DeviceEntry nullSpeaker();
// A copy of an entry holding its own reference to the real device (release with releaseEntry).
DeviceEntry retainEntry(const DeviceEntry& entry);
void releaseEntry(DeviceEntry& entry);

}  // namespace ave
