#pragma once

#include <QDialog>
#include <QSet>
#include <QString>
#include <memory>

class DevicePageCore;
class DeviceSettings;
class DocumentWidgetView;
class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTimer;
class SysInfo;
class VideoWidget;
class mtr_audio_display;

// The self-service device check: four steps (speaker, microphone, cameras, courseware), each
// answered by the user, a shared failure page, and a success or results page at the end. A status
// row shows the steps, the delay to the media servers and the processor load. Both cameras show the
// engine's local camera streams. Leaving stops every test and camera, then emits `left`: the GUI
// controller that opened the wizard deletes it and shows the main window again.
class DeviceCheckDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kCpuSamplePeriodMs = 1000;
    static constexpr int kEngineCheckIntervalMs = 100;
    struct Timings {
        int cpuSamplePeriodMs = kCpuSamplePeriodMs;
        // How often the wizard looks whether the media engine is up to list the devices.
        int engineCheckIntervalMs = kEngineCheckIntervalMs;
    };
    // A network loss from this on fails (100 means no server answered).
    static constexpr int kNetLossFailsFrom = 5;
    static constexpr int kCpuWarnAbove = 79;
    static constexpr int kCpuFailsFrom = 81;
    enum Page {
        PageAudio,
        PageMic,
        PageNetWork,
        PageSuccess,
        PageMainCamera,
        PagePPT,
        PageEmpty,
        PageExit,
        PageResult
    };

    explicit DeviceCheckDialog(QWidget* parent = nullptr);
    // `sysInfo` null: the process-wide sampler. Without `devices` the lists are read once the engine
    // is up.
    DeviceCheckDialog(QWidget* parent, const Timings& timings, SysInfo* sysInfo,
                      std::unique_ptr<DeviceSettings> devices);
    ~DeviceCheckDialog() override;

    bool isFilled() const;

signals:
    void filled();
    // Every test and camera stream has stopped after a close: the wizard is done.
    void left();

public slots:
    void nextButtonClicked();
    void cancelButtonClicked();
    void AgainButtonClicked();
    void MicButtonClicked();
    void StepButtonClicked();
    void VideoButtonClicked();
    void PPtButtonClicked();
    void Close();
    void onPushButtonFault();
    void on_pushButtonMin_clicked();
    void on_comboBoxMain_currentIndexChanged(int index);
    void on_comboBoxFace_currentIndexChanged(int index);
    void on_comboBox_currentIndexChanged(int index);
    void on_comboBoxMic_currentIndexChanged(int index);
    // Escape leaves as the close button does.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    // The network row: the result of the wizard's own speed test.
    void onSpeedResult(int loss, int time);

private:
    struct Camera {
        QComboBox* list = nullptr;
        QStackedWidget* stack = nullptr;
        VideoWidget* view = nullptr;
        QString streamId;
    };

    void buildForm();
    QWidget* buildStepPage(Page page);
    void InitLabel();
    void InitStatus();
    void initConnect();
    // Step 1 starts once the lists are in.
    void listsFilled();
    void startUpdateSysInfo();
    void onCpuTick();
    void currentPageChanged();
    void openAudio();
    void stopAudio();
    void startMicTest();
    void stopMicTest();
    void openCamera();
    void closeCamera();
    void QtGetCameraFace(int index);
    void openStream(Camera& camera, int index);
    void closeStream(Camera& camera);
    void onVideoResult(const QString& streamName, bool success);
    void createCourseware();
    void deleteCourseware();
    void showExitRow();
    void answerStep(QLabel* label, const QString& text, bool passed);
    void finishLeaving();
    void setCurrentPage(Page page);

    Timings m_timings;
    SysInfo* m_sysInfo;
    // The device lists, the sound tests, the microphone meter and the camera streams.
    DevicePageCore* m_core = nullptr;
    QWidget* m_lastStepPage = nullptr;
    DocumentWidgetView* m_courseware = nullptr;
    Camera m_face;
    Camera m_main;
    bool m_speakerPassed = true;
    bool m_cameraPassed = true;
    bool m_micPassed = true;
    bool m_coursewarePassed = true;
    bool m_cpuWarn = false;
    // Open until Close(); Stopping while it asks every stop (a stop may report before its call
    // returns); Waiting for the stops' ends; Left once `left` was told.
    enum class Leaving { Open, Stopping, Waiting, Left };
    Leaving m_leaving = Leaving::Open;
    QSet<QString> m_stopping;
    QTimer* m_cpuTimer = nullptr;

    QStackedWidget* m_stack = nullptr;
    QComboBox* m_speakers = nullptr;
    QComboBox* m_mics = nullptr;
    mtr_audio_display* m_micMeter = nullptr;
    QLabel* m_netMs = nullptr;
    QLabel* m_cpu = nullptr;
};
