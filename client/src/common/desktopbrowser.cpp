#include "common/desktopbrowser.h"

#include "common/browseropener.h"
#include "common/desktopopener.h"

QString DesktopBrowser::noBrowserText() { return DesktopOpener::failureText(DesktopOpener::Kind::Link); }

void DesktopBrowser::install(SystemOpener opener) {
    if (!opener) {
        // Handed over: whether a browser takes it is told to the user by the opener itself.
        BrowserOpener::setHandler([](const QUrl& url) {
            DesktopOpener::openLink(url);
            return true;
        });
        return;
    }
    BrowserOpener::setHandler([opener](const QUrl& url) {
        if (opener(url)) return true;
        HandOffMessage::showFor(noBrowserText(), url.toString(QUrl::FullyEncoded));
        return false;
    });
}
