#include "room/flowerplayer.h"

#include <QDebug>
#include <QLabel>
#include <QPixmap>
#include <QTimer>

#include "common/widgetresources.h"

FlowerPlayer::FlowerPlayer(QWidget* parent) : FlowerPlayer(Timings{}, parent) {}

FlowerPlayer::FlowerPlayer(const Timings& timings, QWidget* parent)
    : m_timings(timings), m_label(new QLabel(parent)), m_timer(new QTimer(this)) {
    // The frames are compiled-in pictures.
    zvInitWidgetResources();
    m_label->setFixedSize(120, 120);
    m_label->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    m_label->setAttribute(Qt::WA_TranslucentBackground);
    m_label->hide();
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &FlowerPlayer::playImages);
}

FlowerPlayer::~FlowerPlayer() {
    // A label without a parent widget is a window of its own: it goes with the player.
    if (!m_label->parentWidget()) delete m_label;
}

void FlowerPlayer::play(const QPoint& centre) {
    m_centre = centre;
    m_frame = 1;
    playImages();
}

void FlowerPlayer::playImages() {
    if (m_frame > kFrameCount) {
        m_label->hide();
        emit playFinished();
        return;
    }
    qDebug() << "flower frame" << m_frame;
    // A missing picture leaves the label empty for this step.
    m_label->setPixmap(QPixmap(QString(":/image/flower%1.png").arg(m_frame)));
    ++m_frame;
    m_label->move(m_centre.x() - (m_label->width() - 1) / 2, m_centre.y() - (m_label->height() - 1) / 2);
    m_label->show();
    m_timer->start(m_frame == kFrameCount ? m_timings.lastButOneMs : m_timings.frameMs);
}
