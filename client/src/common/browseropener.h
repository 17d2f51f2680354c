#pragma once

#include <QUrl>
#include <functional>

// Hands web addresses to the system's browser. The base library cannot reach the desktop itself, so
// the GUI layer registers the opener and the message of a link that could not be made at start-up
// (DesktopBrowser::install); until then nothing is opened or shown and a warning says so.
class BrowserOpener {
public:
    using Handler = std::function<bool(const QUrl& url)>;
    using LinkNotMadeHandler = std::function<void(const QUrl& address)>;

    // True when the registered opener took the address.
    static bool open(const QUrl& url);
    static void setHandler(Handler handler);
    static bool hasHandler();
    // The sign-on link of `address` could not be made: the registered handler tells the user (with
    // the bare address to copy), as a hand-off the desktop did not take is told.
    static void linkNotMade(const QUrl& address);
    static void setLinkNotMadeHandler(LinkNotMadeHandler handler);

private:
    BrowserOpener() = delete;
};
