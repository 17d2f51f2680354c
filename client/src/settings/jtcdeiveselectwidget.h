#pragma once

#include <QString>
#include <QWidget>
#include <memory>

#include "settings/devicepagecore.h"

class DeviceSettings;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QStackedWidget;
class VideoWidget;
class mtr_audio_display;

// The main window's system settings page: camera, microphone and speaker choice (stored at once in
// "device.ini"), camera previews through the engine's local camera streams, the system volumes, the
// microphone test with its level meter, the speaker test, two help links, the self-check that opens
// the device check wizard, and the way to the advanced options page.
//
// The device lists and volumes are read off the GUI thread once the page is first shown and the media
// engine is up (listing waits for a starting engine); until then the lists are empty and the buttons
// that need a device disabled.
class JtcDeiveSelectWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kEngineCheckIntervalMs = 100;
    struct Timings {
        // How often a shown page looks whether the media engine is up yet.
        int engineCheckIntervalMs = kEngineCheckIntervalMs;
    };

    explicit JtcDeiveSelectWidget(QWidget* parent = nullptr);
    // Over the given device file and lists (filled at once), or, without them, as above.
    JtcDeiveSelectWidget(QWidget* parent, const Timings& timings, std::unique_ptr<DeviceSettings> devices);
    ~JtcDeiveSelectWidget() override;

    // Stops whatever the page has running: the microphone and speaker tests and the open preview.
    void closeDevice();
    int closeDeviceCount() const { return m_closeDeviceCount; }
    // Whether the device lists have been filled.
    bool isFilled() const { return m_core->isFilled(); }

signals:
    void sendHighDeiveSelectWidget();
    // The lists (and later the volumes) are on the page.
    void filled();

public slots:
    void on_pushButton_advPtion_clicked();
    void on_pushButton_clicked();
    void on_micButton_clicked();
    void on_micCloseButton_clicked();
    void on_soundButton_clicked();
    void on_soundCloseButton_clicked();
    void on_faceOpenButton_clicked();
    void on_faceCloseButton_clicked();
    void on_manOpenButton_clicked();
    void on_manCloseButton_clicked();
    void on_comboBox_Video_currentIndexChanged(int index);
    void on_comboBox_Write_currentIndexChanged(int index);
    void on_comboBox_audio_currentIndexChanged(int index);
    void on_comboBox_audioOutput_currentIndexChanged(int index);
    void onOpenCameraFailed(const QString& info);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildForm();
    void setControlStyle();
    void initUI();
    void filledLists();
    // The change counters: the first change a list reports (its first item) is not stored.
    bool countChange(int& counter);

    Timings m_timings;
    DevicePageCore* m_core;
    bool m_fillStarted = false;
    CameraPreviewPair* m_previews;
    CameraPreviewPair::Preview& m_face;
    CameraPreviewPair::Preview& m_main;
    int m_faceChanges = 0;
    int m_mainChanges = 0;
    int m_micChanges = 0;
    int m_speakerChanges = 0;
    int m_closeDeviceCount = 0;

    QComboBox* m_audio = nullptr;
    QComboBox* m_audioOutput = nullptr;
    QSlider* m_inputVolume = nullptr;
    QSlider* m_outputVolume = nullptr;
    mtr_audio_display* m_micDisplay = nullptr;
    mtr_audio_display* m_soundDisplay = nullptr;
    QPushButton* m_micButton = nullptr;
    QPushButton* m_micCloseButton = nullptr;
    QPushButton* m_soundButton = nullptr;
    QPushButton* m_soundCloseButton = nullptr;
    QPushButton* m_faceDownButton = nullptr;
    QPushButton* m_writeDownButton = nullptr;
    QLabel* m_labelAction = nullptr;
    QLabel* m_labelQuestion = nullptr;
};
