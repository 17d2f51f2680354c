#pragma once

// Takes the addresses the client hands to the desktop's URL opener (QDesktopServices) while it
// lives, instead of a browser: it registers itself for "http" and "https".

#include <QList>
#include <QObject>
#include <QUrl>

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher();
    ~UrlCatcher() override;

    QList<QUrl> urls;

public slots:
    void openUrl(const QUrl& url) { urls.append(url); }
};
