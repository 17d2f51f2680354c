#include "room/ppt/h5widget.h"

#include <QDebug>
#include <QTimer>
#include <QVBoxLayout>

#include "common/webpagehosts.h"
#include "common/webpages.h"
#include "common/webpageview.h"
#include "wapper/apiwrapper.h"

H5Widget::H5Widget(const QString& docId, QWidget* parent) : H5Widget(docId, parent, Timings()) {}

H5Widget::H5Widget(const QString& docId, QWidget* parent, const Timings& timings, const ZvDocObject::Outlets& outlets)
    : QWidget(parent), m_timings(timings) {
    ZvDocObject::Outlets bridgeOutlets = outlets;
    if (!bridgeOutlets.runScript) bridgeOutlets.runScript = [this](const QString& script) { runJavaScript(script); };
    m_bridge = new ZvDocObject(this, timings.bridge, bridgeOutlets);
    m_bridge->setIsPpt(false);
    m_bridge->setIsWhite(false);
    m_bridge->setDocId(docId);
    m_bridge->setIsTeacher(ApiWrapper::instance()->isLoginAsTeacher());
    m_bridge->setIsCanJump(true);
    m_bridge->setIsCanPen(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The view, and with the first one the web engine, waits for the first load (a page never loaded,
    // as the whiteboard of a class that shows only cameras, costs nothing of the web engine). The window
    // must be ready for the page's GL picture by then (WebPages).
    setContextMenuPolicy(Qt::NoContextMenu);

    // Whether the page can be used yet, for a screen reader: it says so once the page has drawn
    // itself and its bridge is up, and again with each new load.
    setAccessibleDescription(tr("正在加载"));
    m_loadLimit = new QTimer(this);
    m_loadLimit->setSingleShot(true);
    connect(m_loadLimit, &QTimer::timeout, this,
            [this] { failLoad(QString("not ready within %1 ms").arg(m_timings.loadLimitMs)); });
    connect(m_bridge, &ZvDocObject::pptLoaded, this, [this] {
        m_loadState = LoadState::Ready;
        m_loadLimit->stop();
        setAccessibleDescription(QString());
    });
    connect(this, &H5Widget::loadFinished, this, [this](bool ok) {
        if (!ok) failLoad("the page did not load");
    });
    connect(m_bridge, &ZvDocObject::pageFailed, this, [this](const QString& reason) { failLoad(reason); });

    connect(m_bridge, &ZvDocObject::pageChanged, this, [this](int page, int, int) {
        if (page == m_lastPage) return;
        m_lastPage = page;
        emit pageChanged(page);
    });
}

H5Widget::~H5Widget() {
    // The view goes first: its page calls the bridge and this widget's signals until it is gone.
    if (m_view) delete m_view->widget();
    m_view = nullptr;
    qDebug() << "~~~~~~~~~~~~~~~~~~~";
}

QString H5Widget::docId() const { return m_bridge->docId(); }
void H5Widget::setDocId(const QString& id) { m_bridge->setDocId(id); }
void H5Widget::setIsPpt(bool ppt) { m_bridge->setIsPpt(ppt); }
void H5Widget::setIsWhite(bool white) { m_bridge->setIsWhite(white); }
void H5Widget::setJumpEnable(bool enable) { m_bridge->setIsCanJump(enable); }
void H5Widget::setPenEnable(bool enable) { m_bridge->setIsCanPen(enable); }
void H5Widget::jumpPage(int page) { m_bridge->jumpPpt(page, 0); }

bool H5Widget::makeView() {
    if (m_view) return true;
    WebPageFactory* pages = WebPages::factory();
    if (!pages) return false;
    WebPageSetup setup;
    setup.bridge = m_bridge;
    setup.bridgeName = "zuva";
    setup.allowed = [](const QUrl& url) { return WebPageHosts::isAllowed(url); };
    setup.loadStarted = [this] { emit loadStarted(); };
    setup.loadFinished = [this](bool ok) { emit loadFinished(ok); };
    m_view = pages->createView(setup, this);
    layout()->addWidget(m_view->widget());
    setFocusProxy(m_view->widget());
    return true;
}

void H5Widget::setUrl(const QString& address) {
    m_url = QUrl(address, QUrl::TolerantMode);
    setAccessibleDescription(tr("正在加载"));
    m_loadState = LoadState::Loading;
    m_loadLimit->start(m_timings.loadLimitMs);
    if (makeView()) {
        m_view->loadPage(m_url);
    } else {
        QTimer::singleShot(0, this, [this] { emit loadFinished(false); });
    }
}

void H5Widget::reload() {
    if (!m_url.isEmpty()) setUrl(m_url.toString());
}

void H5Widget::failLoad(const QString& reason) {
    // One report per load, none once its page is ready.
    if (m_loadState != LoadState::Loading) return;
    m_loadState = LoadState::Failed;
    m_loadLimit->stop();
    // The address without its query: it may carry a user's parameters.
    qWarning().noquote() << "page not loaded:" << m_url.toDisplayString(QUrl::RemoveQuery | QUrl::RemoveUserInfo) << ":"
                         << reason;
    setAccessibleDescription(tr("加载失败"));
    emit loadFailed(reason);
}

QUrl H5Widget::url() const { return m_view ? m_view->pageUrl() : QUrl(); }

void H5Widget::runJavaScript(const QString& script, const std::function<void(const QVariant&)>& result) {
    if (m_view) {
        m_view->runScript(script, result);
    } else if (result) {
        // No page loaded yet: nothing to run on, an empty answer as from a view that went.
        QTimer::singleShot(0, this, [result] { result(QVariant()); });
    }
}

QWidget* H5Widget::webView() const { return m_view ? m_view->widget() : nullptr; }

void H5Widget::processDrawData(const QVariantMap& tool) {
    qDebug() << "SCCCCCCCCCCCCCCCCCCCCCCCCC";
    const QString type = tool.value("type").toString();
    const int width = tool.value("width").toInt();
    const QColor color = tool.value("color").value<QColor>();
    if (type == "pen")
        m_bridge->setPenInfo(1, width, color);
    else if (type == "line")
        m_bridge->setShape(0, width, color);
    else if (type == "circ")
        m_bridge->setShape(2, width, color);
    else if (type == "text")
        m_bridge->setTextFont(tool.value("font").value<QFont>().pixelSize(), color);
    else if (type == "eraser")
        m_bridge->penDeleteMode();
    else if (type == "clear")
        m_bridge->clearPen();
    else if (type == "close")
        m_bridge->setNormalMode();
}
