#pragma once

#include <QDialog>
#include <memory>

#include "settings/devicepagecore.h"

class DeviceSettings;
class PathSettings;
class QComboBox;
class QSlider;
class QVBoxLayout;
class mtr_audio_display;
class QLabel;
class QRadioButton;
class QToolButton;
class ZvLineButton;

// The modal settings dialog: device choice with the microphone and speaker tests, the two render
// modes, the course folder and the version in one scrolling window; confirm stores them, closing
// stores nothing. Nothing in the client opens it.
// The camera previews, the volume sliders and the microphone meter are the system settings page's
// own parts (devicepagecore).
class JtcDeviceSelectDialog : public QDialog {
    Q_OBJECT
public:
    // Without `deviceSettings` the dialog opens "device.ini" over the media SDK's device lists.
    explicit JtcDeviceSelectDialog(QWidget* parent = nullptr, std::unique_ptr<DeviceSettings> deviceSettings = nullptr);
    ~JtcDeviceSelectDialog() override;

    void initUI();
    // The folder chooser and the update check, as the constructor connects them.
    void initConnects();

    QString selectedVideo1() const;
    QString selectedVideo2() const;
    QString selectedAudio() const;
    int selectedVideo1Index() const;
    int selectedVideo2Index() const;
    int selectedAudioIndex() const;

    // "Orvane Client <version>", with "  Update Time <date>" when the stored update time lies
    // after 1 January 2016.
    static QString versionText(const QString& version, qint64 updateTime);

signals:
    void checkUpdate();

public slots:
    // Stops the running microphone and speaker tests.
    void closeDevice();
    void on_okButton_clicked();
    void on_initializeButton_clicked();
    void onCaptureClicked();
    void on_btnSysClose_clicked();
    void on_micButton_clicked();
    void on_micCloseButton_clicked();
    void on_soundButton_clicked();
    void on_soundCloseButton_clicked();
    void on_checkButton_clicked();
    void on_faceOpenButton_clicked();
    void on_faceCloseButton_clicked();
    void on_manOpenButton_clicked();
    void on_manCloseButton_clicked();
    void onOpenCameraFailed(const QString& info);

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct PreviewNames {
        const char* stack;
        const char* placeholder;
        const char* placeholderPicture;
        const char* noVideo;
        const char* view;
        const char* open;
        const char* close;
        const char* rotate;
    };
    void buildForm();
    QVBoxLayout* previewColumn(QWidget* parent, CameraPreviewPair::Preview& preview, const PreviewNames& names,
                               QToolButton** rotate);
    void fillLists();

    DevicePageCore* m_core;
    DeviceSettings* m_deviceSettings;
    PathSettings* m_pathSettings;
    CameraPreviewPair* m_previews;

    QComboBox* m_audio = nullptr;
    QComboBox* m_audioOutput = nullptr;
    QComboBox* m_video1 = nullptr;
    QComboBox* m_video2 = nullptr;
    QToolButton* m_micButton = nullptr;
    QToolButton* m_micCloseButton = nullptr;
    QToolButton* m_soundButton = nullptr;
    QToolButton* m_soundCloseButton = nullptr;
    QToolButton* m_faceRoteButton = nullptr;
    QToolButton* m_manRoteButton = nullptr;
    QSlider* m_inputVolume = nullptr;
    QSlider* m_outputVolume = nullptr;
    mtr_audio_display* m_micDisplay = nullptr;
    mtr_audio_display* m_soundDisplay = nullptr;
    QToolButton* m_checkButton = nullptr;
    QRadioButton* m_radioOpenGL1 = nullptr;
    QRadioButton* m_radioD3d = nullptr;
    QRadioButton* m_radioQt1 = nullptr;
    QRadioButton* m_radioOpenGL2 = nullptr;
    QRadioButton* m_radioQt2 = nullptr;
    ZvLineButton* m_courseEdit = nullptr;
    QLabel* m_versionLabel = nullptr;
    QLabel* m_label31 = nullptr;
};
