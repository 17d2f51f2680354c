// The teacher's screen and video-file page on the real capture engine (software GL under Xvfb). This
// process is a teacher in a room of the local signalling and media services, the signalling tests'
// peer program a student of the same room that plays its streams and prints what it receives. Each function runs in a
// process of its own: the engine starts once per process.
#include <QApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "../../video/testclips.h"
#include "../../wapper/signaltestlogin.h"
#include "../roompeer.h"
#include "capture/capturetestcontrol.h"
#include "capture/zuvashowmodule.h"
#include "clienttestmain.h"
#include "common/moption.h"
#include "common/serverconfig.h"
#include "localwebserver.h"
#include "room/video/obsvideoplayer.h"
#include "wapper/apiwrapper.h"
#include "wapper/apiwrapperprivate.h"
#include "wapper/signalopbase.h"
#include "wapper/signalsettings.h"
#include "wapper/zvmediawrapper.h"
#include "wapper/zvsignalwrapper.h"
#include "webtestlogin.h"
#include "widgets/videobar.h"
#include "widgets/videowidget.h"
#include "zvmediasdk.h"
#include "zvobs/zuvaoutput.h"
#include "zvobs/zuvapreviewwidget.h"
#include "zvobs/zvobssignal.h"

namespace {

constexpr int kWaitMs = 30000;
const QString kRoom = "room72";
constexpr int kOutputWidth = 640;
constexpr int kOutputHeight = 360;

QJsonObject json(const QByteArray& message) { return QJsonDocument::fromJson(message).object(); }

ObsVideoPlayer::Timings shortBar() {
    ObsVideoPlayer::Timings timings;
    timings.barDelayMs = 100;
    return timings;
}

}  // namespace

class ObsVideoPlayerTest : public QObject {
    Q_OBJECT
private:
    LocalWebServer m_server{LocalWebServer::Services::SignallingAndMedia};
    SignalTestLogin m_self{"teacher1", 1};
    RoomPeer m_peer{kWaitMs};

    // A shown teacher's page whose engine start-up has ended.
    std::unique_ptr<ObsVideoPlayer> readyPage(const ObsVideoPlayer::Timings& timings = shortBar()) {
        // The pointer away from the page: the tests send its entering and leaving themselves.
        QCursor::setPos(1270, 710);
        auto page = std::make_unique<ObsVideoPlayer>(timings, nullptr);
        page->setGeometry(0, 0, 640, 360);
        page->show();
        if (!QTest::qWaitFor([&] { return page->startUpEnded(); }, kWaitMs)) return nullptr;
        return page;
    }
    // The page records (type 101) the peer received since `from`.
    QList<QJsonObject> recordsSince(int from) const {
        QList<QJsonObject> out;
        for (const QByteArray& message : m_peer.rpcsSince(from, 101)) {
            const QJsonObject data = json(message).value("data").toObject();
            if (data.contains("pageType")) out << data;
        }
        return out;
    }
    // The peer leaves and joins again; the records it got for its new arrival, once this member has
    // answered it.
    QList<QJsonObject> recordsOnRejoin() {
        if (!m_peer.leave()) return {{{"error", "no leave"}}};
        const int from = m_peer.lineCount();
        if (!m_peer.join("student1", "2", kRoom) || !m_peer.heardEverythingSentBefore())
            return {{{"error", "no rejoin"}}};
        return recordsSince(from);
    }

private slots:
    void initTestCase() {
        // The general video profile, as the share publishes it.
        MOption* options = MOption::instance();
        const QVariantMap profile{
            {"cpu", 3},          {"width", kOutputWidth}, {"height", kOutputHeight}, {"maxbitrate", 600},
            {"minbitrate", 300}, {"targetbitrate", 500},  {"startbitrate", 400},     {"maxframerate", 15}};
        for (auto it = profile.begin(); it != profile.end(); ++it) options->setOption(it.value(), it.key(), "video");
        initAllSignalOps();
        QString error;
        QVERIFY2(m_server.start(error), qPrintable(error));
        // Started before the SDKs' threads are.
        QVERIFY(m_peer.start(m_server.selectUrl(), m_server.apiUrl()));
        SignalSettings::setForTests({m_server.selectUrl(), QString(32, 'a'), {"127.0.0.1"}});
        options->setOption(m_server.apiUrl(), ServerConfig::kMediaUrl, ServerConfig::kGroup);
        const QString entered = enterRoomAsTeacher(&m_self, kRoom, kWaitMs);
        QVERIFY2(entered.isEmpty(), qPrintable(entered));
        QVERIFY(m_peer.join("student1", "2", kRoom));
        logInAsRole("1", "U");
        QTRY_VERIFY_WITH_TIMEOUT(zuva::ZvMediaSdk::getInstance()->isInitFinished(), kWaitMs);
    }

    void cleanupTestCase() { m_peer.stop(); }

    // A screen share: the room hears the page (again for a later joiner, not once it ended), frames
    // go to the share at the output size, and the page's end withdraws it.
    void screenShareAnnouncesAndHandsFramesToTheShare() {
        auto page = readyPage();
        QVERIFY(page && page->preview());
        QCOMPARE(page->pageId(), QString("VideoWidgetPage"));
        QSignalSpy frames(page.get(), &ObsVideoPlayer::desktopFrame);
        int from = m_peer.lineCount();
        page->playScreen(QRect(0, 0, 320, 240), 0);
        QTRY_COMPARE_WITH_TIMEOUT(recordsSince(from).size(), 1, kWaitMs);
        const QJsonObject record = recordsSince(from).first();
        QCOMPARE(record.value("pageType").toString(), QString("video"));
        QVERIFY(record.value("isVideo").isDouble());  // the integer 0, not false
        QCOMPARE(record.value("isVideo").toInt(), 0);
        QCOMPARE(record.value("videoTitle").toString(), QString("Desktop sharing"));
        QCOMPARE(page->preview()->getCurrentScene(), page->screenScene());

        QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 3, kWaitMs);
        const VideoFrame frame = frames.last().at(0).value<VideoFrame>();
        QCOMPARE(frame.width(), kOutputWidth);
        QCOMPARE(frame.height(), kOutputHeight);
        QCOMPARE(page->view()->framesDrawn(), 0u);

        QCOMPARE(recordsOnRejoin().size(), 1);
        page->stopScreen();
        QVERIFY(!page->screenScene());
        QVERIFY(page->preview()->isWholeDisconnect());
        QVERIFY(page->preview()->getCurrentScene());
        QCOMPARE(recordsOnRejoin().size(), 0);

        from = m_peer.lineCount();
        page.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!m_peer.rpcsSince(from, 105).isEmpty(), kWaitMs);
        QCOMPARE(json(m_peer.rpcsSince(from, 105).first()).value("data").toObject(),
                 (QJsonObject{{"pageId", "VideoWidgetPage"}}));
    }

    // A share started and stopped twenty times, then twenty times with a recording of the preview
    // running beside it, published as the classroom publishes it: every share's frames reach the
    // student, whose stream ends with each share; nothing crashes. A read-back that fails (the test
    // control) hands on no frame and the share goes on. Without a share or recording the engine's
    // render loop pauses.
    void screenShareStartsAndStopsTwentyTimes() {
        auto page = readyPage();
        QVERIFY(page && page->preview());
        QSignalSpy frames(page.get(), &ObsVideoPlayer::desktopFrame);
        ZvMediaWrapper* media = ZvMediaWrapper::instance();
        QTemporaryDir folder;
        for (int round = 0; round < 40; ++round) {
            const QString name = QString("round %1").arg(round);
            if (round == 20) {
                page->preview()->startRecord(folder.filePath("beside.flv"), 1);
                QTRY_VERIFY_WITH_TIMEOUT(page->preview()->output()->RecordingActive(), kWaitMs);
            }
            const int from = m_peer.lineCount();
            media->startVideoPublish();
            page->playScreen(QRect(0, 0, 320, 240), 0);
            // Frames of this share at the student (a mean is printed every 15th frame).
            QTRY_VERIFY2_WITH_TIMEOUT(!m_peer.since(from, "MEAN video ").isEmpty(), qPrintable(name), kWaitMs);
            if (round == 5) {
                const long failed = capturetest::failedReadBacks();
                capturetest::failReadBacks(3);
                capturetest::failMaps(2);
                QTRY_COMPARE_WITH_TIMEOUT(capturetest::failedReadBacks(), failed + 5, kWaitMs);
                const int after = frames.count();
                QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= after + 3, kWaitMs);
                const int later = m_peer.lineCount();
                QTRY_VERIFY_WITH_TIMEOUT(!m_peer.since(later, "MEAN video ").isEmpty(), kWaitMs);
            }
            page->stopScreen();
            media->stopVideoPublish();
            QTRY_VERIFY2_WITH_TIMEOUT(!m_peer.since(from, "END video").isEmpty(), qPrintable(name), kWaitMs);
        }
        QVERIFY(page->preview()->output()->RecordingActive());
        page->preview()->stopRecorde();
        QTRY_VERIFY_WITH_TIMEOUT(!page->preview()->output()->RecordingActive(), kWaitMs);
        QVERIFY(QFileInfo(folder.filePath("beside.flv")).size() > 0);
        page.reset();
        QTRY_VERIFY_WITH_TIMEOUT(zv_obs_render_idle(), 2000);
    }

    // A video file: frames to the view, the bar follows and controls it, its sound is decoded; a screen
    // share over it gives the video back when it ends.
    void videoFilePlaysUnderTheBar() {
        QTemporaryDir folder;
        const QString clip = folder.filePath("lesson clip.webm");
        QCOMPARE(TestClips::make(TestClips::WebM, clip, 300), QString());
        auto page = readyPage();
        QVERIFY(page && page->preview());
        QSignalSpy sound(ZvObsSignal::instance(), &ZvObsSignal::audioFrameCallback);
        const int from = m_peer.lineCount();
        page->play(clip);
        QTRY_COMPARE_WITH_TIMEOUT(recordsSince(from).size(), 1, kWaitMs);
        const QJsonObject record = recordsSince(from).first();
        QCOMPARE(record.value("isVideo").toInt(), 1);
        QCOMPARE(record.value("videoTitle").toString(), QString("lesson clip"));

        QTRY_VERIFY_WITH_TIMEOUT(page->view()->framesDrawn() > 0, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(page->bar()->slider()->maximum() >= 9, kWaitMs);  // 10 s of clip
        QVERIFY(!sound.isEmpty() || sound.wait(kWaitMs));

        ZuVaPreviewWidget* preview = page->preview();
        const QString source = preview->getVideoSourceName();
        QTRY_VERIFY_WITH_TIMEOUT(preview->isVideoStarted(source), kWaitMs);
        emit page->bar()->pause(true);  // the bar's pause: the engine holds the source
        QTRY_VERIFY_WITH_TIMEOUT(!preview->isVideoStarted(source), kWaitMs);
        QVERIFY(!page->bar()->playButton()->isChecked());
        emit page->bar()->sliderChanged(2000);
        QCOMPARE(preview->getVideoPos(), 2000);
        obs_source_t* engineSource = obs_get_source_by_name(source.toUtf8().constData());
        QVERIFY(engineSource);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(obs_source_media_get_time(engineSource) - 2000) <= 200, kWaitMs);
        obs_source_release(engineSource);
        emit page->bar()->pause(false);
        QTRY_VERIFY_WITH_TIMEOUT(preview->isVideoStarted(source), kWaitMs);
        QVERIFY(page->bar()->playButton()->isChecked());

        obs_scene* videoScene = page->videoScene();
        page->playScreen(QRect(0, 0, 200, 100));
        QCOMPARE(preview->getCurrentScene(), page->screenScene());
        page->stopScreen();
        QCOMPARE(preview->getCurrentScene(), videoScene);
        QVERIFY(!preview->isWholeDisconnect());
        const std::uint64_t drawn = page->view()->framesDrawn();
        QTRY_VERIFY_WITH_TIMEOUT(page->view()->framesDrawn() > drawn, kWaitMs);
    }

    // Asked before the engine's start-up ended: the last share runs at its end, a play stopped before
    // then does not.
    void requestsBeforeTheStartUpRunAtItsEnd() {
        const int from = m_peer.lineCount();
        auto page = std::make_unique<ObsVideoPlayer>(shortBar(), nullptr);
        QVERIFY(!page->startUpEnded());
        page->play("/nonexistent/clip.webm");
        page->stop();
        page->playScreen(QRect(0, 0, 100, 100));
        page->playScreen(QRect(0, 0, 320, 240));
        QTRY_VERIFY_WITH_TIMEOUT(page->startUpEnded(), kWaitMs);
        QVERIFY(page->screenScene());
        QVERIFY(!page->videoScene());
        QVERIFY(m_peer.heardEverythingSentBefore());
        QCOMPARE(recordsSince(from).size(), 1);
    }

    // Without a preview (the engine failed to start, or a student) the page shows its view and bar
    // and its operations do nothing.
    void failedStartUpLeavesNoPreview() {
        capturetest::failNextVideoReset();
        checkNothingRunsWithoutAPreview();
    }
    void studentPageHasNoPreview() {
        logInAsRole("2", "U");
        checkNothingRunsWithoutAPreview();
        logInAsRole("1", "U");
    }

    // The bar shows once the pointer rests on the page and hides once it has left.
    void barFollowsThePointer() {
        auto page = readyPage();
        QVERIFY(page);
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(page.get(), &enter);
        QTRY_VERIFY_WITH_TIMEOUT(page->bar()->isVisible(), kWaitMs);
        QCOMPARE(page->bar()->width(), page->width() - 40);
        QCOMPARE(page->bar()->y(), page->height() - 40 - 1);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(page.get(), &leave);
        QVERIFY(page->bar()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!page->bar()->isVisible(), kWaitMs);
    }

    void barDelayRealtime() {
        auto page = readyPage(ObsVideoPlayer::Timings{});
        QVERIFY(page);
        QElapsedTimer rested;
        rested.start();
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(page.get(), &enter);
        QTRY_VERIFY_WITH_TIMEOUT(page->bar()->isVisible(), kWaitMs);
        QVERIFY(rested.elapsed() >= 2850);  // a coarse timer may fire up to 5 % early
    }

private:
    void checkNothingRunsWithoutAPreview() {
        const int from = m_peer.lineCount();
        auto page = readyPage();
        QVERIFY(page);
        QVERIFY(!page->preview());
        QVERIFY(page->view()->isVisible());
        page->playScreen(QRect(0, 0, 100, 100));
        page->play("/nonexistent/clip.webm");
        QTest::mouseClick(page.get(), Qt::LeftButton);
        QVERIFY(!page->isPause());
        page->updateScreenFull(QRect(0, 0, 10, 10));
        page->stopScreen();
        page->stop();
        logInAsRole("1", "U");  // the flower of the barrier is a teacher's
        QVERIFY(m_peer.heardEverythingSentBefore());
        QCOMPARE(recordsSince(from).size(), 0);
    }
};

ZV_QTEST_MAIN(ObsVideoPlayerTest)
#include "tst_obsvideoplayer.moc"
