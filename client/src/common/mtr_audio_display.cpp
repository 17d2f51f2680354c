#include "mtr_audio_display.h"

#include <QColor>
#include <QPainter>
#include <QtEndian>

namespace {
const int kBufferBatch = 10;  // buffers per set of levels, one bar each
const int kWidth = 60;
const int kAudioDisplayHeight = 22;
const int kBarPitch = 5;
const int kBarWidth = 3;
const qreal kBarSpan = 26;  // the bars' full height, of which the widget shows 22 pixels
const qreal kFullScale = 32767;
const char kTrackColor[] = "#dddddd";
const char kBarColor[] = "#333333";
}  // namespace

mtr_audio_display::mtr_audio_display(QWidget* parent) : QWidget(parent) {
    setFixedWidth(kWidth);
    setFixedHeight(kAudioDisplayHeight);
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
    update();
}

void mtr_audio_display::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (m_levelsShown.isEmpty()) {
        for (int i = 0; i < kBufferBatch; ++i) m_levelsShown.append(0);
    }
    // Each set of levels is painted once; a repaint without new data shows empty bars.
    const QList<int> levels = m_levelsShown;
    m_levelsShown.clear();

    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < levels.size(); ++i) {
        const qreal x = kBarPitch * i;
        painter.fillRect(QRectF(x, 0, kBarWidth, kBarSpan), QColor(kTrackColor));
        const qreal e = levels.at(i) / kFullScale * kBarSpan;
        painter.setBrush(QBrush(QColor(kBarColor), Qt::SolidPattern));
        painter.drawRect(QRectF(x, kBarSpan - e, kBarWidth, e));
    }
}
