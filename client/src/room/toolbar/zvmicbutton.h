#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QTimer>

#include "common/mtoolbutton.h"

// The classroom's microphone button: over its picture it paints the live level of the local
// microphone as a small bar. The level is the peak of the first of every five PCM buffers.
class ZvMicButton : public MToolButton {
    Q_OBJECT
public:
    // Buffers gathered before the level changes.
    static constexpr int kBuffersPerLevel = 5;
    static constexpr int kFullScale = 32767;
    // A new level waits this long for a repaint of what lies below the button (the video, 15 times
    // a second), which paints the button too, before it asks for one of its own.
    static constexpr int kLevelRepaintMs = 100;

    explicit ZvMicButton(QWidget* parent = nullptr);

    // The painted level, 0 .. 32767.
    int level() const { return m_levels.value(0); }
    // The share of the bar (0 .. 1) painted for a level: the gradient runs over more than the bar, so
    // the lowest levels leave it empty and the highest fill it.
    static double filledShare(int level);

public slots:
    // One buffer of signed 16-bit samples.
    void volumeChanged(QByteArray data);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    static int peakOf(const QByteArray& data);

    QTimer m_levelRepaint;
    bool m_levelPainted = true;
    QList<int> m_levels;
    QList<QByteArray> m_buffers;
    QColor m_levelColor;
};
