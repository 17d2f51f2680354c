/*
 * Shows a play position and turns mouse work on the slider into new positions. updateSlider
 * divides position and length by the unit to get the slider's whole seconds; the event filter on
 * the slider multiplies by the unit and by 1000 on the way out. A press sets the drag flag, which
 * keeps updateSlider from moving the handle until the release. Moves report a preview through
 * sliderChanged, and the release also sends sliderMoved.
 */
#include "widgets/videobar.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QToolTip>

#include "common/widgetresources.h"

namespace {

QString twoDigits(qlonglong value) { return QString("%1").arg(value, 2, 10, QChar('0')); }

// Hours do not wrap at a day: 3725 gives 01:02:05 and 90000 gives 25:00:00.
QString clock(qlonglong seconds) {
    return QString("%1:%2:%3").arg(twoDigits(seconds / 3600), twoDigits((seconds / 60) % 60), twoDigits(seconds % 60));
}

}  // namespace

VideoBar::VideoBar(QWidget* parent) : QWidget(parent) {
    // The bar's pictures are compiled in.
    zvInitWidgetResources();
    if (objectName().isEmpty()) setObjectName("VideoBar");
    resize(400, 40);
    setMinimumHeight(40);
    setMaximumHeight(40);
    setWindowTitle(tr("Form"));

    auto* outer = new QHBoxLayout(this);
    outer->setObjectName("horizontalLayout_2");
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    m_background = new QWidget(this);
    m_background->setObjectName("widgetBg");
    m_background->setStyleSheet(
        "#widgetBg { border-image: url(:/btn/btn/bg_player.png) 0 50 0 50; border-width: 0px 0px 0px 50px; }"
        "QLabel { background: transparent; font-size: 14px; color: #dbdbdb; }");
    outer->addWidget(m_background);

    auto* inner = new QHBoxLayout(m_background);
    inner->setObjectName("horizontalLayout");
    inner->setSpacing(16);
    inner->setContentsMargins(8, 0, 8, 0);
    m_play = new QPushButton(m_background);
    m_play->setObjectName("pushButtonPlay");
    m_play->setFixedSize(24, 24);
    m_play->setCheckable(true);
    m_play->setStyleSheet(
        "QPushButton { border: none; background-image: url(:/btn/btn_play); }"
        "QPushButton:checked { background-image: url(:/btn/btn_pause); }");
    inner->addWidget(m_play);
    m_slider = new QSlider(Qt::Horizontal, m_background);
    m_slider->setObjectName("horizontalSlider");
    m_slider->setStyleSheet(
        "QSlider::groove:horizontal { height: 3px; background: #ffffff; }"
        "QSlider::sub-page:horizontal { height: 3px; background: #23dd76; }"
        "QSlider::add-page:horizontal { height: 3px; background: #ffffff; }"
        "QSlider::handle:horizontal { image: url(:/btn/btn/slider_handle.png); width: 15px; margin: -6px 0; }");
    inner->addWidget(m_slider);
    m_time = new QLabel(tr("00:00:00/00:00:00"), m_background);
    m_time->setObjectName("labelTime");
    inner->addWidget(m_time);

    // clicked carries the state after the click: a click on the checked (playing) button arrives
    // as false and goes out as pause(true).
    connect(m_play, &QPushButton::clicked, this, [this](bool checked) { emit pause(!checked); });
    m_slider->installEventFilter(this);
}

// With unit 1000, v 65000 and duration 120000 give slider 65 of 120 and the text
// 00:01:05/00:02:00. The text follows v during a drag too.
void VideoBar::updateSlider(qlonglong v, int duration) {
    const qlonglong seconds = v / m_unit;
    const qlonglong total = duration / m_unit;
    m_slider->setRange(0, int(total));
    if (!m_dragging) m_slider->setValue(int(seconds));
    m_time->setText(QString("%1/%2").arg(clock(seconds), clock(total)));
}

void VideoBar::updateSliderUnit(int unit) {
    if (unit <= 0) {
        qWarning() << "video bar: unit" << unit << "refused";
        return;
    }
    m_unit = unit;
}

void VideoBar::setPlaying(bool flag) {
    // setChecked would emit toggled; with signals blocked, no listener of the button takes a state
    // set by code for a user's action.
    const QSignalBlocker blocker(m_play);
    m_play->setChecked(flag);
}

// Scales x linearly: on a slider 200 pixels wide with maximum 120, x 50 gives 30. A pointer
// dragged past the edge gives a value outside the range (x 250 gives 150). The product is taken in
// 64 bits because x times the maximum can exceed an int.
int VideoBar::valueAt(int x) const {
    const int width = m_slider->width();
    if (width <= 0) return 0;
    return int(qlonglong(x) * m_slider->maximum() / width);
}

bool VideoBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_slider) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::MouseButtonPress:
            m_dragging = true;
            break;
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const int t = valueAt(mouse->pos().x());
            QToolTip::showText(mouse->globalPos(), clock(t), m_slider);
            emit sliderChanged(qlonglong(t) * m_unit * 1000);
            break;
        }
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // Cleared before the signals below, so a listener that answers with updateSlider can
            // move the handle again.
            m_dragging = false;
            const int t = valueAt(mouse->pos().x());
            m_slider->setValue(t);
            const qlonglong ms = qlonglong(t) * m_unit * 1000;
            emit sliderChanged(ms);
            emit sliderMoved(int(ms));
            break;
        }
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}
