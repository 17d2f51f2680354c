#include "common/desktopbrowser.h"

#include <QApplication>

#include "common/browseropener.h"
#include "common/desktopopener.h"

QString DesktopBrowser::noBrowserText() { return DesktopOpener::failureText(DesktopOpener::Kind::Link); }

QString DesktopBrowser::noSignOnLinkText() {
    return QString::fromUtf8("无法生成登录链接，请复制下面的地址，在浏览器中打开后登录：");
}

void DesktopBrowser::install(SystemOpener opener) {
    // Why the link was not made is in the log already; the user gets the page's bare address.
    BrowserOpener::setLinkNotMadeHandler([](const QUrl& address) {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
        HandOffMessage::showFor(noSignOnLinkText(), address.toString(QUrl::FullyEncoded));
    });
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
