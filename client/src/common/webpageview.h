#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtPlugin>
#include <functional>

class QWidget;

// What a web page view is made with: the object the page's script reaches on the page's web channel,
// the addresses it may load (others are refused with a log line), and where its load events go.
struct WebPageSetup {
    QObject* bridge = nullptr;
    QString bridgeName;
    std::function<bool(const QUrl& url)> allowed;
    std::function<void()> loadStarted;
    std::function<void(bool ok)> loadFinished;
};

// A web page view of the web-pages plugin: the calls the client's pages make on Qt WebEngine. It
// belongs to its widget (deleting the widget deletes the view). GUI thread only.
class WebPageView {
public:
    virtual ~WebPageView() = default;
    virtual QWidget* widget() = 0;
    virtual void loadPage(const QUrl& url) = 0;
    virtual QUrl pageUrl() const = 0;
    // Runs `script` on the page; `result`, when given, gets its value later (an empty one when the view
    // goes first).
    virtual void runScript(const QString& script, const std::function<void(const QVariant&)>& result) = 0;
};

// The web-pages plugin's interface: the only part of the client that links Qt WebEngine, loaded at
// the first web page (WebPages::factory()), so that the login window and the home pages start without it.
class WebPageFactory {
public:
    virtual ~WebPageFactory() = default;
    // A view with the page's settings, request filter, web channel and bridge set up, a child of `parent`.
    virtual WebPageView* createView(const WebPageSetup& setup, QWidget* parent) = 0;
};

#define ZV_WEB_PAGE_FACTORY_IID "org.orvane.client.WebPageFactory/1.0"
Q_DECLARE_INTERFACE(WebPageFactory, ZV_WEB_PAGE_FACTORY_IID)
