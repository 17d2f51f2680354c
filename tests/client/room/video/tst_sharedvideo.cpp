// The shared video page, its bar, the received-video page and the flowers offscreen. The page runs as
// teacher or student of a room on the local signalling server, the signalling tests' peer program the
// other member; the video is a clip made here, served over HTTP by a test server on 127.0.0.1.
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "../../downloaders/localhttpserver.h"
#include "../../video/solidframe.h"
#include "../../video/testclips.h"
#include "../../wapper/signaltestlogin.h"
#include "../roompeer.h"
#include "clienttestmain.h"
#include "common/moption.h"
#include "common/serverconfig.h"
#include "localwebserver.h"
#include "room/flowerplayer.h"
#include "room/video/playvideowidget.h"
#include "wapper/apiwrapper.h"
#include "wapper/apiwrapperprivate.h"
#include "wapper/signalopbase.h"
#include "wapper/signalsettings.h"
#include "wapper/zvmediawrapper.h"
#include "wapper/zvsignalwrapper.h"
#include "webtestlogin.h"
#include "widgets/videobar.h"

namespace {

constexpr int kWaitMs = 20000;
// Longer than the teacher's page takes to hear of the entering member and send to it.
constexpr int kLateJoinMs = 1000;
const QString kRoom = "room61";

// Qt 5's QTest::mouseMove carries no button: mouse events go to the slider directly.
void sendMouse(QWidget* to, QEvent::Type type, int x, Qt::MouseButtons buttons) {
    const QPoint local(x, to->height() / 2);
    QMouseEvent event(type, local, to->mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(to, &event);
}

QJsonObject json(const QByteArray& message) { return QJsonDocument::fromJson(message).object(); }

PlayVideoWidget::Timings shortPage() {
    PlayVideoWidget::Timings t;
    t.barDelayMs = 100;
    return t;
}

}  // namespace

class SharedVideoTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    LocalHttpServer m_http;
    LocalWebServer m_server{LocalWebServer::Services::SignallingOnly};
    SignalTestLogin m_self{"teacher1", 1};
    RoomPeer m_peer{kWaitMs};

    QString clip() const { return m_http.url("/clips/clip.mp4"); }

    // A page playing the clip, with a frame drawn and, unless `framesOnly`, a position reported.
    std::unique_ptr<PlayVideoWidget> playingPage(bool framesOnly = false) {
        auto page = std::make_unique<PlayVideoWidget>(shortPage(), nullptr);
        page->resize(1280, 720);
        page->show();
        QSignalSpy positions(page->player(), &MediaPlayer::positionChanged);
        page->play(clip());
        auto ready = [&] { return page->renderer()->framesDrawn() > 0 && (framesOnly || positions.count() > 0); };
        if (!QTest::qWaitFor(ready, kWaitMs)) return nullptr;
        return page;
    }
    // The type-110 messages the peer received since `from`.
    QList<QJsonObject> sharedVideoSince(int from) const {
        QList<QJsonObject> out;
        for (const QByteArray& message : m_peer.rpcsSince(from, 110)) out << json(message).value("data").toObject();
        return out;
    }
    // Whatever an earlier case sent has reached the peer, so a case counts only its own messages.
    bool peerHeardEarlierCases() { return m_peer.heardEverythingSentBefore(); }
    void rejoinPeer(const QString& account, const QString& role) {
        QVERIFY(m_peer.leave());
        QVERIFY(m_peer.join(account, role, kRoom));
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        initAllSignalOps();
        setAppDataPathForTesting(m_dir.path());
        QDir().mkpath(m_dir.filePath("clips"));
        QCOMPARE(TestClips::make(TestClips::Mp4, m_dir.filePath("clips/clip.mp4")), QString());
        m_http.routes().set_mount_point("/clips", m_dir.filePath("clips").toStdString());
        QVERIFY(m_http.start());
        MOption::instance()->setOption(QString("127.0.0.1:%1").arg(QUrl(m_http.url("/")).port()),
                                       ServerConfig::kContentHosts, ServerConfig::kGroup);

        QString error;
        QVERIFY2(m_server.start(error), qPrintable(error));
        SignalSettings::setForTests({m_server.selectUrl(), QString(32, 'a'), {}});
        const QString entered = enterRoomAsTeacher(&m_self, kRoom, kWaitMs);
        QVERIFY2(entered.isEmpty(), qPrintable(entered));
        QVERIFY(m_peer.start(m_server.selectUrl()));
        QVERIFY(m_peer.join("student1", "2", kRoom));
    }

    void cleanupTestCase() {
        m_peer.stop();
        m_http.stop();
    }

    // updateSlider, the button and the slider's mouse handling.
    void videoBar() {
        VideoBar bar;
        bar.resize(400, 40);
        bar.updateSliderUnit(1);
        bar.updateSlider(3725, 7322);
        QCOMPARE(bar.slider()->maximum(), 7322);
        QCOMPARE(bar.slider()->value(), 3725);
        QCOMPARE(bar.timeLabel()->text(), QString("01:02:05/02:02:02"));
        bar.updateSliderUnit(0);  // refused
        bar.updateSlider(10, 20);
        QCOMPARE(bar.timeLabel()->text(), QString("00:00:10/00:00:20"));

        QSignalSpy pause(&bar, &VideoBar::pause);
        bar.playButton()->click();
        QVERIFY(bar.playButton()->isChecked());
        QCOMPARE(pause.count(), 1);
        QCOMPARE(pause.first().at(0).toBool(), false);
        bar.setPlaying(false);
        QVERIFY(!bar.playButton()->isChecked());
        QCOMPARE(pause.count(), 1);

        // 600 s on a 300 px slider: moving follows the pointer, releasing in the middle picks 300 s.
        bar.updateSlider(0, 600);
        bar.show();
        QSlider* slider = bar.slider();
        slider->setFixedWidth(300);
        QSignalSpy changed(&bar, &VideoBar::sliderChanged);
        QSignalSpy moved(&bar, &VideoBar::sliderMoved);
        sendMouse(slider, QEvent::MouseButtonPress, 10, Qt::LeftButton);
        QVERIFY(bar.isDragging());
        sendMouse(slider, QEvent::MouseMove, 100, Qt::LeftButton);
        QCOMPARE(changed.last().at(0).toLongLong(), 200000);
        bar.updateSlider(50, 600);  // while pressed: label and range follow, the value does not
        QCOMPARE(bar.timeLabel()->text(), QString("00:00:50/00:10:00"));
        const int pressedValue = slider->value();
        QVERIFY(pressedValue != 50);
        QCOMPARE(moved.count(), 0);
        sendMouse(slider, QEvent::MouseButtonRelease, 150, Qt::NoButton);
        QVERIFY(!bar.isDragging());
        QCOMPARE(changed.last().at(0).toLongLong(), 300000);
        QCOMPARE(moved.count(), 1);
        QCOMPARE(moved.last().at(0).toInt(), 300000);
        QCOMPARE(slider->value(), 300);
        // Released left of the slider: a negative time goes out unchanged, the slider stays at 0.
        sendMouse(slider, QEvent::MouseButtonPress, 5, Qt::LeftButton);
        sendMouse(slider, QEvent::MouseButtonRelease, -30, Qt::NoButton);
        QCOMPARE(moved.last().at(0).toInt(), -60000);
        QCOMPARE(slider->value(), 0);
    }

    // Teacher: a click pauses and sends "2" then "3" with the last position; a second click resumes.
    void teacherToggle() {
        logInAsRole("1", "U");
        QVERIFY(peerHeardEarlierCases());
        auto page = playingPage();
        QVERIFY(page);
        QSignalSpy positions(page->player(), &MediaPlayer::positionChanged);
        QTRY_VERIFY_WITH_TIMEOUT(!positions.isEmpty(), kWaitMs);
        for (bool paused : {true, false}) {
            const int from = m_peer.lineCount();
            const qint64 position = positions.last().at(0).toLongLong();
            QTest::mouseClick(page->renderer(), Qt::LeftButton);
            QCOMPARE(page->isPaused(), paused);
            QVERIFY(page->bar()->playButton()->isChecked() == !paused);
            QTRY_COMPARE_WITH_TIMEOUT(sharedVideoSince(from).size(), 2, kWaitMs);
            const QList<QJsonObject> sent = sharedVideoSince(from);
            QCOMPARE(sent[0], (QJsonObject{{"isSuspend", !paused}, {"type", "2"}}));
            QCOMPARE(sent[1], (QJsonObject{{"type", "3"}, {"durationF", int(position)}}));
        }
    }

    // Teacher: a toggle before the player has told any position sends the position 0.
    void teacherToggleBeforeAnyPosition() {
        logInAsRole("1", "U");
        QVERIFY(peerHeardEarlierCases());
        PlayVideoWidget page(shortPage(), nullptr);
        page.resize(1280, 720);
        page.show();
        QSignalSpy positions(page.player(), &MediaPlayer::positionChanged);
        page.play(clip());
        const int from = m_peer.lineCount();
        // Sent straight to the page, so no event is handled between the play and the click.
        sendMouse(&page, QEvent::MouseButtonPress, 640, Qt::LeftButton);
        QVERIFY(positions.isEmpty());
        QVERIFY(page.isPaused());
        QTRY_COMPARE_WITH_TIMEOUT(sharedVideoSince(from).size(), 2, kWaitMs);
        const QList<QJsonObject> sent = sharedVideoSince(from);
        QCOMPARE(sent[0], (QJsonObject{{"isSuspend", false}, {"type", "2"}}));
        QCOMPARE(sent[1], (QJsonObject{{"type", "3"}, {"durationF", 0}}));
    }

    // Teacher: releasing the slider seeks and sends the position; left of the slider sends 0, right of
    // its end the duration (the bar itself emits the raw value).
    void teacherSlider() {
        logInAsRole("1", "U");
        QVERIFY(peerHeardEarlierCases());
        auto page = playingPage();
        QVERIFY(page);
        QSlider* slider = page->bar()->slider();
        page->bar()->show();
        QTRY_VERIFY_WITH_TIMEOUT(slider->width() > 100, kWaitMs);
        // Whole seconds of the clip's duration (just under 4 s).
        QTRY_VERIFY_WITH_TIMEOUT(slider->maximum() >= 3, kWaitMs);
        // The second under the pointer, in whole seconds.
        const int x = slider->width() * 3 / 4;
        const int second = x * slider->maximum() / slider->width();
        QVERIFY(second > 0);
        const int duration = int(page->player()->duration());
        // Twice the slider's width lies past the end.
        QVERIFY(duration > 0 && slider->maximum() * 2000 > duration);
        QSignalSpy moved(page->bar(), &VideoBar::sliderMoved);
        for (const auto& [x, sent] :
             {std::pair{x, second * 1000}, {-slider->width(), 0}, {slider->width() * 2, duration}}) {
            const int from = m_peer.lineCount();
            sendMouse(slider, QEvent::MouseButtonPress, 1, Qt::LeftButton);
            sendMouse(slider, QEvent::MouseButtonRelease, x, Qt::NoButton);
            QCOMPARE(moved.last().at(0).toInt(), x * slider->maximum() / slider->width() * 1000);
            // The player goes there at once (and plays on from there).
            QCOMPARE(page->player()->position(), qint64(sent));
            QTRY_COMPARE_WITH_TIMEOUT(sharedVideoSince(from).size(), 1, kWaitMs);
            QCOMPARE(sharedVideoSince(from)[0], (QJsonObject{{"type", "3"}, {"durationF", sent}}));
        }
    }

    // Another member entering gets the stored "1" message again, unchanged; a student's page sends none.
    // The entering member's join is answered late, so the message reaches it before its join answer
    // does, as it can on a loaded machine.
    void otherUserIn() {
        const QVariantMap info{{"type", "1"}, {"VideoUrl", clip()}, {"VideoName", "N"}};
        {
            logInAsRole("1", "U");
            QVERIFY(peerHeardEarlierCases());
            PlayVideoWidget page(shortPage(), nullptr);
            page.getVideoInfo(info);
            const int from = m_peer.lineCount();
            const QJsonObject lateJoin{{"user_id", "student1"},
                                       {"mode", "late"},
                                       {"path", "room/user/add.do"},
                                       {"delay_ms", kLateJoinMs},
                                       {"count", 1}};
            QVERIFY(m_server.post("/admin/fault", lateJoin).contains("rule"));
            rejoinPeer("student1", "2");
            QTRY_COMPARE_WITH_TIMEOUT(sharedVideoSince(from).size(), 1, kWaitMs);
            QCOMPARE(sharedVideoSince(from)[0], QJsonObject::fromVariantMap(info));
        }
        logInAsRole("2", "U");
        PlayVideoWidget student(shortPage(), nullptr);
        QVERIFY(!student.bar());
        const int from = m_peer.lineCount();
        rejoinPeer("student1", "2");
        QVERIFY(m_peer.heardEverythingSentBefore());
        QCOMPARE(sharedVideoSince(from).size(), 0);
    }

    // Student: follows pause, resume and position; the mouse does nothing and sends nothing.
    void studentFollows() {
        logInAsRole("2", "U");
        QVERIFY(peerHeardEarlierCases());
        auto page = playingPage();
        QVERIFY(page);
        const int from = m_peer.lineCount();
        QTest::mouseClick(page->renderer(), Qt::LeftButton);
        QVERIFY(!page->isPaused());
        page->pause(true);
        QVERIFY(page->isPaused());
        page->seekreceive(3000);
        QTRY_COMPARE_WITH_TIMEOUT(page->player()->position(), qint64(3000), kWaitMs);
        page->pause(false);
        QVERIFY(!page->isPaused());
        QVERIFY(m_peer.heardEverythingSentBefore());
        QCOMPARE(sharedVideoSince(from).size(), 0);
    }

    // The bar on a 1280 x 720 page: 1260 wide at (10, 623), shown and hidden after the delay.
    void barPlacement() {
        logInAsRole("1", "U");
        PlayVideoWidget page(shortPage(), nullptr);
        page.resize(1280, 720);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QCOMPARE(page.bar()->geometry(), QRect(10, 623, 1260, 40));
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(&page, &enter);
        QTRY_VERIFY_WITH_TIMEOUT(page.bar()->isVisible(), kWaitMs);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&page, &leave);
        QTRY_VERIFY_WITH_TIMEOUT(!page.bar()->isVisible(), kWaitMs);
        // A visit shorter than the delay changes nothing.
        QApplication::sendEvent(&page, &enter);
        QApplication::sendEvent(&page, &leave);
        QTest::qWait(300);
        QVERIFY(!page.bar()->isVisible());
    }

    // The same at the product's 3 s. The bar's timer is one of Qt's coarse timers, which may fire
    // up to 5 % early (2849 ms measured for 3000), so the bound is 95 %; the clock starts before
    // the event that starts the timer.
    void barRealtime() {
        logInAsRole("1", "U");
        PlayVideoWidget page;
        page.resize(1280, 720);
        page.show();
        const qint64 earliestMs = PlayVideoWidget::Timings().barDelayMs * 95 / 100;
        QElapsedTimer clock;
        clock.start();
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(&page, &enter);
        QTRY_VERIFY_WITH_TIMEOUT(page.bar()->isVisible(), 6000);
        QVERIFY2(clock.elapsed() >= earliestMs, qPrintable(QString::number(clock.elapsed())));
        clock.restart();
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&page, &leave);
        QTRY_VERIFY_WITH_TIMEOUT(!page.bar()->isVisible(), 6000);
        QVERIFY2(clock.elapsed() >= earliestMs, qPrintable(QString::number(clock.elapsed())));
    }

    // Stopping or destroying the page while frames flow, 50 times: no crash, and no frame reaches the
    // view after its player stopped. The page's stop() takes the view with it, so a stop round first
    // stops the page's player and keeps the page until the next round's page shows frames: a frame
    // the old player handed on late would have been drawn by then.
    void stopOrDestroyWhileFramesFlow() {
        logInAsRole("2", "U");
        std::unique_ptr<PlayVideoWidget> stopped;
        std::uint64_t drawnAtStop = 0;
        for (int round = 0; round < 50; ++round) {
            auto page = playingPage(true);
            QVERIFY2(page, qPrintable(QString("round %1").arg(round)));
            if (stopped) {
                QCOMPARE(stopped->renderer()->framesDrawn(), drawnAtStop);
                stopped->stop();
                QVERIFY(!stopped->player());
                QVERIFY(!stopped->renderer());
                // Calls after stop() are logged no-ops.
                stopped->play(clip());
                stopped->pause(true);
                stopped->seekreceive(1000);
                stopped.reset();
            }
            if (round % 2 == 0) {
                page->player()->stop();
                drawnAtStop = page->renderer()->framesDrawn();
                stopped = std::move(page);
            }
            page.reset();
        }
        QVERIFY(!stopped);
    }

    // The received-video page draws the frames the media bridge hands it.
    void receivePage() {
        VideoReceiveWidget page;
        page.resize(320, 180);
        page.show();
        QCOMPARE(RoomPageBase::pageWidget("VideoWidgetPage"), &page);
        emit ZvMediaWrapper::instance()->videoFrame(SolidFrame::frame(320, 180, SolidFrame::kRed));
        QTRY_COMPARE_WITH_TIMEOUT(page.framesDrawn(), std::uint64_t(1), kWaitMs);
    }

    // Flower frames 1 to 14, frame 13 long, one playFinished; a replay restarts.
    void flower() {
        FlowerPlayer::Timings timings;
        timings.frameMs = 20;
        timings.lastButOneMs = 200;
        FlowerPlayer flower(timings, nullptr);
        QSignalSpy finished(&flower, &FlowerPlayer::playFinished);
        QElapsedTimer clock;
        clock.start();
        flower.play(QPoint(500, 400));
        QVERIFY(flower.label()->isVisible());
        QCOMPARE(flower.label()->pos(), QPoint(441, 341));
        QCOMPARE(flower.frame(), 2);
        QVERIFY(flower.label()->pixmap() && flower.label()->pixmap()->size() == QSize(120, 120));
        QTRY_COMPARE_WITH_TIMEOUT(flower.frame(), 14, kWaitMs);  // frame 13 shows
        QVERIFY(clock.elapsed() >= 11 * 20);
        QTRY_COMPARE_WITH_TIMEOUT(flower.frame(), 15, kWaitMs);  // frame 14 shows
        QVERIFY(clock.elapsed() >= 12 * 20 + 200);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kWaitMs);
        QVERIFY(!flower.label()->isVisible());
        // A replay part way restarts at frame 1, with one end.
        flower.play(QPoint(100, 100));
        QTRY_VERIFY_WITH_TIMEOUT(flower.frame() >= 5, kWaitMs);
        flower.play(QPoint(200, 200));
        QCOMPARE(flower.frame(), 2);
        QCOMPARE(flower.label()->pos(), QPoint(141, 141));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, kWaitMs);
        QTest::qWait(100);
        QCOMPARE(finished.count(), 2);
    }

    // The timer is the player's; the label goes with the player when no widget holds it.
    void flowerOwnership() {
        QPointer<QLabel> own;
        {
            FlowerPlayer flower(nullptr);
            own = flower.label();
            QCOMPARE(flower.findChildren<QTimer*>().size(), 1);
            flower.play(QPoint(100, 100));
            QVERIFY(own->isVisible());
        }
        QVERIFY(own.isNull());
        QWidget host;
        QPointer<QLabel> held;
        {
            FlowerPlayer flower(&host);
            held = flower.label();
            QCOMPARE(held->parentWidget(), &host);
        }
        QVERIFY(!held.isNull());
    }

    // The flower at the product's periods: frame 13 at 1.2 s, 14 at 2.2 s, gone at 2.3 s. Its timer is
    // Qt's default coarse one, which may fire up to 5 % of each period early (once 971 ms of 1000).
    void flowerRealtime() {
        FlowerPlayer flower;
        QSignalSpy finished(&flower, &FlowerPlayer::playFinished);
        QElapsedTimer clock;
        clock.start();
        flower.play(QPoint(500, 400));
        QTRY_COMPARE_WITH_TIMEOUT(flower.frame(), 14, 5000);
        const qint64 thirteen = clock.elapsed();
        QTRY_COMPARE_WITH_TIMEOUT(flower.frame(), 15, 5000);
        const qint64 fourteen = clock.elapsed();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 5000);
        const qint64 end = clock.elapsed();
        QVERIFY2(thirteen >= 1140 && fourteen >= 2090 && end >= 2185,
                 qPrintable(QString("%1 %2 %3").arg(thirteen).arg(fourteen).arg(end)));
        QVERIFY2(end < 3300, qPrintable(QString::number(end)));
    }
};

ZV_QTEST_MAIN(SharedVideoTest)
#include "tst_sharedvideo.moc"
