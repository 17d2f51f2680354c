#include "common/desktopbrowser.h"

#include <QApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QPointer>
#include <QWidget>

#include "common/browseropener.h"
#include "common/messagetip.h"

namespace {

QWidget* frontWindow() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return nullptr;
    if (QWidget* active = QApplication::activeWindow()) return active;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->isWindow()) return widget;
    }
    return nullptr;
}

void tellNoBrowser() {
    // The address is not logged: a sign-on link carries its token (Qt's own warning is masked).
    qWarning() << "no web browser took the address";
    static QPointer<MessageTip> tip;
    QWidget* window = frontWindow();
    if (window == nullptr) return;
    if (tip.isNull() || tip->parentWidget() != window) {
        delete tip.data();
        tip = new MessageTip(window);
        tip->setObjectName("noBrowserTip");
    }
    tip->showTextCenterIn(window, DesktopBrowser::noBrowserText(), DesktopBrowser::kNoticeMs);
}

}  // namespace

QString DesktopBrowser::noBrowserText() { return QString::fromUtf8("无法打开浏览器，请安装浏览器后重试"); }

void DesktopBrowser::install(SystemOpener opener) {
    if (!opener) opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    BrowserOpener::setHandler([opener](const QUrl& url) {
        if (opener(url)) return true;
        tellNoBrowser();
        return false;
    });
}
