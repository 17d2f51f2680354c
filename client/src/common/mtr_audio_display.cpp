#include "mtr_audio_display.h"

#include <QColor>
#include <QPainter>
#include <QTimer>
#include <QtEndian>

namespace {
const int kBufferBatch = 10;  // buffers per set of levels, one bar each
const int kWidth = 60;
const int kAudioDisplayHeight = 22;
const int kBarPitch = 5;
const int kBarWidth = 3;
const qreal kFullScale = 32767;
const char kTrackColor[] = "#dddddd";
const char kBarColor[] = "#333333";
}  // namespace

mtr_audio_display::mtr_audio_display(QWidget* parent) : QWidget(parent), m_holdTimer(new QTimer(this)) {
    setFixedWidth(kWidth);
    setFixedHeight(kAudioDisplayHeight);
    m_holdTimer->setSingleShot(true);
    m_holdTimer->setInterval(kHoldMs);
    connect(m_holdTimer, &QTimer::timeout, this, [this] { update(); });
}

int mtr_audio_display::peakOf(const QByteArray& pcm) {
    int peak = 0;
    const int samples = pcm.size() / 2;  // a trailing odd byte is no sample
    const uchar* bytes = reinterpret_cast<const uchar*>(pcm.constData());
    for (int i = 0; i < samples; ++i) peak = qMax(peak, static_cast<int>(qFromLittleEndian<qint16>(bytes + 2 * i)));
    return peak;
}

void mtr_audio_display::CalculateMaxPcm(QByteArray data) {
    m_pending.append(data);
    if (m_pending.size() < kBufferBatch) return;
    m_levelsComputed.clear();
    for (int i = 0; i < kBufferBatch; ++i) m_levelsComputed.append(peakOf(m_pending.at(i)));
    onSizeChanged(m_levelsComputed);
    m_pending.clear();
}

void mtr_audio_display::onSizeChanged(QList<int> sizes) {
    if (sizes != m_levelsShown) m_levelsShown = sizes;
    m_sinceLevels.start();
    m_holdTimer->start();
    update();
}

void mtr_audio_display::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // A set stays until the next one: a repaint between two sets (the page around the meter redraws
    // often) must not flatten the bars. Without sets for a while, the test has stopped.
    const bool current = m_sinceLevels.isValid() && m_sinceLevels.elapsed() < kHoldMs;
    const QList<int> levels = current ? m_levelsShown : QList<int>();

    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::NoPen);
    // Full scale is the meter's whole height: a bar taller than the meter would hide the quiet levels
    // that speech has below its cut-off edge.
    const qreal span = height();
    for (int i = 0; i < kBufferBatch; ++i) {
        const qreal x = kBarPitch * i;
        painter.fillRect(QRectF(x, 0, kBarWidth, span), QColor(kTrackColor));
        const qreal e = qBound(0, i < levels.size() ? levels.at(i) : 0, int(kFullScale)) / kFullScale * span;
        painter.setBrush(QBrush(QColor(kBarColor), Qt::SolidPattern));
        painter.drawRect(QRectF(x, span - e, kBarWidth, e));
    }
}
