#include "roomlist/videoplaywidget.h"

#include <QCloseEvent>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/notbuiltnotice.h"
#include "ovgui.h"

VideoPlayWidget::VideoPlayWidget(QWidget* parent) : QWidget(parent) {
    setWindowTitle(tr("Class replay"));
    QVBoxLayout* layout = addNotBuiltNotice(this, tr("The class replay window"));
    m_count = new QLabel(this);
    m_count->setObjectName("segmentCount");
    m_count->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_count);
    auto* closeButton = new QPushButton(tr("Close"), this);
    closeButton->setObjectName("closeButton");
    layout->addWidget(closeButton);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
}

void VideoPlayWidget::onOssVideoList(const QString& error, const QJsonArray& list) {
    m_urls.clear();
    if (error.isEmpty()) {
        for (const QJsonValue& entry : list) {
            const QString url = entry.toObject().value("playback_url").toString();
            if (!url.isEmpty()) m_urls << url;
        }
    }
    m_count->setText(tr("%n recorded segment(s)", nullptr, m_urls.size()));
}

void VideoPlayWidget::closeEvent(QCloseEvent* event) {
    event->accept();
    OvGui::instance()->showMain();
    // The controller deletes this window: let the close finish first.
    QMetaObject::invokeMethod(
        OvGui::instance(), [] { OvGui::instance()->clearVideoPlay(); }, Qt::QueuedConnection);
}
