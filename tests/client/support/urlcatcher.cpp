/*
 * Routes two URL schemes to the openUrl slot, looked up by that name, until the destructor
 * unregisters them.
 */
#include "urlcatcher.h"

#include <QDesktopServices>

UrlCatcher::UrlCatcher() {
    QDesktopServices::setUrlHandler("http", this, "openUrl");
    QDesktopServices::setUrlHandler("https", this, "openUrl");
}

UrlCatcher::~UrlCatcher() {
    QDesktopServices::unsetUrlHandler("http");
    QDesktopServices::unsetUrlHandler("https");
}
