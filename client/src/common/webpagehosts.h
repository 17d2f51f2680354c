#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// Where the document and whiteboard web pages may load from: the configured content hosts, the
// whiteboard page's host and the sample document's host, plus a page's own blob: and data: content
// and the web channel's script.
// Read from the settings at each call.
class WebPageHosts {
public:
    // The hosts (host or host:port) pages may load from over http or https.
    static QStringList allowedHosts();
    static bool isAllowed(const QUrl& url);
    // Whether `url` is http or https on one of `hosts` ("host" for the scheme's own port, or "host:port"),
    // without user information.
    static bool isOnHosts(const QUrl& url, const QStringList& hosts);
    // 127.0.0.0/8, ::1 and "localhost": the local services.
    static bool isLoopback(const QUrl& url);
    // "http:" becomes "https:", except on a loopback host; other addresses are returned as they are.
    static QString preferHttps(const QString& address);
};
