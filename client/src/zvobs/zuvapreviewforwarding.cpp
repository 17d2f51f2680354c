// The preview widget's public calls that its parts carry out: scenes, sources, taps, sound,
// recording, and the playback of video files through the video tool.
#include <QDebug>
#include <QTimer>
#include <algorithm>

#include "zvobs/zuvaoutputowner.h"
#include "zvobs/zuvapreviewengine.h"
#include "zvobs/zuvapreviewwidget.h"
#include "zvobs/zuvascenemodel.h"
#include "zvobs/zvobsrecorder.h"
#include "zvobs/zvobsvideotool.h"

using namespace zvpreview;

// ---- scenes ---------------------------------------------------------------------------------------

obs_scene* ZuVaPreviewWidget::addScene(bool withLogo) {
    // When no scene can be created, null is returned before the logo or the item order is touched.
    obs_scene* scene = m_scenes->createScene();
    if (!scene) return nullptr;
    if (withLogo) addLogo();
    setSceneItemFirst(true);
    return scene;
}

// Takes a scene out in a fixed order: its sources are forgotten, it is detached from the list, a
// successor is chosen, and only then is it disposed of. An unknown scene is ignored.
void ZuVaPreviewWidget::removeScene(obs_scene* scene, bool switchToOther) {
    qInfo() << "removeScene scene:" << static_cast<void*>(scene);
    // The position has to be read before the scene is detached, because it decides which neighbour
    // takes over.
    const int position = m_scenes->indexOf(scene);
    if (position < 0) return;
    m_sources->forgetScene(scene);
    m_scenes->detach(scene);
    // The list is read after detaching, so the old position now names the following scene.
    // Removing B from A, B, C leaves A, C and picks index min(1, 1), which is C. Removing C picks
    // min(2, 1) = 1, which is B.
    const QList<obs_scene*> left = m_scenes->scenes();
    const bool wasCurrent = scene == m_scenes->current();
    // Without switching, the current scene is cleared whichever scene was removed. This goes
    // through SetCurrentScene, so output channel 0 is not reassigned here.
    if (!switchToOther) {
        SetCurrentScene(nullptr);
    } else if (!left.isEmpty()) {
        // The scene now at the removed one's place, or the new last one when it was the last.
        changeCurrentScene(left.at(std::min(position, int(left.size()) - 1)));
    } else if (wasCurrent) {
        SetCurrentScene(nullptr);
    }
    // Disposal comes last, after the pointer's final use above and after another scene or none has
    // become current.
    m_scenes->dispose(scene);
}

// Passing false keeps removeScene from putting each remaining scene on the output in turn while
// the list is being emptied.
void ZuVaPreviewWidget::clearAllScenes() {
    for (obs_scene* scene : m_scenes->scenes()) removeScene(scene, false);
}

// Clears in bulk instead of scene by scene, yet in the same order as removeScene: first the
// records about sources, then the scenes they belong to.
void ZuVaPreviewWidget::clearScenes() {
    m_sources->forgetAll();
    m_scenes->clear();
}

obs_scene* ZuVaPreviewWidget::getCurrentScene() const { return m_scenes->current(); }
QList<obs_scene*> ZuVaPreviewWidget::scenes() const { return m_scenes->scenes(); }
// Changes only the model's current scene. To put the scene on the engine's output as well, use
// changeCurrentScene.
void ZuVaPreviewWidget::SetCurrentScene(obs_scene* scene) { m_scenes->setCurrent(scene); }

// Performs a full switch: the video tool is put away, the model is updated, and the scene is
// placed on the output. A null scene empties the output.
void ZuVaPreviewWidget::changeCurrentScene(obs_scene* scene) {
    // The tool's source name and rectangle were set for a video of the scene being left, so the
    // tool is disarmed and hidden until onSliderPosChanged arms it again.
    m_toolArmed = false;
    emit videoToolShow(false);
    SetCurrentScene(scene);
    // Channel 0 carries the scene. The engine takes its own reference for the channel, and
    // obs_scene_get_source adds none, so nothing has to be released here.
    obs_set_output_source(0, scene ? obs_scene_get_source(scene) : nullptr);
    // Runs after the switch, so that the pass works on the scene that is now current.
    if (scene) mediaBoxPass(scene);
}

void ZuVaPreviewWidget::setSceneLocked(bool locked) { m_scenes->setLocked(locked); }
bool ZuVaPreviewWidget::getSceneIsLocked() const { return m_scenes->locked(); }
void ZuVaPreviewWidget::setSceneItemFirst(bool first) { m_scenes->setItemFirst(first); }
bool ZuVaPreviewWidget::getSceneItemFirst() const { return m_scenes->itemFirst(); }
// The model's function is static and works on the item alone, so the item need not belong to the
// current scene.
void ZuVaPreviewWidget::setItemLocked(obs_scene_item* item, bool locked) {
    ZuVaSceneModel::setItemLocked(item, locked);
}
bool ZuVaPreviewWidget::getItemIsLocked(obs_scene_item* item) const { return ZuVaSceneModel::itemIsLocked(item); }
obs_scene_item* ZuVaPreviewWidget::getCurrentItem() const { return m_scenes->currentItem(); }

void ZuVaPreviewWidget::Nudge(int distance, MoveDir dir) { m_scenes->nudgeSelected(distance, dir); }
void ZuVaPreviewWidget::LogoSourceMoveTop() { m_scenes->moveLogosToTop(); }

// ---- sources --------------------------------------------------------------------------------------

void ZuVaPreviewWidget::addLogo() { m_sources->addLogo(); }
void ZuVaPreviewWidget::addLogo(const QString& path) { m_sources->addLogo(path); }
void ZuVaPreviewWidget::setLogo(const QString& path) { m_sources->setLogo(path); }
QString ZuVaPreviewWidget::getLogo() const { return m_sources->logo(); }
void ZuVaPreviewWidget::setDeinterlaced(bool on) { m_sources->setDeinterlaced(on); }
void ZuVaPreviewWidget::mainHide() { m_sources->toggleWatchedActive(); }
// Both slots make the same toggle call, so callers have to alternate between them. Two calls in a
// row to either one do not act as one.
void ZuVaPreviewWidget::mainShow() { mainHide(); }

// The trailing bool and string have no effect. Only the desktop and the rectangle are passed on.
QString ZuVaPreviewWidget::addDesktopRect(int desktopId, QRect rect, bool, QString) {
    return m_sources->addDesktopRect(desktopId, rect);
}

void ZuVaPreviewWidget::updateDesktopRect(QString name, int desktopId, QRect rect) {
    m_sources->updateDesktopRect(name, desktopId, rect);
}

void ZuVaPreviewWidget::addPPTWidgetRect(QWidget* widget) { m_sources->addWidgetRect(widget); }
void ZuVaPreviewWidget::onUpdateRectSize() { m_sources->updateNextPendingRect(); }
QHash<QWidget*, QString> ZuVaPreviewWidget::watchedWidgets() const { return m_sources->watchedWidgets(); }

void ZuVaPreviewWidget::setDelayedDesktopRects(const QMap<QString, QVariant>& rects) {
    m_sources->setDelayedDesktopRects(rects);
}

void ZuVaPreviewWidget::addWin7Desktop(int desktopId, QString sourceName) {
    m_sources->addDelayedDesktop(desktopId, sourceName);
}

void ZuVaPreviewWidget::addDesktop(int desktopId) { m_sources->addDesktop(desktopId); }
bool ZuVaPreviewWidget::isExistDesktop() { return m_sources->isExistDesktop(); }
void ZuVaPreviewWidget::setIsExistDesktop(bool exist) { m_sources->setIsExistDesktop(exist); }
QMap<QString, QVariant> ZuVaPreviewWidget::getDesktopInfo() { return m_sources->desktopInfo(); }
void ZuVaPreviewWidget::addWindows(const QVariant& windowId) { m_sources->addWindow(windowId); }
bool ZuVaPreviewWidget::isExistWindow(const QVariant& windowId) const { return m_sources->isExistWindow(windowId); }
QMap<QString, QVariant> ZuVaPreviewWidget::getWindowsInfo() { return m_sources->windowsInfo(); }

// The second bool and the two numbers have no effect. Only the device and the chroma key choice
// reach m_sources.
void ZuVaPreviewWidget::addCamera(const QString& device, bool chromaKey, bool, int, int) {
    m_sources->addCamera(device, chromaKey);
}

// The width of the widget's video settings goes along with the camera, so the answer can depend on
// those settings as well as on the device.
QString ZuVaPreviewWidget::getCameraMaxResolution(obs_source* camera) {
    return m_sources->cameraMaxResolution(camera, m_videoInfo.width);
}

QList<int> ZuVaPreviewWidget::getCameraVideoFormat(obs_source* camera) { return m_sources->cameraVideoFormats(camera); }

void ZuVaPreviewWidget::setCameraIsMax(bool on) { m_sources->setCameraIsMax(on); }
void ZuVaPreviewWidget::setCameraPIsMax(bool on) { m_sources->setCameraPIsMax(on); }
QMap<QString, QVariant> ZuVaPreviewWidget::getCamerasInfo() { return m_sources->camerasInfo(); }

// The signal is sent only when m_sources hands over a failed camera, so a call with none waiting
// stays silent.
void ZuVaPreviewWidget::onOpenCameraFailed() {
    QString name;
    if (m_sources->takeFailedCamera(&name)) emit openCameraFailed(name);
}

// Waits for a source to appear. It must be run by a QTimer's signal, since the source's name is
// read from that timer's "name" property. A direct call finds no sender and returns.
void ZuVaPreviewWidget::onSetCameraPassword() {
    auto* timer = qobject_cast<QTimer*>(sender());
    if (!timer) return;
    // While no source has this name, the timer is left as it is, so a repeating one will try again
    // on its next tick.
    obs_source_t* source = obs_get_source_by_name(timer->property("name").toString().toUtf8().constData());
    if (!source) return;
    // Only the existence of the source matters, so the reference gained by the lookup is given
    // back at once.
    obs_source_release(source);
    // The timer is deleted through the event loop, because this code runs inside the timer's own
    // signal.
    timer->deleteLater();
}

void ZuVaPreviewWidget::addPicture(const QString& path, bool first) { m_sources->addPicture(path, first); }

void ZuVaPreviewWidget::addText(const QString& text, const QFont& font, const QColor& color) {
    m_sources->addText(text, font, color);
}

// When the video cannot be added, nothing is announced and the boxes are not looked at again.
void ZuVaPreviewWidget::addVideo(const QString& path, bool useVlc) {
    if (!m_sources->addVideo(path, useVlc)) return;
    // The pass has to follow the adding, so that it can take the new video into account.
    mediaBoxPass(m_scenes->current());
    // Sent as true without asking the source, unlike getVideoStarted, which looks up the pause
    // state first.
    emit videoIsStarted(true);
}

// ---- raw frame source -----------------------------------------------------------------------------

void ZuVaPreviewWidget::addYuvWidget() { m_sources->addRawSource(); }
// The bytes carry no dimensions of their own, so width and height have to describe exactly the
// data passed with them.
void ZuVaPreviewWidget::setYuv(const QByteArray& data, int width, int height) {
    m_sources->setRawFrame(data, width, height);
}
void ZuVaPreviewWidget::setYuvSize(int width, int height) { m_sources->setRawSize(width, height); }
QSize ZuVaPreviewWidget::rawFrameSize() const { return m_sources->rawFrameSize(); }
bool ZuVaPreviewWidget::rawFrameAllocated() const { return m_sources->rawFrameAllocated(); }

// ---- taps -----------------------------------------------------------------------------------------

void ZuVaPreviewWidget::startGetVideo() { m_taps->startRaw(getVideoSize()); }
void ZuVaPreviewWidget::stopGetVideo() { m_taps->stopRaw(); }
bool ZuVaPreviewWidget::isGetVideo() const { return m_taps->rawOn(); }
void ZuVaPreviewWidget::startGetVideoImage() { m_taps->startImage(getVideoSize()); }
void ZuVaPreviewWidget::stopGetVideoImage() { m_taps->stopImage(); }
// The queries for images, thumbnails and whole frames answer true when the tap is off. This is the
// reverse of isGetVideo, which answers true when its tap is on.
bool ZuVaPreviewWidget::isVideoImageDisconnect() const { return m_taps->imageOff(); }
// The thumbnail tap takes its format from m_thumbInfo, while the raw, image and whole taps start
// with getVideoSize.
void ZuVaPreviewWidget::startGetThumbVideo() { m_taps->startThumb(m_thumbInfo); }
void ZuVaPreviewWidget::stopGetThumbVideo() { m_taps->stopThumb(); }
bool ZuVaPreviewWidget::isThumbDisconnect() const { return m_taps->thumbOff(); }
void ZuVaPreviewWidget::startGetWholeVideo(bool data) { m_taps->startWhole(getVideoSize(), data); }
void ZuVaPreviewWidget::stopGetWholeVideo() { m_taps->stopWhole(); }
bool ZuVaPreviewWidget::isWholeDisconnect() const { return m_taps->wholeOff(); }
// The user pointer is passed on as it is, so whatever it points to has to stay valid until the
// callback is removed or replaced.
void ZuVaPreviewWidget::setYuvCallback(YuvCallback fn, void* user) { m_taps->setYuvCallback(fn, user); }
void ZuVaPreviewWidget::removeYuvCallback() { m_taps->removeYuvCallback(); }
// No size comes with the data, so it is taken to be a frame of the size getVideoSize returns at
// this moment.
void ZuVaPreviewWidget::setVideoData(const QByteArray& data) { m_taps->injectVideo(data, getVideoSize()); }

// Sends the data straight out as a signal, without going through m_taps. The size reported is the
// one in m_thumbInfo, and the length of the data is not compared with it.
void ZuVaPreviewWidget::setThumbVideoData(const QByteArray& data) {
    emit thumbVideoDataChanged(data, m_thumbInfo.width, m_thumbInfo.height);
}

std::uint64_t ZuVaPreviewWidget::droppedVideoFrames() const { return m_taps->droppedVideoFrames(); }
std::uint64_t ZuVaPreviewWidget::droppedImages() const { return m_taps->droppedImages(); }
std::uint64_t ZuVaPreviewWidget::thumbFramesSeen() const { return m_taps->thumbFramesSeen(); }

// ---- sound ----------------------------------------------------------------------------------------

QString ZuVaPreviewWidget::addAudioSource() { return m_taps->addAudioSource(); }
void ZuVaPreviewWidget::destroyAudioSource(const QString& name) { m_taps->destroyAudioSource(name); }

void ZuVaPreviewWidget::setAudioData(const QString& name, const QByteArray& pcm, int sampleRate, int channels,
                                     int fromEngine, const obs_source_audio* engineAudio) {
    m_taps->setAudioData(name, pcm, sampleRate, channels, fromEngine, engineAudio);
}

void ZuVaPreviewWidget::setTimeAudioData(const QString& name, const QByteArray& pcm, int sampleRate, int channels,
                                         int third, unsigned long long timestamp) {
    // Timed sound goes to the recorder and not to m_taps, unlike setAudioData. With no recorder
    // set, the block is dropped without notice.
    if (ZvObsRecorder* recorder = m_output->recorder())
        recorder->setTimeAudioData(name, pcm, sampleRate, channels, third, timestamp);
}

long long ZuVaPreviewWidget::pcmTimestamp(const QString& name) const { return m_taps->pcmTimestamp(name); }
int ZuVaPreviewWidget::getSpaceChannel() const { return m_taps->spaceChannel(); }
void ZuVaPreviewWidget::stopGetAudio() { m_taps->stopMix(); }

// Puts the default playback and recording devices back on their channels. The capture kinds named
// here are the CoreAudio ones of macOS. Channel 0 is not used for sound, since changeCurrentScene
// places the scene there.
void ZuVaPreviewWidget::resetAudio() {
    ResetAudioDevice("coreaudio_output_capture", "default", "Basic.DesktopDevice1", 1);
    ResetAudioDevice("coreaudio_input_capture", "default", "Basic.AuxDevice1", 3);
}

void ZuVaPreviewWidget::ResetAudioDevice(const char* kind, const char* deviceId, const char* name, int channel) {
    m_taps->resetAudioDevice(kind, deviceId, name, channel);
}

// ---- recording and streaming ----------------------------------------------------------------------

void ZuVaPreviewWidget::setRecorder(ZvObsRecorder* recorder) { m_output->setRecorder(recorder); }
ZuvaOutput* ZuVaPreviewWidget::output() const { return m_output->output(); }

// This overload records at the widget's own video size, whereas the next one gets its window,
// title and size from the caller.
void ZuVaPreviewWidget::startRecord(const QString& path, int level) {
    m_output->startRecord(path, level, getVideoSize());
}

void ZuVaPreviewWidget::startRecord(const QString& path, void* window, const QString& title, const QSize& size,
                                    int level, bool flag) {
    m_output->startRecord(path, window, title, size, level, flag);
}

void ZuVaPreviewWidget::stopRecorde() { m_output->stopRecord(); }

void ZuVaPreviewWidget::startWholeStream(int level, void* window, const QString& title, const QString& addr,
                                         const QString& key, bool auth, const QString& user, const QString& passwd,
                                         bool desktop) {
    m_output->startWholeStream(level, window, title, addr, key, auth, user, passwd, desktop);
}

void ZuVaPreviewWidget::stopWholeStream() { m_output->stopWholeStream(); }
void ZuVaPreviewWidget::startAndStopStream() { m_output->startAndStopStream(); }
void ZuVaPreviewWidget::setOffset(int left, int right, int top, int bottom) {
    m_output->setOffset(left, right, top, bottom);
}

void ZuVaPreviewWidget::updateRtmpService(int bitrate, const QString& server, const QString& key, bool useAuth,
                                          const QString& username, const QString& password) {
    m_output->updateRtmpService(bitrate, server, key, useAuth, username, password);
}

void ZuVaPreviewWidget::setMacId(const QString& id) { m_output->setMacId(id); }
void ZuVaPreviewWidget::changeWidget(void* window) { m_output->changeWidget(window); }
void ZuVaPreviewWidget::changeGame(const QString& title) { m_output->changeGame(title); }
void ZuVaPreviewWidget::changeDesktop(int id) { m_output->changeDesktop(id); }

// ---- video file playback --------------------------------------------------------------------------

void ZuVaPreviewWidget::onSliderPosChanged(QString input, int x, int y, int width, int height) {
    // Remembers which media source the tool controls and where it belongs. Pausing, seeking and
    // the state query below all use this name, so this slot has to run before them. Until it runs
    // again, they keep acting on the source named last.
    m_videoSourceName = input;
    m_toolRect = QRect(x, y, width, height);
    // Stays set until changeCurrentScene clears it, so the tool does not carry over to another
    // scene.
    m_toolArmed = true;
    emit videoToolShow(true);
}

void ZuVaPreviewWidget::onPlayCallBack(int pos, int duration, QString input) {
    // The signal goes out for the progress of any source, so its receivers cannot tell from it
    // which video is meant.
    emit videoToolPosChanged(pos, duration);
    // The tool itself follows only the source it was opened for, and only while it is not hidden.
    // Without the name check, two playing videos would make its slider jump between their
    // positions.
    if (m_videoTool && !m_videoTool->isHidden() && input == m_videoSourceName) m_videoTool->onPosChanged(pos, duration);
}

// The flag says whether to play, while pauseVideo expects whether to pause, hence the negation:
// true resumes and false pauses.
void ZuVaPreviewWidget::onStartVideo(bool start) {
    m_videoStarted = start;
    m_sources->pauseVideo(m_videoSourceName, !start);
}

// Keeps the requested position in m_videoPos and then seeks in the source last named by
// onSliderPosChanged.
void ZuVaPreviewWidget::onVideoSeekChanged(int pos) {
    m_videoPos = pos;
    qInfo() << "seek" << m_videoSourceName;
    m_sources->seekVideo(m_videoSourceName, pos);
}

// Despite its name, this returns nothing. The answer arrives through the videoIsStarted signal.
void ZuVaPreviewWidget::getVideoStarted() { emit videoIsStarted(isVideoStarted(m_videoSourceName)); }

// Asks the engine about the named source and treats "not paused" as started.
bool ZuVaPreviewWidget::isVideoStarted(const QString& name) {
    obs_source_t* source = obs_get_source_by_name(name.toUtf8().constData());
    const bool started = !obs_source_is_pause(source);
    // The lookup added a reference. It is released only after the pause state has been read,
    // because the source may go away with it.
    obs_source_release(source);
    return started;
}

bool ZuVaPreviewWidget::isExistVideo() { return m_sources->isExistVideo(); }
void ZuVaPreviewWidget::setIsExistVideo(bool exist) { m_sources->setIsExistVideo(exist); }
// Reads the state held by m_sources and needs no source name, unlike the overload above, which
// asks the engine. The two can therefore give different answers.
bool ZuVaPreviewWidget::isVideoStarted() { return m_sources->isVideoPlaying(); }
void ZuVaPreviewWidget::setIsVideoStarted(bool playing) { m_sources->setIsVideoPlaying(playing); }
// Repeats for the current scene the same pass that follows a scene switch or a newly added video.
void ZuVaPreviewWidget::updateVideoToolItem() { mediaBoxPass(m_scenes->current()); }

void ZuVaPreviewWidget::updateScenec() {
    // Writes one separator line to the log for each item of the current scene and changes nothing.
    for (int n = 0, count = m_scenes->currentItems().size(); n < count; ++n) qInfo() << "---------------";
}
