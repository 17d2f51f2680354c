#include "zvobs/monitorinfo.h"

#include <QDebug>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace {

// Qt keeps a screen's origin in the system's pixels and scales only its size by the screen's ratio;
// the capture sources place regions in the system's pixels.
MonitorInfo monitorOf(const QScreen* screen) {
    MonitorInfo info;
    if (!screen) return info;
    const QRect frame = screen->geometry();
    const qreal ratio = screen->devicePixelRatio();
    info.left = frame.x();
    info.top = frame.y();
    info.width = static_cast<uint32_t>(frame.width() * ratio);
    info.height = static_cast<uint32_t>(frame.height() * ratio);
    return info;
}

}  // namespace

void GetMonitors(std::vector<MonitorInfo>& list) {
    list.clear();
    // Qt lists the primary screen first.
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (const QScreen* screen : screens) {
        const MonitorInfo info = monitorOf(screen);
        qInfo() << "=========";
        qInfo("monitor %d: %d,%d %ux%u", static_cast<int>(list.size()), info.left, info.top, info.width, info.height);
        list.push_back(info);
    }
}

int screenIndexOf(const QWidget* widget) {
    if (!widget) return 0;
    return std::max(0, int(QGuiApplication::screens().indexOf(widget->screen())));
}
