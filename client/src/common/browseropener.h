#pragma once

#include <QUrl>
#include <functional>

// Hands web addresses to the system's browser. The base library cannot reach the desktop itself, so
// the GUI layer registers the opener at start-up (DesktopBrowser::install); until then nothing is
// opened and a warning says so.
class BrowserOpener {
public:
    using Handler = std::function<bool(const QUrl& url)>;

    // True when the registered opener took the address.
    static bool open(const QUrl& url);
    static void setHandler(Handler handler);
    static bool hasHandler();

private:
    BrowserOpener() = delete;
};
