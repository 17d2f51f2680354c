#include "roomlist/ovvideoitem.h"

#include <QDebug>
#include <QLabel>
#include <QVBoxLayout>

#include "common/notbuiltnotice.h"

OvVideoItem::OvVideoItem(QWidget* parent) : QWidget(parent) {
    setObjectName("OvVideoItem");
    addNotBuiltNotice(this, tr("The cloud-video row"))->setContentsMargins(0, 0, 0, 0);
}

void OvVideoItem::setData(const QVariantMap& record) {
    m_record = record;
    setToolTip(record.value("video_name").toString());
}

void OvVideoItem::BatchDown() { qDebug() << "cloud-video download is not built yet:" << m_record.value("v_id"); }
