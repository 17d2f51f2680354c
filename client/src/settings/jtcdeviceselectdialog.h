#pragma once

#include <QDialog>
#include <memory>

class DeviceSettings;
class PathSettings;
class QComboBox;
class QLabel;
class QRadioButton;
class QToolButton;
class ZvLineButton;

// The modal settings dialog: device choice with the microphone and speaker tests, the two render
// modes, the course folder and the version in one scrolling window; confirm stores them, closing
// stores nothing. Nothing in the client opens it.
// Not built here: the camera previews, the volume sliders and the level meters of the system
// settings page; their places in the form hold the placeholder pictures.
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

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildForm();
    void initMicDevice();
    void initSpeakerDevice();
    void initCamera();

    std::unique_ptr<DeviceSettings> m_deviceSettings;
    PathSettings* m_pathSettings;

    QComboBox* m_audio = nullptr;
    QComboBox* m_audioOutput = nullptr;
    QComboBox* m_video1 = nullptr;
    QComboBox* m_video2 = nullptr;
    QToolButton* m_micButton = nullptr;
    QToolButton* m_micCloseButton = nullptr;
    QToolButton* m_soundButton = nullptr;
    QToolButton* m_soundCloseButton = nullptr;
    QToolButton* m_faceOpenButton = nullptr;
    QToolButton* m_manOpenButton = nullptr;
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
