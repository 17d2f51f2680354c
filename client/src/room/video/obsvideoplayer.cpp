/*
 * Turns requests to play a file or share a screen region into scenes of a capture preview, and
 * passes on the pictures and sound that come back. A request first waits for the engine's
 * start-up, then needs the preview, then gets a fresh scene and is announced to the room. File and
 * screen region each have their own flag and scene, so one can outlast the other. The screen flag
 * also decides where composed frames are shown. The started flag follows the preview and drives
 * the bar's button.
 */
#include "room/video/obsvideoplayer.h"

#include <QDebug>
#include <QFileInfo>
#include <QVBoxLayout>
#include <exception>
#include <utility>

#include "common/moption.h"
#include "wapper/apiwrapper.h"
#include "wapper/opaddwidgetpage.h"
#include "wapper/opremovewidgetpage.h"
#include "wapper/zvmediawrapper.h"
#include "wapper/zvsignalwrapper.h"
#include "widgets/hoveredvideobar.h"
#include "widgets/videobar.h"
#include "widgets/videowidget.h"
#include "zvobs/monitorinfo.h"
#include "zvobs/zuvapreviewwidget.h"
#include "zvobs/zvobslaunch.h"
#include "zvobs/zvobssignal.h"

namespace {

const QString kPageId = "VideoWidgetPage";
// The media sources hand their decoded sound on as interleaved 16-bit samples.
constexpr int kPcmBitsPerSample = 16;

}  // namespace

ObsVideoPlayer::ObsVideoPlayer(QWidget* parent) : ObsVideoPlayer(Timings{}, parent) {}

ObsVideoPlayer::ObsVideoPlayer(const Timings& timings, QWidget* parent) : QWidget(parent) {
    setPageId(kPageId, this);
    m_view = new VideoWidget(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);

    MOption* options = MOption::instance();
    m_videoInfo.fps = options->option("maxframerate", "video").toInt();
    m_videoInfo.width = options->option("width", "video").toInt();
    m_videoInfo.height = options->option("height", "video").toInt();
    m_view->setVideoSize(m_videoInfo.width, m_videoInfo.height);

    m_bar = (new HoveredVideoBar(this, timings.barDelayMs))->bar();

    ZvObsSignal* relay = ZvObsSignal::instance();
    // The signal gives the rate before the channels, setPcmData() takes the channels first; keep
    // the swap when changing either side.
    connect(relay, &ZvObsSignal::audioFrameCallback, this, [](int rate, int channels, int, int, QByteArray frame) {
        ZvMediaWrapper::instance()->setPcmData(frame, channels, rate, kPcmBitsPerSample);
    });
    connect(relay, &ZvObsSignal::signalPlayCallback, m_bar,
            [this](int pos, int duration, const QString&) { m_bar->updateSlider(pos, duration); });
    // The flag true leads to resume(), which stops the video, and false to pause(), which starts
    // it.
    connect(m_bar, &VideoBar::pause, this, [this](bool p) {
        if (p)
            resume();
        else
            pause();
    });
    connect(ZvSignalWrapper::instance(), &ZvSignalWrapper::otherUserIn, this, [this] {
        // A member who joins during a share gets the page too.
        if (m_videoOn || m_screenOn) OpAddWidgetPage::addPage(m_record);
    });

    // Comes last because the end of the start-up uses the bar and the video settings prepared
    // above.
    initObs();
}

ObsVideoPlayer::~ObsVideoPlayer() {
    OpRemoveWidgetPage::removePage(kPageId);
    // Both stops work on the preview, so they must run before it is deleted.
    if (m_videoOn) stop();
    if (m_screenOn) stopScreen();
    // The preview has no parent: it goes with the page.
    delete m_preview;
}

void ObsVideoPlayer::initObs() {
    ZvObsLaunch::instance()->launch(this, [this](bool ok) { onStartUpEnded(ok); });
}

bool ObsVideoPlayer::isCanObs() { return ZuVaPreviewWidget::isCanObs(); }

void ObsVideoPlayer::onStartUpEnded(bool ok) {
    // Only the first report counts, so the preview is made at most once and kept requests run
    // once.
    if (m_startUpEnded) return;
    m_startUpEnded = true;
    if (!ok) qWarning() << "video page: the capture engine did not start; no screen or video sharing";
    if (ok && ApiWrapper::instance()->isLoginAsTeacher()) createPreview();
    // Runs after a failed start-up too: the kept requests then find no preview, are logged and
    // dropped.
    runKeptRequests();
}

void ObsVideoPlayer::createPreview() {
    try {
        // If the constructor throws, m_preview stays null, and hasPreview() turns later requests
        // away.
        m_preview = new ZuVaPreviewWidget(QColor("#5b5b5b"), m_videoInfo, OBSMode_Preview, nullptr);
    } catch (const std::exception& error) {
        qWarning() << "video page: no preview:" << error.what();
        return;
    }
    m_preview->hide();
    m_preview->addScene(true);
    connectPreview();
}

void ObsVideoPlayer::connectPreview() {
    connect(m_preview, &ZuVaPreviewWidget::videoDataChanged, this, &ObsVideoPlayer::onVideoData);
    // Sound reaches the media bridge through the relay connected in the constructor, so nothing is
    // done with it here.
    connect(m_preview, &ZuVaPreviewWidget::audioFrameCallback, this, [](int, int, int, int, QByteArray) {});
    connect(m_preview, &ZuVaPreviewWidget::videoToolPosChanged, this, [](int, int) {});
    // Milliseconds, as the bar gives them.
    connect(m_bar, &VideoBar::sliderChanged, m_preview, [this](qlonglong value) {
        if (m_preview) m_preview->onVideoSeekChanged(int(value));
    });
}

void ObsVideoPlayer::runKeptRequests() {
    // The exchange empties the slot before the request runs. With both kept, the screen share runs
    // second, so its scene ends up the current one.
    if (m_keptPlay) play(*std::exchange(m_keptPlay, std::nullopt));
    if (m_keptScreen) playScreen(*std::exchange(m_keptScreen, std::nullopt));
}

void ObsVideoPlayer::onVideoData(const QByteArray& data, int width, int height) {
    const VideoFrame frame(data, width, height);
    // With a file and a screen share both on, the share wins and the page's own view gets no
    // frames.
    if (m_screenOn)
        emit desktopFrame(frame);
    else
        m_view->receiveFrame(frame);
    ZvMediaWrapper::instance()->setYuvData(data, width, height);
}

bool ObsVideoPlayer::hasPreview(const char* what) const {
    if (m_preview) return true;
    qInfo() << "video page:" << what << "without a capture preview ignored";
    return false;
}

obs_scene* ObsVideoPlayer::newCurrentScene() {
    obs_scene* scene = m_preview->addScene(true);
    m_preview->changeCurrentScene(scene);
    return scene;
}

void ObsVideoPlayer::sendRecord(int isVideo, const QString& title) {
    // The record stays in a member so that it can be sent again, to a member who joins later or
    // through AddWidgetPage().
    m_record["pageType"] = "video";
    m_record["isVideo"] = isVideo;
    m_record["videoTitle"] = title;
    OpAddWidgetPage::addPage(m_record);
}

void ObsVideoPlayer::playScreen(const QRect& rect, int) {
    qInfo() << "video page: start";
    if (!m_startUpEnded) {
        m_keptScreen = rect;
        return;
    }
    if (!hasPreview("screen share")) return;
    // From here on composed frames leave through desktopFrame instead of going to the page's view.
    m_screenOn = true;
    // A share started over a running one replaces its scene; without this the old scene would stay
    // in the preview with nothing here pointing to it.
    if (m_screenScene) m_preview->removeScene(m_screenScene, false);
    m_preview->startGetWholeVideo(true);
    m_screenScene = newCurrentScene();
    m_desktopSource = m_preview->addDesktopRect(screenIndexOf(this), rect, false, QString());
    sendRecord(0, tr("Desktop sharing"));
}

void ObsVideoPlayer::stopScreen() {
    // Cleared before the preview check, so a stop during the start-up cancels a share that has not
    // begun.
    m_keptScreen.reset();
    if (!hasPreview("stop of the screen share")) return;
    m_screenOn = false;
    if (m_screenScene) m_preview->removeScene(m_screenScene, false);
    m_screenScene = nullptr;
    // A file that still has its scene becomes the picture again and the capture goes on. Otherwise
    // the capture ends and a new scene takes the place of the removed one.
    if (m_videoScene) {
        m_preview->changeCurrentScene(m_videoScene);
    } else {
        m_preview->stopGetWholeVideo();
        newCurrentScene();
    }
}

void ObsVideoPlayer::play(const QString& path) {
    if (!m_startUpEnded) {
        m_keptPlay = path;
        return;
    }
    if (!hasPreview("video play")) return;
    m_videoOn = true;
    if (m_videoScene) m_preview->removeScene(m_videoScene, false);
    m_preview->startGetWholeVideo(true);
    m_videoScene = newCurrentScene();
    m_preview->addVideo(path, false);
    // baseName() ends at the first dot: "unit.one.mp4" is announced as "unit".
    sendRecord(1, QFileInfo(path).baseName());
}

void ObsVideoPlayer::stop() {
    qInfo() << "video page: stopPlay Video";
    // As in stopScreen(), a file asked for during the start-up is forgotten even though there is
    // no preview yet.
    m_keptPlay.reset();
    if (!hasPreview("stop of the video")) return;
    m_videoOn = false;
    m_preview->stopGetWholeVideo();
    if (m_videoScene) m_preview->removeScene(m_videoScene, false);
    m_videoScene = nullptr;
    newCurrentScene();
}

void ObsVideoPlayer::AddWidgetPage() { OpAddWidgetPage::addPage(m_record); }

void ObsVideoPlayer::updateScreenFull(QRect rect) {
    if (!hasPreview("screen region update")) return;
    // The page lives in the classroom window, which the preview watches.
    QWidget* classroom = window();
    // The preview's map leads from a watched widget to the name of its region; a widget it does
    // not watch gives an empty name.
    const QString name = m_preview->watchedWidgets().value(classroom);
    if (name.isEmpty()) {
        qInfo() << "video page: no watched region of the classroom window to update";
        return;
    }
    m_preview->updateDesktopRect(name, screenIndexOf(classroom), rect);
}

void ObsVideoPlayer::syncStarted() {
    // Takes over the preview's own state when it differs from the page's, so that the flag and the
    // bar's button match it. It does nothing while they agree.
    if (!m_preview || m_preview->getVideoIsStarted() == m_started) return;
    m_started = m_preview->getVideoIsStarted();
    m_bar->setPlaying(m_started);
}

void ObsVideoPlayer::pause() {
    if (!m_preview) return;
    // The flag may be out of date, and a stale true would make the next line skip the start.
    syncStarted();
    if (m_started) return;
    m_preview->onStartVideo(true);
    m_started = true;
    m_bar->setPlaying(true);
    qInfo() << "video page: started" << (m_preview->getVideoIsStarted() ? "true" : "false");
}

void ObsVideoPlayer::resume() {
    if (!m_preview) return;
    // The preview is told to stop even when the flag says it is not running; only the bar update
    // depends on the flag.
    m_preview->onStartVideo(false);
    if (!m_started) return;
    m_started = false;
    m_bar->setPlaying(false);
}

void ObsVideoPlayer::onPreviewChanged(bool) {}

void ObsVideoPlayer::setScreenRect(QRect) {}

void ObsVideoPlayer::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    syncStarted();
    qInfo() << "video page: started copy" << m_started;
    // Refreshes the flag right before the choice, so the press reverses what the preview is really
    // doing.
    syncStarted();
    if (m_started)
        resume();
    else
        pause();
}

void ObsVideoPlayer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The bar floats over the page outside the layout, so it is placed by hand: in a page 640 wide
    // it is 600 wide and starts at 20, with 1 pixel left below it.
    m_bar->setFixedWidth(width() - 40);
    m_bar->move(20, height() - m_bar->height() - 1);
}
