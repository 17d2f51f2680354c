#include "room/toolbar/zvmicbutton.h"

#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QtEndian>
#include <algorithm>

namespace {

constexpr int kStartLevel = 200;
constexpr int kLevelEntries = 10;
const QRectF kBar(10, 6, 8, 12);
constexpr qreal kBarRadius = 4;
// The gradient runs bottom to top over the button.
const QPointF kGradientStart(10, 20);
const QPointF kGradientEnd(10, 1);
// The share of the gradient above the level that turns clear at once.
constexpr qreal kEdge = 0.01;
// The empty bar in the colour of the button's disc: a clear bar let a light page behind the button
// show through, and the microphone looked full at any level.
const QColor kEmptyColor(46, 46, 48, 160);

}  // namespace

ZvMicButton::ZvMicButton(QWidget* parent) : MToolButton(parent), m_levelColor("#cccccc") {
    for (int i = 0; i < kLevelEntries; ++i) m_levels << kStartLevel;
    m_levelRepaint.setSingleShot(true);
    m_levelRepaint.setInterval(kLevelRepaintMs);
    connect(&m_levelRepaint, &QTimer::timeout, this, [this] {
        if (!m_levelPainted) update();
    });
}

double ZvMicButton::filledShare(int level) {
    // Gradient positions of the bar's bottom and top edges.
    const qreal bottom = (kGradientStart.y() - kBar.bottom()) / (kGradientStart.y() - kGradientEnd.y());
    const qreal top = (kGradientStart.y() - kBar.top()) / (kGradientStart.y() - kGradientEnd.y());
    const qreal f = qreal(level) / kFullScale;
    return std::clamp((f - bottom) / (top - bottom), qreal(0), qreal(1));
}

int ZvMicButton::peakOf(const QByteArray& data) {
    int peak = 0;
    const int samples = data.size() / 2;
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    for (int i = 0; i < samples; ++i) peak = std::max(peak, int(qFromLittleEndian<qint16>(bytes + 2 * i)));
    return peak;
}

void ZvMicButton::volumeChanged(QByteArray data) {
    m_buffers << data;
    if (m_buffers.size() < kBuffersPerLevel) return;
    const int painted = level();
    m_levels.clear();
    for (const QByteArray& buffer : m_buffers) m_levels << peakOf(buffer);
    m_buffers.clear();
    // The button lies over the video: a repaint of its own recomposes what is below it. So only a
    // new level asks for one (a steady tone or silence keeps the bar as it is), and only when the
    // video's next frame has not painted the button by then.
    if (level() == painted) return;
    m_levelPainted = false;
    if (!m_levelRepaint.isActive()) m_levelRepaint.start();
}

void ZvMicButton::paintEvent(QPaintEvent* event) {
    // A repaint of a part of the button that leaves out the bar does not show the new level.
    const QRect bar = kBar.toAlignedRect();
    if (event->region().intersected(bar) == QRegion(bar)) m_levelPainted = true;
    {
        QPainter painter(this);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        const qreal f = std::clamp(qreal(level()) / kFullScale, qreal(0), qreal(1));
        QLinearGradient gradient(kGradientStart, kGradientEnd);
        gradient.setColorAt(0, m_levelColor);
        gradient.setColorAt(f, m_levelColor);
        // At full scale the whole bar stays grey.
        if (f + kEdge <= 1) {
            gradient.setColorAt(f + kEdge, QColor(0, 0, 0, 0));
            gradient.setColorAt(1, QColor(0, 0, 0, 0));
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(kEmptyColor);
        painter.drawRoundedRect(kBar, kBarRadius, kBarRadius);
        painter.setBrush(gradient);
        painter.drawRoundedRect(kBar, kBarRadius, kBarRadius);
    }
    MToolButton::paintEvent(event);
}

void ZvMicButton::enterEvent(QEvent* event) {
    update();
    MToolButton::enterEvent(event);
}

void ZvMicButton::leaveEvent(QEvent* event) {
    update();
    MToolButton::leaveEvent(event);
}

void ZvMicButton::mousePressEvent(QMouseEvent* event) {
    update();
    MToolButton::mousePressEvent(event);
}
