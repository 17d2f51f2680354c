/*
 * Runs two camera previews directly on ZvMediaWrapper and supplies the volume sliders and level
 * meters. The constructor connects nothing, so listenToEngine has to run before open for frames
 * and results to arrive. open stores the stream's name in its preview, onFrame and onResult match
 * incoming names against the two stored ones, and close clears the name, which ends the routing.
 * The close button's shown and enabled states tell whether a preview is closed, opening or
 * running.
 */
#include "settings/devicepanelparts.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDebug>
#include <QLabel>
#include <QSlider>
#include <QStackedWidget>

#include "common/mtr_audio_display.h"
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

CameraPreviewPair::CameraPreviewPair(QObject* parent) : QObject(parent) {}

QStackedWidget* CameraPreviewPair::buildStack(QWidget* parent, const char* name, const char* placeholderName,
                                              const char* placeholderPicture, const char* noVideoName,
                                              const char* viewName, VideoWidget** view) {
    auto* stack = new QStackedWidget(parent);
    stack->setObjectName(name);
    stack->setFixedSize(192, 108);
    // The order of the addWidget calls fixes the page numbers that setCurrentIndex uses later:
    // placeholder, "no video", then the view.
    stack->addWidget(picture(stack, placeholderName, placeholderPicture));
    stack->addWidget(picture(stack, noVideoName, ":/setting/setting/no-video.png"));
    *view = new VideoWidget(stack);
    (*view)->setObjectName(viewName);
    (*view)->setOutAspectRatioMode(VideoWidget::RendererAspectRatio);
    stack->addWidget(*view);
    stack->setCurrentIndex(PlaceholderPage);
    return stack;
}

void CameraPreviewPair::listenToEngine() {
    ZvMediaWrapper* media = ZvMediaWrapper::instance();
    // With a member function as the slot, UniqueConnection keeps a repeated call from delivering
    // each frame twice.
    connect(media, &ZvMediaWrapper::otherVideoFrame, this, &CameraPreviewPair::onFrame, Qt::UniqueConnection);
    // Results come from the engine's threads.
    connect(
        media, &ZvMediaWrapper::otherVideoResult, this,
        [this](QString streamName, bool success, QString error, int) { onResult(streamName, success, error); },
        Qt::QueuedConnection);
}

CameraPreviewPair::Preview& CameraPreviewPair::otherOf(const Preview& preview) {
    // Tells the two apart by address, so callers must pass `face` or `board` by reference, not a
    // copy.
    return &preview == &face ? board : face;
}

void CameraPreviewPair::open(Preview& preview) {
    close(otherOf(preview));
    preview.index = preview.list->currentIndex();
    // An empty list has the current index -1; by then the other preview is already closed, and
    // this one keeps its open button.
    if (preview.index == -1) return;
    preview.openButton->hide();
    preview.closeButton->show();
    // Stays disabled until onResult reports success. Shown but disabled is also how onResult
    // recognises the preview that is opening.
    preview.closeButton->setEnabled(false);
    preview.streamId = ZvMediaWrapper::instance()->startLocaleCamera(preview.index, kWidth, kHeight, kFps);
    // A camera the engine no longer lists gets no stream and no result: fail now rather than wait.
    if (preview.streamId.isEmpty()) onResult(QString(), false, tr("The camera is no longer attached"));
}

void CameraPreviewPair::close(Preview& preview) {
    qDebug() << "close";
    preview.closeButton->hide();
    preview.openButton->show();
    preview.openButton->setEnabled(true);
    // Evaluated before the index is reset. With `board` on camera 1 and `face` closed at -1, the
    // stream is stopped; with equal indexes it is not. The test for an empty name covers a preview
    // that never got a stream.
    if (preview.index != otherOf(preview).index && !preview.streamId.isEmpty())
        ZvMediaWrapper::instance()->stopLocalCamera(preview.streamId);
    // Frames of the stopped stream are no longer routed here; one may still wait in the view.
    preview.view->discardWaitingFrame();
    preview.streamId.clear();
    preview.index = -1;
    preview.stack->setCurrentIndex(PlaceholderPage);
}

void CameraPreviewPair::closeRunning() {
    // isHidden() reflects the button's own state, so a preview is closed even when the page around
    // it is not visible.
    if (!face.closeButton->isHidden()) close(face);
    if (!board.closeButton->isHidden()) close(board);
}

void CameraPreviewPair::onResult(const QString& streamName, bool success, const QString& error) {
    Preview* preview = nullptr;
    // An empty name is the failed start of the preview that is opening without a stream.
    for (Preview* candidate : {&face, &board}) {
        // An empty name matches only a preview that is opening and has no stream. A result that
        // arrives after close finds the stored name cleared, matches neither preview and is
        // dropped.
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
    preview->closeButton->hide();
    preview->openButton->show();
    preview->stack->setCurrentIndex(NoVideoPage);
    // The text is passed on as received: the translated one from open for an empty name, otherwise
    // what the engine reported.
    emit openFailed(preview == &face, error);
}

// Every frame is offered to both previews. A closed preview has an empty streamId, so the
// emptiness test keeps a frame without a name from matching it.
void CameraPreviewPair::onFrame(const QString& streamName, const VideoFrame& frame) {
    // The view converts every frame itself.
    if (!face.streamId.isEmpty() && streamName == face.streamId) face.view->receiveFrame(frame);
    if (!board.streamId.isEmpty() && streamName == board.streamId) board.view->receiveFrame(frame);
}

namespace DeviceVolumes {

QSlider* buildSlider(QWidget* parent, const char* name, int minimumWidth, int maximumWidth) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(name);
    slider->setMinimumWidth(minimumWidth);
    slider->setMaximumWidth(maximumWidth);
    slider->setStyleSheet(
        "QSlider::groove:horizontal{height: 5px; background: rgba(244, 244, 244);}"
        "QSlider::sub-page:horizontal{background: rgba(51, 51, 51);}"
        "QSlider::handle:horizontal{width: 15px; margin: -5px 0; border-image: url(:/setting/setting/vol-btn.png);}");
    // readInto enables the slider once it holds the system's volume.
    slider->setEnabled(false);
    return slider;
}

void readInto(QObject* owner, QSlider* microphone, QSlider* speaker) {
    ZvMediaWrapper* media = ZvMediaWrapper::instance();
    auto* once = new QObject(owner);
    // `once` lives for a single reading: deleting it removes this connection, so the valueChanged
    // connections below are made once per call.
    QObject::connect(media, &ZvMediaWrapper::volumesRead, once, [once, media, microphone, speaker](int mic, int sound) {
        delete once;
        for (auto [slider, value] : {std::pair<QSlider*, int>{microphone, mic}, {speaker, sound}}) {
            slider->setRange(0, kVolumeMax);
            slider->setSingleStep(kVolumeStep);
            // Set while valueChanged is not yet connected to the media wrapper here, so showing
            // the volume does not write it back.
            slider->setValue(value);
            slider->setEnabled(true);
        }
        QObject::connect(microphone, &QSlider::valueChanged, media, &ZvMediaWrapper::setMicVolume);
        QObject::connect(speaker, &QSlider::valueChanged, media, &ZvMediaWrapper::setSoundVolume);
    });
    media->requestVolumes();
}

void feedMeter(mtr_audio_display* meter, bool microphone) {
    ZvMediaWrapper* media = ZvMediaWrapper::instance();
    // One handler serves both signals; they differ only in whether the local or the remote sound
    // feeds it. With the meter as context, the feed ends when the meter is destroyed.
    auto feed = [meter](QByteArray data, int, int) { meter->CalculateMaxPcm(data); };
    if (microphone) {
        QObject::connect(media, &ZvMediaWrapper::outLocalPcm, meter, feed);
    } else {
        QObject::connect(media, &ZvMediaWrapper::outRemotePcm, meter, feed);
    }
}

}  // namespace DeviceVolumes
