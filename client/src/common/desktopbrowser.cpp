#include "common/desktopbrowser.h"

#include <QDesktopServices>

#include "common/browseropener.h"

void DesktopBrowser::install() {
    BrowserOpener::setHandler([](const QUrl& url) { return QDesktopServices::openUrl(url); });
}
