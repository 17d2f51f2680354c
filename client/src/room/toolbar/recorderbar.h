#pragma once

#include <QDateTime>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include "zvobs/zvobsrecorder.h"

class QTimer;
class ZvObsWrapper;
namespace Ui {
class RecorderBar;
}

// The periods of RecorderBar (outside the class so it can be a default argument there).
struct RecorderBarTimings {
    // The clock and the blinking point step this often.
    int tickMs = 1000;
};

static_assert(RecorderBarTimings{}.tickMs == 1000, "the recording clock ticks every second");

// The classroom's small floating bar that records the lesson locally: a blinking point, the time
// recorded, a record toggle, a button that opens the recordings folder and a close button. It owns its
// own recorder bridge.
class RecorderBar : public QWidget {
    Q_OBJECT
public:
    using Timings = RecorderBarTimings;

    // `recorder`: how the bridge's recorder is made (tests point it at their own program and folders).
    explicit RecorderBar(QWidget* parent = nullptr, const Timings& timings = Timings(),
                         const ZvObsRecorderSetup& recorder = ZvObsRecorderSetup());
    ~RecorderBar() override;

    // Names the next recording's file and keeps it; false when its folder cannot be made.
    bool startRecord();
    // Stops a recording (leaving the lesson).
    void stopRecord();
    void updateTime();

    // The lesson's name, in the recordings' file and folder names; the classroom hands it in.
    void setCourseName(const QString& course) { m_courseName = course; }

    // The file of the last recording named.
    QString recordFile() const { return m_recordFile; }
    ZvObsWrapper* bridge() const { return m_bridge; }

    // "hh:mm:ss" of `seconds` counted from 0.
    static QString timeText(int seconds);
    // The folder below which recordings go: option "record" of group "system", else the desktop's
    // "Orvane/record".
    static QString recordBase();

signals:
    void recording(bool flag);
    void runTimer(bool flag);
    void viewFile(QString file);

public slots:
    void timeout();
    void onView();
    void onRecord(bool flag);

private:
    void onRecordClicked(bool checked);
    void onFailed();

    Ui::RecorderBar* ui;
    QTimer* m_timer;
    QPixmap m_point;
    int m_elapsed = 0;
    ZvObsWrapper* m_bridge;
    QString m_recordFile;
    QString m_courseName;
};
