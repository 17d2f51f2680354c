/*
 * Adds the primary screen's size to the system's host facts and gives that provider to the
 * ApiWrapper singleton.
 */
#include "wapper/desktophostinfo.h"

#include <QGuiApplication>
#include <QScreen>
#include <memory>

#include "wapper/apiwrapper.h"

QSize DesktopHostInfo::primaryScreenSize() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->size() : QSize();
}

void DesktopHostInfo::install() { ApiWrapper::instance()->setHostInfoProvider(std::make_shared<DesktopHostInfo>()); }
