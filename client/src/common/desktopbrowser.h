#pragma once

#include <QString>
#include <QUrl>
#include <functional>

// Registers the desktop's URL opener (QDesktopServices) as the client's BrowserOpener. When no
// browser takes an address, the window in front shows a short notice instead of nothing happening.
class DesktopBrowser {
public:
    using SystemOpener = std::function<bool(const QUrl& url)>;

    // `opener` stands for QDesktopServices::openUrl (tests hand in one that fails).
    static void install(SystemOpener opener = SystemOpener());

    static QString noBrowserText();
    static constexpr int kNoticeMs = 4000;

private:
    DesktopBrowser() = delete;
};
