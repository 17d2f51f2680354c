/*
 * Joins a device page's lists and buttons to the device file and the media engine. DevicePageCore
 * fills the lists, runs the tests through DeviceSettings and maps each stream name to its view,
 * which is how frames and start results are routed. CameraPreviewPair builds on that: open starts
 * a stream through the core, cameraResult brings the outcome to onResult, and the close button's
 * state tells whether a preview is closed, opening or running. The page has to set the preview's
 * widget pointers before opening or closing one. The volume helpers use ZvMediaWrapper directly.
 */
#include "settings/devicepagecore.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDebug>
#include <QLabel>
#include <QSlider>
#include <QStackedWidget>

#include "common/mtr_audio_display.h"
#include "settings/devicelistreader.h"
#include "settings/devicesettings.h"
#include "wapper/zvmediawrapper.h"
#include "widgets/videowidget.h"

namespace {

const int kVolumeMax = 255;
const int kVolumeStep = 10;

QLabel* picture(QWidget* parent, const char* name, const char* path) {
    auto* item = new QLabel(parent);
    item->setObjectName(name);
    item->setFixedSize(192, 108);
    item->setStyleSheet(QString("border-image: url(%1);").arg(path));
    return item;
}

}  // namespace

DevicePageCore::DevicePageCore(QObject* parent) : QObject(parent) {}

DevicePageCore::~DevicePageCore() = default;

void DevicePageCore::fill(std::unique_ptr<DeviceSettings> devices, bool quietly) {
    setDevices(std::move(devices));
    fillLists(quietly);
}

void DevicePageCore::setDevices(std::unique_ptr<DeviceSettings> devices) { m_devices = std::move(devices); }

// addItems appends, so the page's lists are expected to be empty. Without `quietly`, slots
// connected to a list see its index change while it is being filled, before the later lists are
// ready.
void DevicePageCore::fillLists(bool quietly) {
    if (!m_devices) return;
    QList<QComboBox*> present;
    for (QComboBox* list : {lists.face, lists.board, lists.mic, lists.speaker})
        if (list) present << list;
    QList<bool> wasBlocked;
    // Remembers each list's own blocked state, so the loop at the end restores it instead of
    // unblocking a list that was already blocked before the call.
    for (QComboBox* list : present) wasBlocked << (quietly ? list->blockSignals(true) : list->signalsBlocked());
    const QStringList cameras = m_devices->getCameraList();
    qDebug() << "device lists: cameras" << cameras;
    if (!cameras.isEmpty()) {
        if (lists.face) {
            lists.face->addItems(cameras);
            lists.face->setCurrentIndex(m_devices->getFaceCamera(true));
        }
        if (lists.board) {
            lists.board->addItems(cameras);
            lists.board->setCurrentIndex(m_devices->getMainCamera(true));
        }
    }
    const QStringList mics = m_devices->getMicList();
    if (lists.mic) {
        lists.mic->addItems(mics);
        lists.mic->setCurrentIndex(m_devices->getMic(true));
    }
    if (micButtons.start) micButtons.start->setEnabled(!mics.isEmpty());
    const QStringList speakers = m_devices->getSpeakerList();
    if (lists.speaker) {
        lists.speaker->addItems(speakers);
        const int speaker = m_devices->getSpeaker(true);
        qDebug() << "device lists: speaker" << speaker << "of" << speakers;
        lists.speaker->setCurrentIndex(speaker);
    }
    if (speakerButtons.start) speakerButtons.start->setEnabled(!speakers.isEmpty());
    for (int n = 0; n < present.size(); ++n) present[n]->blockSignals(wasBlocked[n]);
}

void DevicePageCore::fillWhenEngineIsUp(int engineCheckIntervalMs, bool quietly, std::function<void()> filled) {
    // The core itself is the context, so nothing is filled and `filled` is not called once the
    // core is gone.
    readDeviceListsWhenEngineIsUp(this, engineCheckIntervalMs,
                                  [this, quietly, filled](std::unique_ptr<DeviceSettings> devices) {
                                      fill(std::move(devices), quietly);
                                      if (filled) filled();
                                  });
}

void DevicePageCore::swapButtons(const TestButtons& buttons, bool running) {
    if (!buttons.start || !buttons.stop) return;
    buttons.start->setVisible(!running);
    buttons.stop->setVisible(running);
}

void DevicePageCore::startMicTest() {
    swapButtons(micButtons, true);
    if (m_devices && lists.mic) m_devices->startMic(lists.mic->currentIndex());
}

void DevicePageCore::stopMicTest() {
    swapButtons(micButtons, false);
    if (m_devices) m_devices->stopMic();
}

void DevicePageCore::startSpeakerTest() {
    swapButtons(speakerButtons, true);
    if (m_devices && lists.speaker)
        m_devices->playTestAudio(lists.speaker->currentIndex(), DeviceSettings::testSoundPath());
}

void DevicePageCore::stopSpeakerTest() {
    swapButtons(speakerButtons, false);
    if (m_devices) m_devices->stopPlayAudio();
}

void DevicePageCore::stopRunningTests() {
    // isHidden() reports the button's own hidden state, not whether it can be seen. On a page that
    // is itself hidden, isVisible() would be false for both buttons and a running test would be
    // missed.
    if (micButtons.stop && !micButtons.stop->isHidden()) stopMicTest();
    if (speakerButtons.stop && !speakerButtons.stop->isHidden()) stopSpeakerTest();
}

void DevicePageCore::feedMeters(mtr_audio_display* microphone, mtr_audio_display* speaker) {
    ZvMediaWrapper* media = ZvMediaWrapper::instance();
    // The meter is the connection's context, so destroying the meter ends its feed.
    if (microphone)
        connect(media, &ZvMediaWrapper::outLocalPcm, microphone,
                [microphone](QByteArray data, int, int) { microphone->CalculateMaxPcm(data); });
    if (speaker)
        connect(media, &ZvMediaWrapper::outRemotePcm, speaker,
                [speaker](QByteArray data, int, int) { speaker->CalculateMaxPcm(data); });
}

void DevicePageCore::listenToCameras() {
    // Each startCamera comes through here. Qt::UniqueConnection does not work with lambdas, so the
    // flag is what prevents a second set of connections, which would hand every frame to the view
    // twice.
    if (m_listening) return;
    m_listening = true;
    ZvMediaWrapper* media = ZvMediaWrapper::instance();
    // The view converts every frame itself.
    connect(media, &ZvMediaWrapper::otherVideoFrame, this, [this](QString streamName, VideoFrame frame) {
        if (streamName.isEmpty()) return;
        // value() gives null for a stream that is not in the map, and the QPointer gives null for
        // a view already destroyed; the frame is dropped in both cases.
        if (VideoWidget* view = m_views.value(streamName)) view->receiveFrame(frame);
    });
    // Results come from the engine's threads.
    connect(
        media, &ZvMediaWrapper::otherVideoResult, this,
        [this](QString streamName, bool success, QString error, int) {
            // Drops a result that was still queued when its stream was stopped or forgotten.
            if (streamName.isEmpty() || !m_views.contains(streamName)) return;
            emit cameraResult(streamName, success, error);
        },
        Qt::QueuedConnection);
}

QString DevicePageCore::startCamera(int index, VideoWidget* view) {
    // Connected before the start, so no early result is missed. A result sent during
    // startLocaleCamera waits in the event queue and is handled when the stream is in m_views and
    // the caller has stored the returned name.
    listenToCameras();
    const QString streamId =
        ZvMediaWrapper::instance()->startLocaleCamera(index, kCameraWidth, kCameraHeight, kCameraFps);
    if (!streamId.isEmpty()) m_views.insert(streamId, view);
    return streamId;
}

void DevicePageCore::stopCamera(const QString& streamId) {
    if (streamId.isEmpty()) return;
    // The view is taken out of the map before the engine is told to stop, so frames still on their
    // way find no receiver.
    m_views.remove(streamId);
    ZvMediaWrapper::instance()->stopLocalCamera(streamId);
}

void DevicePageCore::forgetCamera(const QString& streamId) { m_views.remove(streamId); }

CameraPreviewPair::CameraPreviewPair(DevicePageCore* core) : QObject(core), m_core(core) {
    connect(core, &DevicePageCore::cameraResult, this, &CameraPreviewPair::onResult);
}

QStackedWidget* CameraPreviewPair::buildStack(QWidget* parent, const char* name, const char* placeholderName,
                                              const char* placeholderPicture, const char* noVideoName,
                                              const char* viewName, VideoWidget** view) {
    auto* stack = new QStackedWidget(parent);
    stack->setObjectName(name);
    stack->setFixedSize(192, 108);
    // The pages are selected by position, so they must be added in the order of the Page enum:
    // placeholder 0, "no video" 1, view 2.
    stack->addWidget(picture(stack, placeholderName, placeholderPicture));
    stack->addWidget(picture(stack, noVideoName, ":/setting/setting/no-video.png"));
    *view = new VideoWidget(stack);
    (*view)->setObjectName(viewName);
    (*view)->setOutAspectRatioMode(VideoWidget::RendererAspectRatio);
    stack->addWidget(*view);
    stack->setCurrentIndex(PlaceholderPage);
    return stack;
}

void CameraPreviewPair::setOpenable(bool openable) {
    face.openButton->setEnabled(openable);
    board.openButton->setEnabled(openable);
}

CameraPreviewPair::Preview& CameraPreviewPair::otherOf(const Preview& preview) {
    // Compares addresses, so the argument has to be `face` or `board` itself; a copy of `face`
    // would give `face` back.
    return &preview == &face ? board : face;
}

void CameraPreviewPair::open(Preview& preview) {
    // The other preview is closed even if this list then turns out to have no current camera. This
    // keeps at most one preview with an index other than -1.
    close(otherOf(preview));
    preview.index = preview.list->currentIndex();
    if (preview.index == -1) return;
    preview.openButton->hide();
    preview.closeButton->show();
    // Shown but disabled is the mark of a preview that is opening. onResult looks for this state,
    // and the user cannot close the preview until a successful start enables the button.
    preview.closeButton->setEnabled(false);
    preview.streamId = m_core->startCamera(preview.index, preview.view);
    // A camera the engine no longer lists gets no stream and no result: fail now rather than wait.
    if (preview.streamId.isEmpty()) onResult(QString(), false, QString());
}

void CameraPreviewPair::close(Preview& preview) {
    qDebug() << "close";
    preview.closeButton->hide();
    preview.openButton->show();
    preview.openButton->setEnabled(true);
    // Has to be compared before the index is reset below. With `face` on camera 0 and `board`
    // closed at -1, the indexes differ and the stream is stopped. With equal indexes the engine's
    // stream is left alone and only its routing is dropped.
    if (preview.index != otherOf(preview).index)
        m_core->stopCamera(preview.streamId);
    else
        m_core->forgetCamera(preview.streamId);
    // Frames of the stopped stream are no longer routed here; one may still wait in the view.
    preview.view->discardWaitingFrame();
    preview.streamId.clear();
    preview.index = -1;
    preview.stack->setCurrentIndex(PlaceholderPage);
}

void CameraPreviewPair::closeRunning() {
    // A preview whose start failed has its close button hidden again, so it is skipped here and
    // keeps its "no video" picture.
    if (!face.closeButton->isHidden()) close(face);
    if (!board.closeButton->isHidden()) close(board);
}

void CameraPreviewPair::onResult(const QString& streamName, bool success, const QString& error) {
    Preview* preview = nullptr;
    // An empty name is the failed start of the preview that is opening without a stream.
    for (Preview* candidate : {&face, &board}) {
        // If `face` has just been opened without a stream, its close button is shown but disabled
        // and its streamId is empty, so an empty name picks it. A real name is compared with the
        // stored ids only.
        const bool opening = !candidate->closeButton->isHidden() && !candidate->closeButton->isEnabled();
        if (streamName.isEmpty() ? (opening && candidate->streamId.isEmpty())
                                 : (!candidate->streamId.isEmpty() && streamName == candidate->streamId))
            preview = candidate;
        if (preview) break;
    }
    if (!preview) return;
    if (success) {
        preview->stack->setCurrentIndex(VideoPage);
        preview->closeButton->setEnabled(true);
        return;
    }
    // The index is kept on failure, so the text below names the camera that was tried even if the
    // list's choice has moved on since.
    preview->closeButton->hide();
    preview->openButton->show();
    preview->stack->setCurrentIndex(NoVideoPage);
    // The user reads the client's own (translated) words; the engine's text is for the log.
    const QString camera = preview->list->itemText(preview->index);
    if (streamName.isEmpty()) {
        qWarning() << "camera preview:" << camera << "is no longer listed by the engine";
        emit openFailed(preview == &face, tr("The camera is no longer attached"));
        return;
    }
    qWarning() << "camera preview of" << camera << "failed:" << error;
    emit openFailed(preview == &face, tr("The camera \"%1\" could not be opened.").arg(camera));
}

namespace DeviceVolumes {

QSlider* buildSlider(QWidget* parent, const char* name, int minimumWidth, int maximumWidth) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(name);
    slider->setMinimumWidth(minimumWidth);
    slider->setMaximumWidth(maximumWidth);
    // The groove is 5 px high; the handle's margin of -5 px adds 5 above and 5 below, making it 15
    // high to match its width of 15.
    slider->setStyleSheet(
        "QSlider::groove:horizontal{height: 5px; background: rgba(244, 244, 244);}"
        "QSlider::sub-page:horizontal{background: rgba(51, 51, 51);}"
        "QSlider::handle:horizontal{width: 15px; margin: -5px 0; border-image: url(:/setting/setting/vol-btn.png);}");
    slider->setEnabled(false);
    return slider;
}

// The first volumesRead after the call deletes `once` and the connection with it, so a later
// reading neither moves the sliders nor connects them a second time. Destroying the owner earlier
// cancels the wait. Both sliders must be non-null and still exist when the reading arrives.
void readInto(QObject* owner, QSlider* microphone, QSlider* speaker) {
    ZvMediaWrapper* media = ZvMediaWrapper::instance();
    auto* once = new QObject(owner);
    QObject::connect(media, &ZvMediaWrapper::volumesRead, once, [once, media, microphone, speaker](int mic, int sound) {
        delete once;
        for (auto [slider, value] : {std::pair<QSlider*, int>{microphone, mic}, {speaker, sound}}) {
            // The range is set before the value because setValue clamps to it: within a new
            // slider's 0 to 99, a volume of 200 would end up as 99.
            slider->setRange(0, kVolumeMax);
            slider->setSingleStep(kVolumeStep);
            slider->setValue(value);
            slider->setEnabled(true);
        }
        QObject::connect(microphone, &QSlider::valueChanged, media, &ZvMediaWrapper::setMicVolume);
        QObject::connect(speaker, &QSlider::valueChanged, media, &ZvMediaWrapper::setSoundVolume);
    });
    // Requested only after the connection is made, so the answer finds its receiver.
    media->requestVolumes();
}

}  // namespace DeviceVolumes
