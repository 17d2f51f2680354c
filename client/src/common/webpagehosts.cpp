/*
 * Decides which addresses a web page may load by comparing a URL's scheme, host and port with a
 * list. isAllowed() settles blob, data and qrc addresses itself and passes the rest to isOnHosts()
 * with the list from allowedHosts(). isLoopback() and preferHttps() stand apart from that path:
 * the first keeps the second from changing addresses of the local machine.
 */
#include "common/webpagehosts.h"

#include <QHostAddress>

#include "common/serverconfig.h"

namespace {

// "host:port" of a configured base address; empty when it names no host.
QString hostOf(const QString& address) {
    const QUrl url(address);
    if (!url.isValid() || url.host().isEmpty()) return QString();
    // The port is written out even when it is the default, so an https base gives an entry ending
    // in ":443", which does not admit http on port 80.
    const int port = url.port(url.scheme().compare("http", Qt::CaseInsensitive) == 0 ? 80 : 443);
    return url.host() + ':' + QString::number(port);
}

}  // namespace

bool WebPageHosts::isOnHosts(const QUrl& url, const QStringList& hosts) {
    if (!url.isValid() || !url.userInfo().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme != "http" && scheme != "https") return false;
    const QString host = url.host().toLower();
    if (host.isEmpty()) return false;
    const int defaultPort = scheme == "https" ? 443 : 80;
    const int port = url.port(defaultPort);
    for (const QString& item : hosts) {
        QString entryHost = item.trimmed().toLower();
        // An entry without a port takes the default of the URL's scheme, so one entry serves http
        // on 80 and https on 443. Hosts are compared whole: a subdomain needs its own entry.
        int entryPort = defaultPort;
        const int colon = entryHost.lastIndexOf(':');
        if (colon > 0) {
            bool number = false;
            const int value = entryHost.mid(colon + 1).toInt(&number);
            if (number) {
                entryPort = value;
                entryHost.truncate(colon);
            }
        }
        if (entryHost == host && entryPort == port) return true;
    }
    return false;
}

QStringList WebPageHosts::allowedHosts() {
    const ServerConfig config;
    QStringList hosts = config.contentHosts();
    for (const QString& base : {config.whiteboardUrl(), config.sampleDocUrl()}) {
        const QString host = hostOf(base);
        if (!host.isEmpty()) hosts << host;
    }
    return hosts;
}

bool WebPageHosts::isAllowed(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (scheme == "blob" || scheme == "data") return true;
    // The web channel's own script, which pages may name beside the copy put into them.
    if (scheme == "qrc") return url.path() == "/qtwebchannel/qwebchannel.js";
    return isOnHosts(url, allowedHosts());
}

bool WebPageHosts::isLoopback(const QUrl& url) {
    const QString host = url.host();
    if (host.compare("localhost", Qt::CaseInsensitive) == 0) return true;
    // QHostAddress only parses literal addresses; any other name gives a null address and counts
    // as not loopback.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QString WebPageHosts::preferHttps(const QString& address) {
    if (!address.startsWith("http:", Qt::CaseInsensitive) || isLoopback(QUrl(address))) return address;
    // Everything from the colon on is kept, so an explicit port stays as it was.
    return "https" + address.mid(4);
}
