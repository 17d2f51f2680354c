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
    connect(m_bridge, &ZvDocObject::pptLoaded, this, [this] { setAccessibleDescription(QString()); });
    connect(this, &H5Widget::loadFinished, this, [this](bool ok) {
        if (!ok) setAccessibleDescription(tr("加载失败"));
    });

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
    if (makeView()) {
        m_view->loadPage(m_url);
    } else {
        QTimer::singleShot(0, this, [this] { emit loadFinished(false); });
    }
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
