/*
 * Turns the record button into a recording run by the bridge and shows its progress. A press names
 * a file, hands it to the bridge, starts it and locks the button until the bridge answers:
 * successed starts the clock through onRecord, failed releases the button. While the clock runs,
 * timeout blinks the point and counts m_elapsed, and a hidden bar passes the blinking on by
 * runTimer. A stop by the button resets the display at once, without waiting for the bridge.
 */
#include "room/toolbar/recorderbar.h"

#include <QDebug>
#include <QPointer>
#include <QStandardPaths>
#include <QTime>
#include <QTimer>

#include "common/fwframelesshelper.h"
#include "common/moption.h"
#include "common/widgetresources.h"
#include "ui_recorderbar.h"
#include "wapper/zvobswrapper.h"
#include "wapper/zvsignalwrapper.h"
#include "zvobs/monitorinfo.h"
#include "zvobs/recordingfilename.h"

// The comma expression for m_point registers the widget resources first; without them the ":/img"
// path would load a null pixmap.
RecorderBar::RecorderBar(QWidget* parent, const Timings& timings, const ZvObsRecorderSetup& recorder)
    : QWidget(parent),
      ui(new Ui::RecorderBar),
      m_timer(new QTimer(this)),
      m_point((zvInitWidgetResources(), QStringLiteral(":/img/img/RecorderBar/point.png"))),
      m_bridge(new ZvObsWrapper(nullptr, recorder)) {
    ui->setupUi(this);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    auto* frameless = new FwFramelessHelper(this);
    frameless->setWidgetMovable(true);
    frameless->setWidgetResizable(false);
    frameless->activateOn(this);
    setAttribute(Qt::WA_TranslucentBackground);
    ui->labelPoint->setPixmap(m_point);
    m_timer->setInterval(timings.tickMs);

    // The screen showing the classroom window, at the moment a recording starts.
    m_bridge->setRecordWindow([bar = QPointer<RecorderBar>(this)] {
        RecordWindow window;
        // Without a bar, or with a bar that has no parent, the recorder gets a default
        // RecordWindow.
        QWidget* room = bar && bar->parentWidget() ? bar->parentWidget()->window() : nullptr;
        if (!room) return window;
        window.screen = screenIndexOf(room);
        window.id = room->winId();
        window.title = room->windowTitle();
        return window;
    });

    connect(m_timer, &QTimer::timeout, this, &RecorderBar::timeout);
    // Pictures without a tip: named for a reader by what they do.
    ui->pushButtonRecord->setAccessibleName(QString::fromUtf8("录制"));
    ui->pushButtonView->setAccessibleName(QString::fromUtf8("打开录制文件夹"));
    ui->pushButtonClose->setAccessibleName(QString::fromUtf8("关闭"));
    connect(ui->pushButtonClose, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->pushButtonView, &QPushButton::clicked, this, &RecorderBar::onView);
    connect(ui->pushButtonRecord, &QPushButton::clicked, this, &RecorderBar::onRecordClicked);
    connect(m_bridge, &ZvObsWrapper::successed, this, [this] {
        ui->pushButtonRecord->setEnabled(true);
        onRecord(true);
    });
    connect(m_bridge, &ZvObsWrapper::failed, this, &RecorderBar::onFailed);
}

RecorderBar::~RecorderBar() {
    // The bridge's recorder lets a running recording finish its file as it goes.
    m_bridge->stop();
    // The bridge was given no parent, so the bar deletes it, after the stop.
    delete m_bridge;
    delete ui;
}

void RecorderBar::onRecordClicked(bool checked) {
    if (!checked) {
        m_bridge->stop();
        ui->labelPoint->setPixmap(m_point);
        m_timer->stop();
        emit runTimer(false);
        emit recording(false);
        return;
    }
    if (!startRecord()) {
        // setChecked does not emit clicked, so this does not come back in as a stop.
        ui->pushButtonRecord->setChecked(false);
        return;
    }
    m_bridge->setRecordFile(m_recordFile);
    m_bridge->start();
    // Until the recorder answers; an unanswered start is failed by the recorder control in time.
    ui->pushButtonRecord->setEnabled(false);
}

// Serves two cases: a start that failed, where the clock is not yet running and no signal goes
// out, and a running recording that broke off.
void RecorderBar::onFailed() {
    ui->pushButtonRecord->setEnabled(true);
    ui->pushButtonRecord->setChecked(false);
    // A recording that breaks off stops the clock too.
    if (m_timer->isActive()) onRecord(false);
}

void RecorderBar::stopRecord() { m_bridge->stop(); }

void RecorderBar::onRecord(bool flag) {
    if (flag) {
        ui->labelPoint->clear();
        m_timer->start();
        m_elapsed = 0;
        updateTime();
        // Sent just to a hidden bar's listeners at the start, while the stop below is sent in
        // either case.
        if (isHidden()) emit runTimer(true);
    } else {
        ui->labelPoint->setPixmap(m_point);
        m_timer->stop();
        emit runTimer(false);
    }
    emit recording(flag);
}

void RecorderBar::timeout() {
    // The label itself keeps the blink state. onRecord clears it, so the first tick finds no
    // pixmap, shows the point and, if hidden, emits runTimer(true); the second clears it again.
    const bool flag = ui->labelPoint->pixmap(Qt::ReturnByValue).isNull();
    if (flag) {
        ui->labelPoint->setPixmap(m_point);
    } else {
        ui->labelPoint->clear();
    }
    if (isHidden()) emit runTimer(flag);
    // Counts ticks, so it equals seconds just at a tick of 1000 ms.
    ++m_elapsed;
    updateTime();
}

// 3725 gives "01:02:05". The time of day wraps after 24 hours, so 86400 gives "00:00:00".
QString RecorderBar::timeText(int seconds) { return QTime(0, 0).addSecs(seconds).toString(QStringLiteral("hh:mm:ss")); }

void RecorderBar::updateTime() { ui->labelTime->setText(timeText(m_elapsed)); }

void RecorderBar::onView() {
    // The course's folder below where recordings go, which a "record" option may have moved.
    emit viewFile(recordBase() + "/" + recordingfile::plainName(m_courseName));
}

QString RecorderBar::recordBase() {
    const QString option = MOption::instance()->option("record", "system").toString();
    qInfo() << "record folder option:" << option;
    if (!option.isEmpty()) return option;
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) + tr("/Orvane/record");
}

bool RecorderBar::startRecord() {
    const QString file = recordingfile::make(recordBase(), m_courseName, ZvSignalWrapper::instance()->peerName(),
                                             QDateTime::currentDateTime());
    qInfo() << "recording file:" << file;
    // An empty name means failure; m_recordFile then still holds the previous recording's file.
    if (file.isEmpty()) return false;
    m_recordFile = file;
    return true;
}
