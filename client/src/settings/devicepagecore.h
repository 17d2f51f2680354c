#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "wapper/videoframe.h"

class DeviceSettings;
class QAbstractButton;
class QComboBox;
class QSlider;
class QStackedWidget;
class QWidget;
class VideoWidget;
class mtr_audio_display;

// What the three device pages (the system settings page, the settings dialog and the device check
// wizard) share: the device file with its camera, microphone and speaker lists put into the page's
// lists, the microphone and speaker tests, the level meters and volumes, and the camera previews
// over the engine's local camera streams.
class DevicePageCore : public QObject {
    Q_OBJECT
public:
    // The page's lists; any may be null.
    struct Lists {
        QComboBox* face = nullptr;
        QComboBox* board = nullptr;
        QComboBox* mic = nullptr;
        QComboBox* speaker = nullptr;
    };
    // A test's start and stop buttons: one shows while the other is hidden. Both null for a page
    // without them.
    struct TestButtons {
        QAbstractButton* start = nullptr;
        QAbstractButton* stop = nullptr;
    };
    // Previews run small and slow: enough to see the camera works.
    static constexpr int kCameraWidth = 320;
    static constexpr int kCameraHeight = 240;
    static constexpr int kCameraFps = 10;

    explicit DevicePageCore(QObject* parent);
    ~DevicePageCore() override;

    Lists lists;
    TestButtons micButtons;
    TestButtons speakerButtons;

    // The device file and lists; null until filled.
    DeviceSettings* devices() const { return m_devices.get(); }
    bool isFilled() const { return m_devices != nullptr; }
    // Takes the device file and puts its lists with their stored choices into the page's lists.
    void fill(std::unique_ptr<DeviceSettings> devices, bool quietly);
    // Takes the device file only.
    void setDevices(std::unique_ptr<DeviceSettings> devices);
    // Puts the device file's lists with their stored choices into the page's lists (the cameras only
    // when there are some), with the lists' signals blocked when `quietly`; a test's start button is
    // enabled when its list has a device.
    void fillLists(bool quietly);
    // Reads the lists off the GUI thread once the engine is up, then fills and calls `filled`.
    void fillWhenEngineIsUp(int engineCheckIntervalMs, bool quietly, std::function<void()> filled);

    // The microphone test on the microphone list's choice, and the speaker test playing the test
    // sound on the speaker list's choice; their buttons swap.
    void startMicTest();
    void stopMicTest();
    void startSpeakerTest();
    void stopSpeakerTest();
    // Stops the tests whose stop button shows.
    void stopRunningTests();

    // The microphone's (local) sound moves `microphone`, the speaker's (remote) `speaker`; either may
    // be null.
    static void feedMeters(mtr_audio_display* microphone, mtr_audio_display* speaker);

    // A camera preview stream: frames go to `view` until it is stopped or forgotten; its start result
    // comes as cameraResult. Empty when the engine lists no camera at `index`.
    QString startCamera(int index, VideoWidget* view);
    void stopCamera(const QString& streamId);
    // The stream's frames and result reach nobody here any more; the stream itself goes on.
    void forgetCamera(const QString& streamId);

signals:
    // A preview stream's start result, on the GUI thread.
    void cameraResult(QString streamId, bool success, QString error);

private:
    void listenToCameras();
    static void swapButtons(const TestButtons& buttons, bool running);

    std::unique_ptr<DeviceSettings> m_devices;
    QHash<QString, QPointer<VideoWidget>> m_views;
    bool m_listening = false;
};

// The face and board camera previews of the settings page and dialog, on the page's core: at most
// one runs; each takes only its own stream's frames and start result. The owner builds the widgets
// (buildStack for the picture) and reacts to a failed start (its message, its flip button).
class CameraPreviewPair : public QObject {
    Q_OBJECT
public:
    enum Page { PlaceholderPage = 0, NoVideoPage = 1, VideoPage = 2 };
    struct Preview {
        QComboBox* list = nullptr;
        QAbstractButton* openButton = nullptr;
        QAbstractButton* closeButton = nullptr;
        QStackedWidget* stack = nullptr;
        VideoWidget* view = nullptr;
        QString streamId;
        int index = -1;
    };
    explicit CameraPreviewPair(DevicePageCore* core);

    // A preview's 192 x 108 stack: the placeholder picture, the "no video" picture, the view.
    static QStackedWidget* buildStack(QWidget* parent, const char* name, const char* placeholderName,
                                      const char* placeholderPicture, const char* noVideoName, const char* viewName,
                                      VideoWidget** view);

    // The open buttons are enabled when there is a camera to open.
    void setOpenable(bool openable);
    // Opens `preview` on its list's current camera, the other one closed first.
    void open(Preview& preview);
    void close(Preview& preview);
    // Closes what is open or opening (its close button shown).
    void closeRunning();

    Preview face;
    Preview board;

signals:
    // A start failed: the preview shows "no video" with its open button again; `text` says why in
    // the user's language.
    void openFailed(bool faceCamera, QString text);

private:
    Preview& otherOf(const Preview& preview);
    void onResult(const QString& streamName, bool success, const QString& error);

    DevicePageCore* const m_core;
};

namespace DeviceVolumes {

// A volume slider as the settings page and dialog show it; disabled until the system's volumes are read.
QSlider* buildSlider(QWidget* parent, const char* name, int minimumWidth, int maximumWidth);
// Reads the system's microphone and speaker volumes off the GUI thread, puts them on the sliders and
// only then connects them, so filling writes no volume; every later step sets the system's volume.
void readInto(QObject* owner, QSlider* microphone, QSlider* speaker);
}  // namespace DeviceVolumes
