/*
 * Passes addresses to two callbacks kept in function-local statics, one that opens a page and one
 * that reports a link that was not made. They are registered independently, and each is checked
 * before its call, because calling an empty std::function throws.
 */
#include "common/browseropener.h"

#include <QDebug>

namespace {
BrowserOpener::Handler& registeredHandler() {
    static BrowserOpener::Handler handler;
    return handler;
}
BrowserOpener::LinkNotMadeHandler& registeredLinkNotMadeHandler() {
    static BrowserOpener::LinkNotMadeHandler handler;
    return handler;
}
}  // namespace

bool BrowserOpener::open(const QUrl& url) {
    if (!registeredHandler()) {
        qWarning() << "no browser opener is registered; the address is not opened";
        return false;
    }
    return registeredHandler()(url);
}

// Setting an empty handler unregisters the old one: open() then warns and returns false again.
void BrowserOpener::setHandler(Handler handler) { registeredHandler() = std::move(handler); }

bool BrowserOpener::hasHandler() { return bool(registeredHandler()); }

void BrowserOpener::linkNotMade(const QUrl& address) {
    if (!registeredLinkNotMadeHandler()) {
        qWarning() << "no browser opener is registered; nobody is told that the link was not made";
        return;
    }
    registeredLinkNotMadeHandler()(address);
}

void BrowserOpener::setLinkNotMadeHandler(LinkNotMadeHandler handler) {
    registeredLinkNotMadeHandler() = std::move(handler);
}
