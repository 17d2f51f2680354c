#include "common/browseropener.h"

#include <QDebug>

namespace {
BrowserOpener::Handler& registeredHandler() {
    static BrowserOpener::Handler handler;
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

void BrowserOpener::setHandler(Handler handler) { registeredHandler() = std::move(handler); }

bool BrowserOpener::hasHandler() { return bool(registeredHandler()); }
