/*
 * Loads a document's web page the first time the widget is shown with a usable address.
 * showEvent() picks the address, from the server configuration for the sample and from
 * DocumentViewModel otherwise, checks its host and hands it to setUrl() after a delay. Until an
 * address passes, each show tries again.
 */
#include "room/ppt/h5documentwidget.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

#include "common/serverconfig.h"
#include "common/webpagehosts.h"
#include "room/ppt/documentviewmodel.h"

H5DocumentWidget::H5DocumentWidget(const QString& docId, QWidget* parent, const Timings& timings,
                                   const ZvDocObject::Outlets& outlets)
    : H5Widget(docId, parent, timings, outlets), m_docId(docId) {
    setIsWhite(false);
    setIsPpt(true);
}

H5DocumentWidget::~H5DocumentWidget() {
    // The sample is no document of the class.
    if (m_docId != H5DocumentWidget::kSampleId) DocumentViewModel::instance()->remove(m_docId);
    qDebug() << "~~~~~~~~~~~~~~~~~~~";
}

void H5DocumentWidget::showEvent(QShowEvent* event) {
    H5Widget::showEvent(event);
    if (m_urlSet) return;
    QString address;
    if (m_docId == H5DocumentWidget::kSampleId) {
        QString host = ServerConfig().sampleDocUrl();
        while (host.endsWith('/')) host.chop(1);
        address = host + kSamplePath;
    } else {
        address = DocumentViewModel::instance()->h5Url(m_docId);
    }
    qDebug() << "yyyyyyyyyyy" << address;
    // The document id is no address: with none known yet, the next show tries again.
    if (address.isEmpty()) return;
    // Done before the host check, so the address checked is the one that gets loaded.
    address = WebPageHosts::preferHttps(address);
    if (!WebPageHosts::isAllowed(QUrl(address))) {
        qWarning() << "document page refused: not on an allowed host:"
                   << QUrl(address).toDisplayString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
        return;
    }
    // Set before the delay starts, so a hide and show in between does not schedule a second load.
    m_urlSet = true;
    m_h5Url = address;
    QPointer<H5DocumentWidget> self(this);
    QTimer::singleShot(m_timings.loadDelayMs, this, [self] {
        if (!self) return;
        qDebug() << "loading" << self->m_h5Url;
        self->setUrl(self->m_h5Url);
    });
}
