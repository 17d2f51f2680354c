#pragma once

// Shared by the screenshot tests that run on a real X display (Xvfb): where the PNGs go, what the
// display shows of a window, and a colour check over a shot.

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QtTest>

// ZV_SCREENSHOT_DIR, or the working folder.
inline QString screenshotOutputDir() {
    const QString dir = qEnvironmentVariable("ZV_SCREENSHOT_DIR", QDir::currentPath());
    QDir().mkpath(dir);
    return dir;
}

// What the X server shows of the window.
inline QImage screenshot(QWidget* window) {
    QTest::qWait(150);  // let the window manager-less server finish painting
    const QPixmap shot = window->screen()->grabWindow(window->winId());
    return shot.isNull() ? window->grab().toImage() : shot.toImage();
}

inline bool hasColorNear(const QImage& image, const QColor& color, int tolerance) {
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - color.red()) <= tolerance && qAbs(c.green() - color.green()) <= tolerance &&
                qAbs(c.blue() - color.blue()) <= tolerance)
                return true;
        }
    return false;
}
