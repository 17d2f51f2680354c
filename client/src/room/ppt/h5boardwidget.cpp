#include "room/ppt/h5boardwidget.h"

#include <QPointer>
#include <QTimer>

#include "common/serverconfig.h"
#include "wapper/apiwrapper.h"

H5BoardWidget::H5BoardWidget(QWidget* parent, const Timings& timings, const ZvDocObject::Outlets& outlets)
    : H5Widget("whiteBoard", parent, timings, outlets) {
    setIsWhite(true);
    setPenEnable(true);
    setJumpEnable(false);
    setPageId(docId(), this);
    setDrawEnable(true);
    // Found by its name, as the classroom's other views are, by a screen reader.
    setAccessibleName(tr("白板"));
}

QString H5BoardWidget::boardAddress(const QString& roomId) {
    QString base = ServerConfig().whiteboardUrl();
    if (!base.endsWith('/')) base += '/';
    // The room id is a query value: it cannot add parameters of its own.
    const QString room = QString::fromUtf8(QUrl::toPercentEncoding(roomId));
    return base + "hb/Whiteboard.html?ptv=5&single_page=1&opacity=0&image=" + base + "hb/background-03.13.jpg" +
           QString("&room_id=%1&document_id=whiteBoard").arg(room);
}

void H5BoardWidget::processDraw(const QVariantMap& tool) { processDrawData(tool); }

void H5BoardWidget::showEvent(QShowEvent* event) {
    H5Widget::showEvent(event);
    if (m_addressSet) return;
    m_addressSet = true;
    QPointer<H5BoardWidget> self(this);
    QTimer::singleShot(m_timings.loadDelayMs, this, [self] {
        if (self) self->setUrl(boardAddress(ApiWrapper::instance()->roomId()));
    });
}
