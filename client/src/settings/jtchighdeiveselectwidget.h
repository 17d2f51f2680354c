#pragma once

#include <QWidget>
#include <memory>

class DeviceSettings;
class PathSettings;
class QButtonGroup;
class QLabel;
class QPushButton;
class QRadioButton;
class ZvLineButton;

// The advanced options page of the main window: render modes for the next start, the definition
// preset of the main video stream, the course folder, the recording switch (read-only) and the
// version with a hand update check. Every change is stored at once; the stored values are read only
// when the page is built.
class JtcHighDeiveSelectWidget : public QWidget {
    Q_OBJECT
public:
    // A definition preset: the six "video_2" values, in the order they are written.
    struct Definition {
        const char* width;
        const char* height;
        const char* startBitrate;
        const char* minBitrate;
        const char* maxBitrate;
        const char* targetBitrate;
    };
    static constexpr Definition kFluent{"800", "450", "350", "350", "500", "400"};
    static constexpr Definition kStandard{"1024", "576", "400", "400", "600", "500"};
    static constexpr Definition kHigh{"1280", "720", "400", "400", "800", "750"};

    explicit JtcHighDeiveSelectWidget(QWidget* parent = nullptr);
    ~JtcHighDeiveSelectWidget() override;

    // Fills the page from the stored values; the constructor calls it once.
    void initUI();
    // The course folder chooser and the update check, as the constructor connects them.
    void initConnects();

signals:
    // Asks the main window for the system settings page.
    void sendHighDeiveSelectWidget();
    // The "check for updates" button: whoever made the page runs the check.
    void updateCheckRequested();

public slots:
    void on_pushButton_sys_clicked();
    void onCaptureClicked();
    void on_radioButtonD3d_clicked();
    void on_radioButtonQt1_clicked();
    void on_radioButtonOpenGL1_clicked();
    void on_radioButtonQt2_clicked();
    void on_radioButtonOpenGL2_clicked();
    void on_courseEdit_textChanged(const QString& text);
    void on_radioFluent_clicked();
    void on_radioSD_clicked();
    void on_radioHD_clicked();
    void on_radioOPen_clicked();
    void on_radioClose_clicked();

private:
    void buildForm();
    QRadioButton* addRadio(QButtonGroup* group, const char* name, const QString& text);
    void writeDefinition(const QRadioButton* radio, const Definition& definition);
    static void writeRecord(const char* value);
    // The version's update time as a date, or an empty text when none after 2016 is stored.
    QString updateDate() const;

    std::unique_ptr<DeviceSettings> m_deviceSettings;
    PathSettings* m_pathSettings;

    QPushButton* m_sysButton = nullptr;
    QRadioButton* m_radioQt2 = nullptr;
    QRadioButton* m_radioOpenGL2 = nullptr;
    QRadioButton* m_radioD3d = nullptr;
    QRadioButton* m_radioQt1 = nullptr;
    QRadioButton* m_radioOpenGL1 = nullptr;
    QRadioButton* m_radioFluent = nullptr;
    QRadioButton* m_radioSD = nullptr;
    QRadioButton* m_radioHD = nullptr;
    QRadioButton* m_radioOpen = nullptr;
    QRadioButton* m_radioClose = nullptr;
    ZvLineButton* m_courseEdit = nullptr;
    QLabel* m_versionLabel = nullptr;
    QPushButton* m_checkButton = nullptr;
};
