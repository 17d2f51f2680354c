#pragma once

// Cameras coming and going (the kernel's video4linux devices through libudev), written to
// standard output as "camera connect" or "camera disconnect" and the camera's unique id in the
// engine's form (its device node, e.g. "/dev/video0"). Nothing else is done with them.

#include <mutex>
#include <string>
#include <thread>

struct udev;
struct udev_monitor;

namespace zuva {

class ZvCameraMonitor {
public:
    // The line for a udev action ("add", "remove") on a camera node; "" for other actions.
    static std::string noticeText(const std::string& action, const std::string& uniqueId);

    ZvCameraMonitor() = default;
    ~ZvCameraMonitor();
    ZvCameraMonitor(const ZvCameraMonitor&) = delete;
    ZvCameraMonitor& operator=(const ZvCameraMonitor&) = delete;

    // False (with a media log line) when udev cannot be watched here.
    bool start();
    void stop();
    bool running() const;

private:
    void readLoop();
    void release();

    mutable std::mutex mutex;  // start and stop
    udev* context = nullptr;
    udev_monitor* monitor = nullptr;
    int wakeFd = -1;
    std::thread reader;
};

}  // namespace zuva
