#include "devicelist.h"

#include <gst/controller/gstdirectcontrolbinding.h>
#include <gst/controller/gstlfocontrolsource.h>

#include "enginesettings.h"
#include "eventdispatcher.h"

namespace ave {
namespace {

constexpr const char* kPulseIdPrefix = "pulse:";

const char* classFor(DeviceKind kind) {
    switch (kind) {
        case DeviceKind::Recording:
            return "Audio/Source";
        case DeviceKind::Playout:
            return "Audio/Sink";
        case DeviceKind::Capture:
            return "Video/Source";
    }
    return "";
}

// PulseAudio's own name of a sink or source (the provider keeps it as "internal-name"); "" for
// devices of other providers.
std::string pulseNameOf(GstDevice* device) {
    const auto* property = g_object_class_find_property(G_OBJECT_GET_CLASS(device), "internal-name");
    if (!property || property->value_type != G_TYPE_STRING) return {};
    gchar* name = nullptr;
    g_object_get(device, "internal-name", &name, nullptr);
    std::string text = name ? name : "";
    g_free(name);
    return text;
}

// A stable id for a real device: PulseAudio's name, so that the system's device behind an entry
// can be found by it; else the platform's own node name when it gives one; else the class and
// display name (stable while the device is present).
std::string uniqueIdOf(GstDevice* device) {
    const std::string pulseName = pulseNameOf(device);
    if (!pulseName.empty()) return kPulseIdPrefix + pulseName;
    std::string id;
    if (GstStructure* props = gst_device_get_properties(device)) {
        for (const char* key :
             {"udev-probed.device.path", "device.path", "api.v4l2.path", "node.name", "device.name", "object.path"}) {
            const char* value = gst_structure_get_string(props, key);
            if (value && *value) {
                id = value;
                break;
            }
        }
        gst_structure_free(props);
    }
    gchar* display = gst_device_get_display_name(device);
    gchar* klass = gst_device_get_device_class(device);
    if (id.empty()) id = std::string(klass ? klass : "") + ":" + (display ? display : "");
    g_free(display);
    g_free(klass);
    return id;
}

// PulseAudio lists each sink's monitor as a source; a monitor is no microphone.
bool isMonitorSource(GstDevice* device) {
    bool monitor = false;
    if (GstStructure* props = gst_device_get_properties(device)) {
        const char* deviceClass = gst_structure_get_string(props, "device.class");
        monitor = deviceClass && std::string(deviceClass) == "monitor";
        gst_structure_free(props);
    }
    return monitor;
}

std::vector<DeviceEntry> syntheticDevices(DeviceKind kind) {
    auto& settings = EngineSettings::instance();
    std::vector<DeviceEntry> devices;
    if (kind == DeviceKind::Playout) {
        if (settings.nullSpeakerListed) devices.push_back(nullSpeaker());
        return devices;
    }
    const bool camera = kind == DeviceKind::Capture;
    const int count = camera ? settings.syntheticCameras.load() : settings.syntheticMicrophones.load();
    for (int n = 1; n <= count; ++n) {
        std::string number = std::to_string(n);
        if (camera)
            devices.push_back({"Test pattern camera " + number, "zv-test-camera-" + number, true, n, nullptr});
        else
            devices.push_back({"Tone microphone " + number, "zv-tone-microphone-" + number, true, n, nullptr});
    }
    return devices;
}

}  // namespace

DeviceEntry nullSpeaker() { return {"Null speaker", "zv-null-speaker", true, 1, nullptr}; }

DeviceList::~DeviceList() { stopMonitor(); }

void DeviceList::stopMonitor() {
    std::lock_guard<std::mutex> lock(mutex_);
    monitorTried_ = true;  // a late caller does not start it again
    dropDevices();
    if (!monitor_) return;
    gst_device_monitor_stop(monitor_);
    gst_object_unref(monitor_);
    monitor_ = nullptr;
}

DeviceEntry retainEntry(const DeviceEntry& entry) {
    DeviceEntry copy = entry;
    if (copy.device) gst_object_ref(copy.device);
    return copy;
}

void releaseEntry(DeviceEntry& entry) {
    if (entry.device) gst_object_unref(entry.device);
    entry.device = nullptr;
}

void releaseEntries(std::vector<DeviceEntry>& devices) {
    for (auto& entry : devices) {
        if (entry.device) gst_object_unref(entry.device);
        entry.device = nullptr;
    }
    devices.clear();
}

void DeviceList::startMonitor() {
    if (monitorTried_) return;
    monitorTried_ = true;
    monitor_ = gst_device_monitor_new();
    for (DeviceKind kind : {DeviceKind::Recording, DeviceKind::Playout, DeviceKind::Capture})
        gst_device_monitor_add_filter(monitor_, classFor(kind), nullptr);
    if (!gst_device_monitor_start(monitor_)) {
        traceInfo("device monitor did not start; only synthetic devices are listed");
        gst_object_unref(monitor_);
        monitor_ = nullptr;
    }
}

void DeviceList::dropDevices() {
    g_list_free_full(devices_, gst_object_unref);
    devices_ = nullptr;
    devicesKnown_ = false;
}

GList* DeviceList::currentDevices() {
    // Every message on the monitor's bus tells of a device added, removed or changed; reading them
    // also keeps them from piling up there.
    GstBus* bus = gst_device_monitor_get_bus(monitor_);
    while (GstMessage* message = gst_bus_pop(bus)) {
        dropDevices();
        gst_message_unref(message);
    }
    gst_object_unref(bus);
    if (!devicesKnown_) {
        devices_ = gst_device_monitor_get_devices(monitor_);
        devicesKnown_ = true;
    }
    return devices_;
}

std::vector<DeviceEntry> DeviceList::realDevices(DeviceKind kind) {
    std::vector<DeviceEntry> devices;
    if (!EngineSettings::instance().realDevicesListed) return devices;
    std::lock_guard<std::mutex> lock(mutex_);
    startMonitor();
    if (!monitor_) return devices;
    for (GList* item = currentDevices(); item; item = item->next) {
        GstDevice* device = GST_DEVICE(item->data);
        if (!gst_device_has_classes(device, classFor(kind))) continue;
        if (kind == DeviceKind::Recording && isMonitorSource(device)) continue;
        gchar* display = gst_device_get_display_name(device);
        DeviceEntry entry{display ? display : "device", uniqueIdOf(device), false, 0,
                          GST_DEVICE(gst_object_ref(device))};
        g_free(display);
        devices.push_back(std::move(entry));
    }
    return devices;
}

int DeviceList::enumerate(DeviceKind kind, std::vector<DeviceEntry>& devices) {
    devices.clear();
    const int injected = EngineSettings::instance().faultsFor(kind).enumerationResult;
    if (injected < 0) return injected;
    devices = realDevices(kind);
    for (auto& entry : syntheticDevices(kind)) devices.push_back(std::move(entry));
    return AVE_OK;
}

int DeviceList::reportedCount(DeviceKind kind) {
    std::vector<DeviceEntry> devices;
    int result = enumerate(kind, devices);
    const int count = static_cast<int>(devices.size());
    releaseEntries(devices);
    if (result < 0) return result;
    const int injectedCount = EngineSettings::instance().faultsFor(kind).reportedCount;
    return injectedCount >= 0 ? injectedCount : count;
}

bool DeviceList::at(DeviceKind kind, int index, DeviceEntry& entry) {
    std::vector<DeviceEntry> devices;
    if (enumerate(kind, devices) < 0 || index < 0 || index >= static_cast<int>(devices.size())) {
        releaseEntries(devices);
        return false;
    }
    entry = devices[index];
    devices[index].device = nullptr;  // the reference moves to the caller's entry
    releaseEntries(devices);
    return true;
}

GstElement* DeviceList::makeCameraSource(const DeviceEntry& entry) {
    if (entry.device) return gst_device_create_element(entry.device, nullptr);
    GstElement* source = gst_element_factory_make("videotestsrc", nullptr);
    if (!source) return nullptr;
    const long colour = EngineSettings::instance().syntheticCameraColour.load();
    if (colour >= 0) {
        // A white ball moving over the colour the settings chose for this member.
        gst_util_set_object_arg(G_OBJECT(source), "pattern", "ball");
        g_object_set(source, "is-live", TRUE, "background-color", guint(0xff000000u | guint(colour)),
                     "foreground-color", guint(0xffffffffu), nullptr);
        return source;
    }
    if (colour == -2) traceWarning("ZV_RTC_SYNTHETIC_CAMERA_COLOUR is no RRGGBB colour: the bars are shown");
    // A moving SMPTE bar pattern: each synthetic camera scrolls at its own speed.
    gst_util_set_object_arg(G_OBJECT(source), "pattern", "smpte");
    g_object_set(source, "is-live", TRUE, "horizontal-speed", 2 * entry.syntheticNumber, nullptr);
    return source;
}

GstElement* DeviceList::makeMicrophoneSource(const DeviceEntry& entry) {
    if (entry.device) return gst_device_create_element(entry.device, nullptr);
    GstElement* source = gst_element_factory_make("audiotestsrc", nullptr);
    if (!source) return nullptr;
    // A tone of its own per synthetic microphone, at a level a meter shows clearly. Its volume swings
    // between 0.25 and 0.45 every two seconds, as a voice's does: a steady level is what a stuck capture
    // reports, and the media SDK would reset the microphone every few seconds.
    g_object_set(source, "is-live", TRUE, "freq", 440.0 * entry.syntheticNumber, nullptr);
    GstControlSource* swing = gst_lfo_control_source_new();
    g_object_set(swing, "frequency", 0.5, "amplitude", 0.1, "offset", 0.35, nullptr);
    gst_object_add_control_binding(GST_OBJECT(source), gst_direct_control_binding_new(GST_OBJECT(source), "volume", swing));
    gst_object_unref(swing);
    return source;
}

GstElement* DeviceList::makeSpeakerSink(const DeviceEntry& entry) {
    if (entry.device) return gst_device_create_element(entry.device, nullptr);
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    if (sink) g_object_set(sink, "sync", TRUE, nullptr);
    return sink;
}

}  // namespace ave
