/*
 * Builds a frameless tool window whose child panel holds the play and pause buttons, the seek
 * slider and the time labels. Progress comes in through onPosChanged, which updates the slider and
 * labels but leaves the slider alone while a mouse button is held on it. The user's seek goes out
 * through eventFilter, which turns the release position into a second with secondsAt and emits
 * videoSeekChanged. The buttons swap themselves and emit startVideo.
 */
#include "zvobs/zvobsvideotool.h"

#include <QDebug>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>
#include <QStackedWidget>
#include <QToolTip>
#include <QVBoxLayout>
#include <cmath>

#include "common/mtoolbutton.h"
#include "common/widgetresources.h"

namespace {
constexpr int kButtonStates = 3;
constexpr int kPanelHeight = 40;
constexpr int kSliderHeight = 8;
// Out of 255, so the black is 60 % opaque.
constexpr int kPanelAlpha = 153;

// A resource that does not open gives a warning and an empty sheet, so the tool is still built,
// with default styling.
QString styleSheetOf(const QString& resource) {
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "no style sheet" << resource;
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}
}  // namespace

int ZvObsVideoTool::s_lastPos = 0;

QString secondToTime(int seconds) {
    // Negative input shows as 00:00:00. As an example, 3725 gives 01:02:05; from 360000 seconds on
    // the hours take three digits.
    seconds = qMax(0, seconds);
    return QString::asprintf("%02d:%02d:%02d", seconds / 3600, seconds % 3600 / 60, seconds % 60);
}

ZvObsTool::ZvObsTool(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }

void ZvObsTool::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(0, 0, 0, kPanelAlpha));
}

ZvObsVideoTool::ZvObsVideoTool(QWidget* parent)
    : QWidget(parent),
      m_startButton(new MToolButton),
      m_stopButton(new MToolButton),
      m_buttons(new QStackedWidget),
      m_slider(new QSlider(Qt::Horizontal)),
      m_panel(new ZvObsTool(this)),
      m_currentLabel(new QLabel(QStringLiteral("00:00"))),
      m_totalLabel(new QLabel(QStringLiteral("/00:00"))) {
    zvInitWidgetResources();
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setStyleSheet(styleSheetOf(QStringLiteral(":/obs/qss")));

    m_slider->setObjectName(QStringLiteral("obsVideoSlider"));
    m_slider->setCursor(Qt::PointingHandCursor);
    // Without tracking, move events come only while a button is held; the time tooltip should also
    // follow a plain hover.
    m_slider->setMouseTracking(true);
    m_slider->setFixedHeight(kSliderHeight);
    m_slider->installEventFilter(this);

    m_startButton->setObjectName(QStringLiteral("obsVideoStart"));
    m_stopButton->setObjectName(QStringLiteral("obsVideoStop"));
    m_startButton->setPixmap(QPixmap(QStringLiteral(":/obs/video_start")), kButtonStates);
    m_stopButton->setPixmap(QPixmap(QStringLiteral(":/obs/video_stop")), kButtonStates);
    // The order of insertion matters: setVideoStatus selects by index, 0 for the start button and
    // 1 for the stop button.
    m_buttons->addWidget(m_startButton);
    m_buttons->addWidget(m_stopButton);
    m_buttons->setFixedSize(m_startButton->sizeHint());
    m_buttons->setCurrentWidget(m_stopButton);

    m_currentLabel->setObjectName(QStringLiteral("obsVideoCurrentLabel"));
    m_totalLabel->setObjectName(QStringLiteral("obsVideoTotalLabel"));

    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->setContentsMargins(5, 0, 0, 0);
    row->addWidget(m_buttons, 0, Qt::AlignVCenter);
    row->addSpacing(5);
    row->addWidget(m_currentLabel, 0, Qt::AlignVCenter);
    row->addWidget(m_totalLabel, 0, Qt::AlignVCenter);
    row->addStretch();

    // The layout belongs to the panel, so the slider, labels and button stack, all created without
    // a parent, become the panel's children and are deleted with it.
    auto* column = new QVBoxLayout(m_panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_slider);
    column->addLayout(row);

    m_panel->setFixedHeight(kPanelHeight);
    m_panel->show();
    m_panel->raise();

    // The page changes before the signal goes out, so a receiver that answers with setVideoStatus
    // has the last word.
    connect(m_startButton, &MToolButton::clicked, this, [this] {
        m_buttons->setCurrentWidget(m_stopButton);
        emit startVideo(false);
    });
    connect(m_stopButton, &MToolButton::clicked, this, [this] {
        m_buttons->setCurrentWidget(m_startButton);
        emit startVideo(true);
    });
    connect(m_slider, &QSlider::sliderPressed, this, &ZvObsVideoTool::onSliderPressed);
    connect(m_slider, &QSlider::sliderReleased, this, &ZvObsVideoTool::onSliderReleased);
}

void ZvObsVideoTool::setVideoStatus(bool playing) { m_buttons->setCurrentIndex(playing ? 1 : 0); }

// The panel is a child widget and is placed in this widget's coordinates, hence the mapping.
// Unlike the other overload, this one does not show a hidden panel.
void ZvObsVideoTool::moveTool(int x, int y) { m_panel->move(mapFromGlobal(QPoint(x, y))); }

void ZvObsVideoTool::moveTool(const QPoint& point) {
    m_panel->move(point);
    m_panel->show();
}

void ZvObsVideoTool::setToolFixWidth(int width) { m_panel->setFixedWidth(width); }

void ZvObsVideoTool::onPosChanged(int pos, int duration) {
    // Done before the early return below, so a new duration shows even if the second is unchanged,
    // and before setValue, because the slider clamps values to its current range.
    if (duration != m_slider->maximum()) {
        m_slider->setRange(0, duration);
        m_totalLabel->setText(QLatin1Char('/') + secondToTime(duration));
    }
    const int sinceLast = pos - s_lastPos;
    // With whole seconds this skips just a repeat of the last one. After 10, another 10 is
    // ignored, while 11 and a jump back to 4 both pass.
    if (sinceLast >= 0 && sinceLast < 1) return;
    // While the button is held the handle stays with the user; the time label keeps following
    // playback.
    if (!m_sliderPressed) m_slider->setValue(pos);
    m_currentLabel->setText(secondToTime(pos));
    s_lastPos = pos;
}

void ZvObsVideoTool::onSliderPressed() { qDebug() << "true"; }

void ZvObsVideoTool::onSliderReleased() { qDebug() << "false"; }

// The slider's own moves, value changes and the play state are shown through onPosChanged and the
// buttons; these slots stay for their senders.
void ZvObsVideoTool::onSliderMoved(int) {}

void ZvObsVideoTool::onVideoStatusChanged() {}

void ZvObsVideoTool::onValueChanged(int) {}

int ZvObsVideoTool::secondsAt(qreal x) const {
    // The panel's width stands for the slider's, which fills it because the column layout has no
    // margins. With a width of 400 and a maximum of 200, x = 100 gives second 50, x = -20 is
    // raised to 0 and x = 500 is cut to 200. The product is formed in 64 bits so that long media
    // cannot overflow it.
    const int width = m_panel->width();
    if (width <= 0) return 0;
    // Kept inside the media: a release beside the slider seeks to its start or end.
    const qint64 seconds = static_cast<qint64>(std::lround(x)) * m_slider->maximum() / width;
    return static_cast<int>(qBound<qint64>(0, seconds, m_slider->maximum()));
}

bool ZvObsVideoTool::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_slider) {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
                // This flag, not the sliderPressed signal, is what holds back onPosChanged.
                m_sliderPressed = true;
                break;
            case QEvent::MouseMove: {
                auto* mouse = static_cast<QMouseEvent*>(event);
                QToolTip::showText(mouse->globalPos(), secondToTime(secondsAt(mouse->localPos().x())), m_slider);
                break;
            }
            case QEvent::MouseButtonRelease: {
                auto* mouse = static_cast<QMouseEvent*>(event);
                // Cleared so that progress updates may move the handle again; the slider then gets
                // the chosen second before the seek is announced.
                m_sliderPressed = false;
                const int value = secondsAt(mouse->localPos().x());
                m_slider->setValue(value);
                emit videoSeekChanged(value);
                break;
            }
            default:
                break;
        }
    }
    // The base class does not consume the event, so the slider still handles the mouse itself
    // afterwards.
    return QWidget::eventFilter(watched, event);
}

void ZvObsVideoTool::leaveEvent(QEvent*) {}
