#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QWidget>

class QTimer;

// A level meter of ten thin bars fed with the PCM buffers of a running device test: every tenth
// buffer turns the last ten into ten peaks. The bars use the meter's whole height for full scale and
// stay until the next set, or until no set has come for a while (the test stopped).
class mtr_audio_display : public QWidget {
    Q_OBJECT
public:
    explicit mtr_audio_display(QWidget* parent = nullptr);

    // The positive peak of signed 16-bit little-endian samples (0 for silence or only negatives).
    static int peakOf(const QByteArray& pcm);
    // The ten peaks of the last full batch; empty before the first.
    QList<int> lastLevels() const { return m_levelsComputed; }
    // Bars without a new set for this long fall back to silence.
    static constexpr int kHoldMs = 600;

public slots:
    void CalculateMaxPcm(QByteArray data);
    void onSizeChanged(QList<int> sizes);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<int> m_levelsShown;
    QList<QByteArray> m_pending;
    QList<int> m_levelsComputed;
    QElapsedTimer m_sinceLevels;
    QTimer* m_holdTimer;
};
