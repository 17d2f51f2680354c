#pragma once

#include <QTimer>
#include <QUrl>
#include <QVariantMap>
#include <QWidget>
#include <functional>

#include "room/ppt/zvdocobject.h"

class WebPageView;

// A web view of a document's or the whiteboard's page with its "zuva" bridge on the page's web
// channel: it announces the page number the page reports and turns the classroom's tool choice into
// bridge calls. The page loads only from the allowed hosts (WebPageHosts; the rest is refused with a
// log line), gets no file access and opens no windows. The view itself comes from the web-pages plugin
// (WebPages), loaded with the first page of the process; the view is made with the widget's first load,
// in a native window of its own, so any window can hold it, also one made before the plugin. Without
// the plugin the page stays empty and its loads fail.
class H5Widget : public QWidget {
    Q_OBJECT
public:
    struct Timings {
        static constexpr int kLoadDelayMs = 10;
        static constexpr int kLoadLimitMs = 30000;
        int loadDelayMs = kLoadDelayMs;  // from the first show to the page's load
        // A page not ready this long after its load was asked for is given up (a loaded machine's
        // first page takes a few seconds; a page that never reports would otherwise load for ever).
        int loadLimitMs = kLoadLimitMs;
        ZvDocObject::Timings bridge;
    };
    static_assert(Timings::kLoadDelayMs == 10, "a page is loaded 10 ms after its first show");

    explicit H5Widget(const QString& docId, QWidget* parent = nullptr);
    H5Widget(const QString& docId, QWidget* parent, const Timings& timings,
             const ZvDocObject::Outlets& outlets = ZvDocObject::Outlets());
    ~H5Widget() override;

    QString docId() const;
    void setDocId(const QString& id);
    void setIsPpt(bool ppt);
    void setIsWhite(bool white);
    void setJumpEnable(bool enable);
    void setPenEnable(bool enable);
    void jumpPage(int page);
    // Loads `address` (read leniently); an address off the allowed hosts is refused by the page's
    // request filter.
    void setUrl(const QString& address);
    // Loads the page's address again (after a failed load); nothing before the first load.
    void reload();
    // The page's address; empty before the first load.
    QUrl url() const;
    // Runs `script` on the page; `result`, when given, gets its value later.
    void runJavaScript(const QString& script, const std::function<void(const QVariant&)>& result = {});
    // A tool choice of the classroom's palettes ({"type", "width", "color", "font"}).
    void processDrawData(const QVariantMap& tool);

    ZvDocObject* bridge() const { return m_bridge; }
    // The web engine's own widget; null before the first load and without the web-pages plugin.
    QWidget* webView() const;

signals:
    void pageChanged(int page);
    void loadStarted();
    void loadFinished(bool ok);
    // The page did not become ready: its load failed, its script reported an error, or it stayed
    // silent past the load limit. Once per load; logged with `reason`.
    void loadFailed(QString reason);

protected:
    const Timings m_timings;

private:
    // Makes the web view at the first load; false without the plugin.
    bool makeView();
    void failLoad(const QString& reason);

    ZvDocObject* m_bridge;
    WebPageView* m_view = nullptr;
    int m_lastPage = 0;
    QUrl m_url;
    // The last load's outcome: the bridge's readiness never goes back, a new load's does.
    enum class LoadState { None, Loading, Ready, Failed };
    QTimer* m_loadLimit;
    LoadState m_loadState = LoadState::None;
};
