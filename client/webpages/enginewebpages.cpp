// The web-pages plugin: the client's web page views on Qt WebEngine, loaded when the first page is made.
#include <QDebug>
#include <QFile>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include "common/webpageview.h"

namespace {

// Lets a page load only what the setup allows; the rest is refused with a log line.
class WebRequestFilter : public QWebEngineUrlRequestInterceptor {
public:
    // The parent, here the page, owns the filter.
    WebRequestFilter(std::function<bool(const QUrl&)> allowed, QObject* parent)
        : QWebEngineUrlRequestInterceptor(parent), m_allowed(std::move(allowed)) {}

    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const QUrl url = info.requestUrl();
        // Without a predicate every request is refused, so a setup that leaves it empty gets a
        // page that loads nothing.
        if (m_allowed && m_allowed(url)) return;
        // The query, fragment and user info are cut from the logged address, since they can carry
        // session data or credentials.
        qWarning() << "web page: refused to load"
                   << url.toDisplayString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
        info.block(true);
    }

private:
    const std::function<bool(const QUrl&)> m_allowed;
};

// The web channel's script, put into every page before its own scripts run.
QWebEngineScript channelScript() {
    QFile file(":/qtwebchannel/qwebchannel.js");
    QWebEngineScript script;
    // If the resource does not open, the script stays empty and the page finds no QWebChannel
    // class to reach its bridge with.
    if (file.open(QIODevice::ReadOnly)) script.setSourceCode(QString::fromUtf8(file.readAll()));
    script.setName("qwebchannel");
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    // The main world is the one the page's own scripts run in; in an isolated world they could not
    // see the class. Subframes do not get it.
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    return script;
}

}  // namespace

// A page with no file access that opens no windows, its bridge on its web channel.
class EngineWebPageView : public QWebEngineView, public WebPageView {
public:
    EngineWebPageView(const WebPageSetup& setup, QWidget* parent) : QWebEngineView(parent) {
        QWebEnginePage* webPage = page();
        webPage->setUrlRequestInterceptor(new WebRequestFilter(setup.allowed, webPage));
        // These are the page's own settings, so other views keep theirs.
        QWebEngineSettings* settings = webPage->settings();
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        if (setup.bridge) {
            auto* channel = new QWebChannel(this);
            // The channel does not take ownership of the bridge. It is registered before the
            // channel is set, so the page finds it on its first connection. A setup without a
            // bridge gets neither channel nor script.
            channel->registerObject(setup.bridgeName, setup.bridge);
            webPage->setWebChannel(channel);
            webPage->scripts().insert(channelScript());
        }
        setContextMenuPolicy(Qt::NoContextMenu);
        // An empty std::function would throw when called, so only handlers that are set get
        // connected.
        if (setup.loadStarted) connect(this, &QWebEngineView::loadStarted, this, setup.loadStarted);
        if (setup.loadFinished) connect(this, &QWebEngineView::loadFinished, this, setup.loadFinished);
    }

    QWidget* widget() override { return this; }
    void loadPage(const QUrl& url) override { load(url); }
    QUrl pageUrl() const override { return url(); }
    // The script runs asynchronously: the call returns at once and the value reaches the callback
    // later.
    void runScript(const QString& script, const std::function<void(const QVariant&)>& result) override {
        if (result)
            page()->runJavaScript(script, result);
        else
            page()->runJavaScript(script);
    }
};

// Q_INTERFACES lets qobject_cast find WebPageFactory on the loaded plugin object. As the class is
// declared in a source file, its moc output has to be included at the end.
class EngineWebPages : public QObject, public WebPageFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ZV_WEB_PAGE_FACTORY_IID)
    Q_INTERFACES(WebPageFactory)
public:
    WebPageView* createView(const WebPageSetup& setup, QWidget* parent) override {
        // The parent widget owns the view; with a null parent that falls to the caller.
        return new EngineWebPageView(setup, parent);
    }
};

#include "enginewebpages.moc"
