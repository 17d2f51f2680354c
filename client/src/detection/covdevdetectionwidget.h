#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

class DeviceSettings;
class QLabel;
class QMovie;
class QProgressBar;
class QPushButton;
class QTimer;

// The check every lesson entry passes through: face camera, board camera, microphone, speaker, then
// the room join, one row each, with pauses between the rows so the user can follow it. A device row
// that fails is only shown; the join decides the verdict. It runs on timers: startCheck() returns at
// once and checkFinished() tells the outcome exactly once. A failed join keeps the window open with
// its row failed until the user closes it.
class COvDevDetectionWidget : public QWidget {
    Q_OBJECT
public:
    struct Timings {
        int firstWaitMs = 200;        // before the face camera
        int faceCameraWaitMs = 200;   // after the face camera
        int boardCameraWaitMs = 500;  // after the board camera
        int micWaitMs = 200;          // after the microphone
        int speakerWaitMs = 200;      // after the speaker, before the join
        int joinLimitMs = 30000;      // the join's answer
        int nudgeMs = 100;            // the one-pixel move after construction
        int engineCheckMs = 100;      // between looks whether the engine is up, before listing devices
    };

    enum Row { FaceCamera, BoardCamera, Mic, Speaker, Connect, RowCount };
    enum RowState { Waiting, Checking, Passed, Failed };

    explicit COvDevDetectionWidget(QWidget* parent = nullptr);
    COvDevDetectionWidget(QWidget* parent, const Timings& timings);
    ~COvDevDetectionWidget() override;

    // Starts the check; roomJoined() tells whoever started it (the classroom starts its class then).
    void startCheck();
    // Ends a running check with false at once; a join already requested leaves the room again.
    void stopCheck();

    bool isRunning() const { return m_running; }
    // The failure texts of the current run (board camera, speaker).
    QStringList failures() const { return m_failures; }
    RowState rowState(Row row) const { return m_rowStates[row]; }
    QString bannerUrl() const { return m_bannerUrl; }
    // The movie the banner plays; null while it shows a still picture or nothing.
    QMovie* bannerMovie() const { return m_movie; }

signals:
    // The verdict: true once the room was joined and the class started; false after a stop, or
    // when the window of a failed join was closed.
    void checkFinished(bool passed);
    // The room was joined: emitted just before the verdict true.
    void roomJoined();
    void sig_close();
    void loginFinished();
    void sig_stopCheck();

public slots:
    void onDealStop();
    void on_progressBar_valueChanged(int value);
    void onUpdateMac();
    void onLoginRoomResult(bool result, const QString& error);
    void onSignalTimeout();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildForm();
    QWidget* buildRow(Row row, const QString& name);
    void initBanner();
    void setBannerInfo(const QString& localPath, const QString& url);
    void onBannerDownloaded(const QByteArray& data, const QString& url);

    void clearCache();
    void readDevices();
    // Runs `next` after `ms`, unless the check stops first.
    void wait(int ms, void (COvDevDetectionWidget::*next)());
    void stepFaceCamera();
    void stepBoardCamera();
    void stepMic();
    void stepSpeaker();
    void stepJoin();
    bool checkFaceCamera();
    bool checkWriteCamera();
    bool checkMic();
    bool checkSound();
    void loginRoom();
    void joinFailed(const QString& why);
    void setRowState(Row row, RowState state);
    void finish(bool passed);

    const Timings m_timings;
    // The lists of the current run; null while they are read. Continuations of an older read do nothing.
    std::unique_ptr<DeviceSettings> m_devices;
    quint64 m_devicesRun = 0;
    bool m_waitingForDevices = false;
    QStringList m_failures;
    QString m_passText;
    QString m_noPassText;
    QString m_checkingText;
    QString m_bannerUrl;
    bool m_stopped = false;
    bool m_running = false;
    bool m_joining = false;
    // The join was asked for and not known to have failed: a stop leaves the room again.
    bool m_joinRequested = false;
    bool m_roomJoined = false;
    RowState m_rowStates[RowCount] = {Waiting, Waiting, Waiting, Waiting, Waiting};

    QTimer* m_waitTimer = nullptr;
    QTimer* m_joinTimer = nullptr;
    void (COvDevDetectionWidget::*m_next)() = nullptr;
    QLabel* m_banner = nullptr;
    QMovie* m_movie = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_progressLabel = nullptr;
    QLabel* m_icons[RowCount] = {};
    QLabel* m_results[RowCount] = {};
    QPushButton* m_minButton = nullptr;
    QPushButton* m_closeButton = nullptr;
};
