#include "room/ppt/h5widget.h"

#include <QDebug>
#include <QFile>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>

#include "common/webpagehosts.h"
#include "wapper/apiwrapper.h"

namespace {

// Lets a page load only from the allowed hosts; the rest is refused with a log line.
class WebRequestFilter : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const QUrl url = info.requestUrl();
        if (WebPageHosts::isAllowed(url)) return;
        qWarning() << "web page: refused to load"
                   << url.toDisplayString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
        info.block(true);
    }
};

// The web channel's script, put into every page before its own scripts run.
QWebEngineScript channelScript() {
    QFile file(":/qtwebchannel/qwebchannel.js");
    QWebEngineScript script;
    if (file.open(QIODevice::ReadOnly)) script.setSourceCode(QString::fromUtf8(file.readAll()));
    script.setName("qwebchannel");
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    return script;
}

}  // namespace

H5Widget::H5Widget(const QString& docId, QWidget* parent) : H5Widget(docId, parent, Timings()) {}

H5Widget::H5Widget(const QString& docId, QWidget* parent, const Timings& timings, const ZvDocObject::Outlets& outlets)
    : QWebEngineView(parent), m_timings(timings) {
    QWebEnginePage* webPage = page();
    webPage->setUrlRequestInterceptor(new WebRequestFilter(webPage));
    QWebEngineSettings* settings = webPage->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);

    auto* channel = new QWebChannel(this);
    m_bridge = new ZvDocObject(this, timings.bridge, outlets);
    m_bridge->setIsPpt(false);
    m_bridge->setIsWhite(false);
    m_bridge->setDocId(docId);
    m_bridge->setWebObject(webPage);
    m_bridge->setIsTeacher(ApiWrapper::instance()->isLoginAsTeacher());
    m_bridge->setIsCanJump(true);
    m_bridge->setIsCanPen(true);
    channel->registerObject("zuva", m_bridge);
    webPage->setWebChannel(channel);
    webPage->scripts().insert(channelScript());

    setContextMenuPolicy(Qt::NoContextMenu);

    connect(m_bridge, &ZvDocObject::pageChanged, this, [this](int page, int, int) {
        if (page == m_lastPage) return;
        m_lastPage = page;
        emit pageChanged(page);
    });
}

H5Widget::~H5Widget() { qDebug() << "~~~~~~~~~~~~~~~~~~~"; }

QString H5Widget::docId() const { return m_bridge->docId(); }
void H5Widget::setDocId(const QString& id) { m_bridge->setDocId(id); }
void H5Widget::setIsPpt(bool ppt) { m_bridge->setIsPpt(ppt); }
void H5Widget::setIsWhite(bool white) { m_bridge->setIsWhite(white); }
void H5Widget::setJumpEnable(bool enable) { m_bridge->setIsCanJump(enable); }
void H5Widget::setPenEnable(bool enable) { m_bridge->setIsCanPen(enable); }
void H5Widget::jumpPage(int page) { m_bridge->jumpPpt(page, 0); }

void H5Widget::setUrl(const QString& address) {
    m_url = QUrl(address, QUrl::TolerantMode);
    load(m_url);
}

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
