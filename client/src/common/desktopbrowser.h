#pragma once

// Registers the desktop's URL opener (QDesktopServices) as the client's BrowserOpener.
class DesktopBrowser {
public:
    static void install();

private:
    DesktopBrowser() = delete;
};
