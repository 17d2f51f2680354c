#include "room/notbuiltpages.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "common/notbuiltnotice.h"

H5BoardWidget::H5BoardWidget(QWidget* parent) : QWidget(parent) {
    addNotBuiltNotice(this, tr("The whiteboard"));
    setPageId("whiteBoard", this);
}

DocumentWidgetView::DocumentWidgetView(const QString& docId, QWidget* parent) : QWidget(parent) {
    addNotBuiltNotice(this, tr("The document page"));
    setPageId(docId, this);
}

PlayVideoWidget::PlayVideoWidget(QWidget* parent) : QWidget(parent) {
    addNotBuiltNotice(this, tr("The shared video page"));
    setPageId("VideoPlayWidget", this);
}

void PlayVideoWidget::play(const QString& url) {
    m_url = url;
    m_paused = false;
    m_stopped = false;
}

void PlayVideoWidget::pause(bool paused) { m_paused = paused; }

void PlayVideoWidget::stop() {
    m_stopped = true;
    emit stopped();
}

void PlayVideoWidget::seekreceive(int) {}

void PlayVideoWidget::getVideoInfo(const QVariantMap&) {}

VideoReceiveWidget::VideoReceiveWidget(QWidget* parent) : QWidget(parent) {
    addNotBuiltNotice(this, tr("The shared screen page"));
    setPageId("VideoWidgetPage", this);
}

FlowerPlayer::FlowerPlayer() : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Tool) {
    addNotBuiltNotice(this, tr("The flower animation"));
}

void FlowerPlayer::play(const QPoint& point) {
    m_lastPoint = point;
    adjustSize();
    move(point - rect().center());
}

RecorderBar::RecorderBar(QWidget* parent) : QWidget(parent) {
    addNotBuiltNotice(this, tr("The recording bar"));
    adjustSize();
    hide();
}

FaultDialog::FaultDialog(QWidget* parent) : QDialog(parent) {
    QVBoxLayout* layout = addNotBuiltNotice(this, tr("The problem report"));
    auto* close = new QPushButton(tr("Close"), this);
    close->setObjectName("CancelButton");
    layout->addWidget(close);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}
