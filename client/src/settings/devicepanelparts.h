#pragma once

#include <QObject>
#include <QString>

#include "wapper/videoframe.h"

class QAbstractButton;
class QComboBox;
class QSlider;
class QStackedWidget;
class QWidget;
class VideoWidget;
class mtr_audio_display;

// The device block that the system settings page and the settings dialog share: the two camera
// previews over the engine's local camera streams, the volume sliders and the microphone meter.

// The face and board camera previews: at most one runs; each takes only its own stream's frames
// and start result. The owner builds the widgets (buildStack for the picture) and reacts to a
// failed start (its message, its flip button).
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
    // Previews run small and slow: enough to see the camera works.
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;
    static constexpr int kFps = 10;

    explicit CameraPreviewPair(QObject* parent);

    // A preview's 192 x 108 stack: the placeholder picture, the "no video" picture, the view.
    static QStackedWidget* buildStack(QWidget* parent, const char* name, const char* placeholderName,
                                      const char* placeholderPicture, const char* noVideoName, const char* viewName,
                                      VideoWidget** view);

    // Frames and start results of the engine's local streams reach the previews from now on.
    void listenToEngine();
    // Opens `preview` on its list's current camera, the other one closed first.
    void open(Preview& preview);
    void close(Preview& preview);
    // Closes what is open or opening (its close button shown).
    void closeRunning();

    Preview face;
    Preview board;

signals:
    // A start failed: the preview shows "no video" with its open button again.
    void openFailed(bool faceCamera, QString error);

private:
    Preview& otherOf(const Preview& preview);
    void onResult(const QString& streamName, bool success, const QString& error);
    void onFrame(const QString& streamName, const VideoFrame& frame);
};

namespace DeviceVolumes {

// A volume slider as both windows show it; disabled until the system's volumes are read.
QSlider* buildSlider(QWidget* parent, const char* name, int minimumWidth, int maximumWidth);
// Reads the system's microphone and speaker volumes off the GUI thread, puts them on the sliders and
// only then connects them, so filling writes no volume; every later step sets the system's volume.
void readInto(QObject* owner, QSlider* microphone, QSlider* speaker);
// The microphone's (local) or the speaker's (remote) sound moves `meter` while `meter` lives.
void feedMeter(mtr_audio_display* meter, bool microphone);

}  // namespace DeviceVolumes
