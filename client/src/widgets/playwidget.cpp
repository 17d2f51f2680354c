/*
 * Ties a video view, a player and a hover bar into one widget. Frames go from the player straight
 * to the view, while playback state runs in a loop: the bar's signals drive the player, and the
 * player's signals set the bar's slider, time text and button. No playing state is kept here, so
 * the button shows what the player reports.
 */
#include "widgets/playwidget.h"

#include <QVBoxLayout>

#include "widgets/hoveredvideobar.h"
#include "widgets/videobar.h"
#include "widgets/videowidget.h"

PlayWidget::PlayWidget(QWidget* parent) : PlayWidget(Timings{}, parent) {}

PlayWidget::PlayWidget(const Timings& timings, QWidget* parent) : QWidget(parent) {
    m_output = new VideoWidget(this);
    m_player = new MediaPlayer(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_output);
    m_output->setPlayer(m_player);

    m_bar = (new HoveredVideoBar(this, timings.barDelayMs))->bar();

    // The bar's flag is ignored and the player's own state is flipped, so the button and a click
    // on the view take the same path.
    connect(m_bar, &VideoBar::pause, this, [this](bool) { togglePause(); });
    // A dragged position is shown like a played one: the time text follows the slider.
    connect(m_bar, &VideoBar::sliderChanged, m_player, &MediaPlayer::positionChanged);
    connect(m_player, &MediaPlayer::positionChanged, this,
            [this](qint64 ms) { m_bar->updateSlider(ms / 1000, int(m_player->durationF())); });
    connect(m_bar, &VideoBar::sliderMoved, this, &PlayWidget::seek);
    connect(m_player, &MediaPlayer::stateChanged, this,
            [this](MediaPlayer::State state) { m_bar->setPlaying(state == MediaPlayer::PlayingState); });
    connect(m_player, &MediaPlayer::mediaStatusChanged, this, &PlayWidget::PlayStatus);
}

void PlayWidget::setPlay(QString url) {
    if (url.isEmpty()) return;
    m_player->play(url);
}

void PlayWidget::seek(int ms) {
    m_player->setSeekType(MediaPlayer::AnyFrameSeek);
    m_player->seek(qint64(ms));
}

void PlayWidget::togglePause() { m_player->pause(!m_player->isPaused()); }

void PlayWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Leaves 20 pixels free at each side and 1 below: in a 640 x 360 widget a bar 40 pixels high
    // becomes 600 wide at (20, 319).
    m_bar->setFixedWidth(width() - 40);
    m_bar->move(20, height() - m_bar->height() - 1);
}

void PlayWidget::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    togglePause();
}
