/*
 * Watches udev for video4linux devices on a thread of its own and writes a line to standard output
 * when one is added or removed. start() opens the udev monitor and an eventfd, then starts the
 * reader; stop() signals the eventfd, joins the reader and frees both. The mutex serialises these
 * calls, and readLoop() never takes it, so stop() can join while holding it.
 */
#include "private/network/zvcameramonitor.h"

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "Sdk/utils/stdoutline.h"
#include "private/zvmedialog.h"

namespace zuva {

namespace {
constexpr const char* kSubsystem = "video4linux";
}

std::string ZvCameraMonitor::noticeText(const std::string& action, const std::string& uniqueId) {
    // The id follows without a separator: "add" with "/dev/video0" gives "camera
    // connect/dev/video0".
    if (action == "add") return "camera connect" + uniqueId;
    if (action == "remove") return "camera disconnect" + uniqueId;
    return std::string();
}

ZvCameraMonitor::~ZvCameraMonitor() { stop(); }

bool ZvCameraMonitor::running() const {
    std::lock_guard<std::mutex> lock(mutex);
    return reader.joinable();
}

// No reader may be running here. Resetting the handles lets start() try again, also after a
// partial failure.
void ZvCameraMonitor::release() {
    if (monitor) udev_monitor_unref(monitor);
    if (context) udev_unref(context);
    if (wakeFd >= 0) ::close(wakeFd);
    monitor = nullptr;
    context = nullptr;
    wakeFd = -1;
}

bool ZvCameraMonitor::start() {
    std::lock_guard<std::mutex> lock(mutex);
    if (reader.joinable()) return true;
    context = udev_new();
    monitor = context ? udev_monitor_new_from_netlink(context, "udev") : nullptr;
    wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    const bool ready = monitor && wakeFd >= 0 &&
                       udev_monitor_filter_add_match_subsystem_devtype(monitor, kSubsystem, nullptr) >= 0 &&
                       udev_monitor_enable_receiving(monitor) >= 0;
    if (!ready) {
        ZV_MEDIA_LOG("camera notices unavailable: udev cannot be watched");
        release();
        return false;
    }
    try {
        reader = std::thread([this] { readLoop(); });
    } catch (const std::system_error& error) {
        ZV_MEDIA_LOG(std::string("camera notices unavailable: ") + error.what());
        release();
        return false;
    }
    return true;
}

void ZvCameraMonitor::stop() {
    std::lock_guard<std::mutex> lock(mutex);
    if (!reader.joinable()) return;
    const uint64_t one = 1;
    if (::write(wakeFd, &one, sizeof one) < 0) ZV_MEDIA_LOG("camera notices: wake-up not written");
    // The reader uses monitor and wakeFd until it ends, so they are released only after the join.
    reader.join();
    release();
}

void ZvCameraMonitor::readLoop() {
    const int fd = udev_monitor_get_fd(monitor);
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Any event on wakeFd ends the loop, even if a device notice is waiting.
        if (fds[1].revents) return;
        udev_device* device = udev_monitor_receive_device(monitor);
        if (!device) continue;
        const char* action = udev_device_get_action(device);
        const char* node = udev_device_get_devnode(device);
        // A null action or node becomes an empty string, since std::string must not be built from
        // null.
        const std::string line = noticeText(action ? action : "", node ? node : "");
        if (!line.empty()) writeStdoutLine(line);
        udev_device_unref(device);
    }
}

}  // namespace zuva
