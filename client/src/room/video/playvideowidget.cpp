/*
 * Plays a shared video by address on one page, and shows frames received from the media bridge on
 * another. In the player page the role is settled at construction: only a teacher's page gets a
 * bar, and isTeacher() merely tests for it. The teacher's toggles and slider moves act on the
 * local player first and then send the position, while seekreceive() only acts locally. Guarded
 * pointers to player and view become null after stop(), which is what the later checks rely on.
 */
#include "room/video/playvideowidget.h"

#include <QDebug>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "wapper/apiwrapper.h"
#include "wapper/opsaddplay.h"
#include "wapper/zvmediawrapper.h"
#include "wapper/zvsignalwrapper.h"
#include "widgets/hoveredvideobar.h"
#include "widgets/videobar.h"

PlayVideoWidget::PlayVideoWidget(QWidget* parent) : PlayVideoWidget(Timings{}, parent) {}

PlayVideoWidget::PlayVideoWidget(const Timings& timings, QWidget* parent) : QWidget(parent) {
    setPageId("VideoPlayWidget", this);
    setAccessibleName(tr("云视频"));
    m_renderer = new VideoWidget(this);
    m_player = new MediaPlayer(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_renderer);
    m_renderer->setPlayer(m_player);
    m_player->setRepeat(-1);

    if (ApiWrapper::instance()->isLoginAsTeacher()) {
        m_bar = (new HoveredVideoBar(this, timings.barDelayMs))->bar();
        connect(m_bar, &VideoBar::pause, this, [this] { toggle(); });
        // A position picked on the slider shows at once, like a played one, without seeking.
        connect(m_bar, &VideoBar::sliderChanged, m_player, &MediaPlayer::positionChanged);
        // This also runs for a position picked on the slider, so m_position can be a place the
        // player has not reached, and toggle() sends it as it is.
        connect(m_player, &MediaPlayer::positionChanged, this, [this](qint64 ms) {
            // The player reports milliseconds and the bar gets whole seconds: 61500 becomes 61.
            m_bar->updateSlider(ms / 1000, int(m_player->durationF()));
            m_position = ms;
        });
        connect(m_bar, &VideoBar::sliderMoved, this, &PlayVideoWidget::seek);
        connect(m_player, &MediaPlayer::stateChanged, m_bar,
                [this](MediaPlayer::State state) { m_bar->setPlaying(state == MediaPlayer::PlayingState); });
    }
    connect(ZvSignalWrapper::instance(), &ZvSignalWrapper::otherUserIn, this, [this] {
        // A student's page has no video info: it sends nothing (receivers would ignore an empty message).
        if (m_player && !m_videoInfo.isEmpty()) opsAddPlay::addPage(m_videoInfo);
    });
}

PlayVideoWidget::~PlayVideoWidget() {
    // The player first, so no frame reaches the view while it goes.
    delete m_player;
}

void PlayVideoWidget::play(QString url) {
    if (url.isEmpty()) return;
    if (!m_player) {
        qInfo() << "shared video page: play after stop ignored";
        return;
    }
    m_player->play(url);
}

void PlayVideoWidget::pause(bool pause) {
    if (!m_player) {
        qInfo() << "shared video page: pause after stop ignored";
        return;
    }
    m_player->pause(pause);
}

void PlayVideoWidget::seekreceive(int ms) {
    if (!m_player) {
        qInfo() << "shared video page: seek after stop ignored";
        return;
    }
    // Sends nothing, unlike seek(), so a position that came from the room is not sent back to it.
    m_player->setSeekType(MediaPlayer::AnyFrameSeek);
    m_player->seek(ms);
}

void PlayVideoWidget::seek(int ms) {
    if (!m_player) {
        qInfo() << "shared video page: seek after stop ignored";
        return;
    }
    m_player->setSeekType(MediaPlayer::AnyFrameSeek);
    m_player->seek(ms);
    // The students get the position the player goes to.
    qint64 target = qMax(0, ms);
    // A duration of 0 or less sets no upper limit. In a video of 90000 ms, a seek to 95000 sends
    // 90000, and one to -5 sends 0.
    if (m_player->duration() > 0) target = qMin(target, m_player->duration());
    SendSignalPre(int(target));
}

// The key "durationF" carries a position in milliseconds here, not a length.
void PlayVideoWidget::SendSignalPre(int ms) { opsAddPlay::addPage({{"type", "3"}, {"durationF", ms}}); }

void PlayVideoWidget::getVideoInfo(QVariantMap info) { m_videoInfo = info; }

void PlayVideoWidget::stop() {
    if (!m_player) return;
    m_player->stop();
    // Deleting clears the guarded pointer, so a second stop() returns early and the destructor
    // deletes null. The player goes before the view it draws to.
    delete m_player;
    delete m_renderer;
}

void PlayVideoWidget::toggle() {
    if (!m_player) {
        qInfo() << "shared video page: toggle after stop ignored";
        return;
    }
    m_player->pause(!m_player->isPaused());
    // Asks the player again after the change, so the message carries the new state: true when it
    // now plays.
    opsAddPlay::Isbroad(!m_player->isPaused());
    SendSignalPre(int(m_position));
}

void PlayVideoWidget::resizeEvent(QResizeEvent* event) {
    // A student's page has no bar, so the lines below would use a null pointer.
    if (!isTeacher()) return;
    QWidget::resizeEvent(event);
    m_bar->setFixedWidth(width() - 20);
    m_bar->move(10, height() - m_bar->height() - 57);
}

void PlayVideoWidget::mousePressEvent(QMouseEvent* event) {
    if (!isTeacher()) return;
    QWidget::mousePressEvent(event);
    toggle();
}

VideoReceiveWidget::VideoReceiveWidget(QWidget* parent) : VideoWidget(parent) {
    // Frames come straight from the media bridge, so this page needs no player. It takes the same
    // page id as the teacher's capture page; if both existed in one process, the later one would
    // hold the entry.
    connect(ZvMediaWrapper::instance(), &ZvMediaWrapper::videoFrame, this, &VideoWidget::receiveFrame);
    setPageId("VideoWidgetPage", this);
    setAccessibleName(tr("共享"));
}
