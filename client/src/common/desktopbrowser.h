#pragma once

#include <QString>
#include <QUrl>
#include <functional>

// Registers the desktop's opener (DesktopOpener) as the client's BrowserOpener. When no browser
// takes an address, or its sign-on link cannot be made, the user gets the hand-off message with the
// address to copy instead of nothing happening.
class DesktopBrowser {
public:
    using SystemOpener = std::function<bool(const QUrl& url)>;

    // `opener` stands in for the desktop's opener (tests hand in one that fails).
    static void install(SystemOpener opener = SystemOpener());

    static QString noBrowserText();
    // The message of a sign-on link that could not be made (a missing or unusable sign-on key).
    static QString noSignOnLinkText();

private:
    DesktopBrowser() = delete;
};
