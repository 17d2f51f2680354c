// The classroom's screen share end to end under Xvfb: this process is the teacher (real SDKs, the
// capture engine with software GL, the local signalling and media services), the signalling tests'
// peer program a student of the same room that prints what it receives. Each function runs in a
// process of its own: the capture engine starts once per process.
#include <QAbstractButton>
#include <QApplication>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "../room/roompeer.h"
#include "../video/testclips.h"
#include "../wapper/signaltestlogin.h"
#include "classroom.h"
#include "clienttestmain.h"
#include "common/messagetip.h"
#include "common/moption.h"
#include "common/pathsettings.h"
#include "common/serverconfig.h"
#include "localwebserver.h"
#include "room/screen/screenbar.h"
#include "room/screen/screencapture.h"
#include "room/screen/zvscreenmovewidget.h"
#include "room/toolbar/mediatoolbar.h"
#include "room/video/obsvideoplayer.h"
#include "wapper/apiwrapper.h"
#include "wapper/apiwrapperprivate.h"
#include "wapper/signalopbase.h"
#include "wapper/signalsettings.h"
#include "wapper/zvsignalwrapper.h"
#include "webtestlogin.h"
#include "zvmediasdk.h"

namespace {

constexpr int kWaitMs = 60000;
const QString kRoom = "room74";

void logInAsTeacher() {
    logInAsRole("1", "U");
    ApiWrapper::instance()->privatePart()->roomInfo().setApiData({{"room_id", kRoom}, {"oct_id", "7"}}, false);
}

QJsonObject dataOf(const QByteArray& message) {
    return QJsonDocument::fromJson(message).object().value("data").toObject();
}

ClassRoom::Timings shortTimings() {
    ClassRoom::Timings t;
    t.snapshotMs = 600000;
    t.startClassMs = 600000;
    t.leaveLimitMs = 200;
    return t;
}

// The room's tip shows `text` for `ms`.
bool tipShows(QWidget* room, const QString& text, int ms) {
    auto* tip = room->findChild<MessageTip*>();
    return tip && tip->isVisible() && tip->tipText() == text && tip->findChild<QTimer*>()->interval() == ms;
}

// Restores the classroom's clock when the test ends.
struct ClockGuard {
    explicit ClockGuard(const QDateTime& now) {
        ClassRoom::clock() = [now] { return now; };
    }
    ~ClockGuard() {
        ClassRoom::clock() = [] { return QDateTime::currentDateTime(); };
    }
};

}  // namespace

class ClassRoomShareTest : public QObject {
    Q_OBJECT
private:
    LocalWebServer m_server{LocalWebServer::Services::SignallingAndMedia};
    SignalTestLogin m_self{"teacher1", 1};
    RoomPeer m_peer{kWaitMs};

    std::unique_ptr<ClassRoom> openRoom() {
        logInAsTeacher();
        auto room = std::make_unique<ClassRoom>(nullptr, shortTimings());
        room->m_bLock = false;
        room->setGeometry(0, 0, 1024, 640);
        room->show();
        room->clientLock();
        return room;
    }
    // Presses share and waits until the room hears the page: the countdown has run and the region
    // is captured.
    ScreenCapture* startShare(ClassRoom* room, int* recordLine) {
        const int from = m_peer.lineCount();
        room->findChild<MediaToolBar*>()->button(MediaToolBar::BTN_SHARE)->click();
        if (!QTest::qWaitFor([&] { return !pageRecordsSince(from).isEmpty(); }, kWaitMs)) return nullptr;
        *recordLine = from;
        return room->findChild<ScreenCapture*>();
    }
    QList<QJsonObject> pageRecordsSince(int from) const {
        QList<QJsonObject> records;
        for (const QByteArray& message : m_peer.rpcsSince(from, 101))
            if (dataOf(message).contains("pageType")) records << dataOf(message);
        return records;
    }
    // A frame of the student's video slot whose means are red's (Y 82, U 90, V 240 in limited range).
    bool redFrameAtThePeer() const {
        for (const QString& line : m_peer.since(0, "MEAN video ")) {
            const QStringList yuv = line.section(' ', 2).split(' ');
            if (yuv.size() == 3 && qAbs(yuv[0].toInt() - 82) <= 20 && yuv[1].toInt() < 110 && yuv[2].toInt() > 210)
                return true;
        }
        return false;
    }
    bool pageWithdrawnSince(int from) const {
        for (const QByteArray& message : m_peer.rpcsSince(from, 105))
            if (dataOf(message) == QJsonObject{{"pageId", "VideoWidgetPage"}}) return true;
        return false;
    }

private slots:
    void initTestCase() {
        // The general video profile, smaller than the delivered one.
        const QVariantMap profile{
            {"cpu", 3},          {"width", 640},         {"height", 360},       {"maxbitrate", 600},
            {"minbitrate", 300}, {"targetbitrate", 500}, {"startbitrate", 400}, {"maxframerate", 15}};
        for (auto it = profile.begin(); it != profile.end(); ++it)
            MOption::instance()->setOption(it.value(), it.key(), "video");
        initAllSignalOps();
        QString error;
        QVERIFY2(m_server.start(error), qPrintable(error));
        QVERIFY(m_peer.start(m_server.selectUrl(), m_server.apiUrl()));
        SignalSettings::setForTests({m_server.selectUrl(), QString(32, 'a'), {"127.0.0.1"}});
        MOption::instance()->setOption(m_server.apiUrl(), ServerConfig::kMediaUrl, ServerConfig::kGroup);
        const QString entered = enterRoomAsTeacher(&m_self, kRoom, kWaitMs);
        QVERIFY2(entered.isEmpty(), qPrintable(entered));
        QVERIFY(m_peer.join("student1", "2", kRoom));
        QTRY_VERIFY_WITH_TIMEOUT(zuva::ZvMediaSdk::getInstance()->isInitFinished(), kWaitMs);
        SignalOpBase::IsReceiveLock = true;
    }

    void cleanupTestCase() { m_peer.stop(); }

    // The share button: the classroom goes down, the countdown runs, the student hears the page and
    // gets the shared picture on its video slot; a second press changes nothing; the bar's close
    // withdraws the page and brings the classroom back, active.
    void shareReachesTheStudentAndCloseEndsIt() {
        // A red window over the screen.
        QWidget red(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        red.setAutoFillBackground(true);
        QPalette palette = red.palette();
        palette.setColor(QPalette::Window, Qt::red);
        red.setPalette(palette);
        red.setGeometry(0, 0, 1280, 720);
        red.show();
        QVERIFY(QTest::qWaitForWindowExposed(&red));
        auto room = openRoom();
        int from = 0;
        ScreenCapture* capture = startShare(room.get(), &from);
        QVERIFY(capture);
        const QJsonObject record = pageRecordsSince(from).first();
        QCOMPARE(record.value("pageType").toString(), QString("video"));
        QCOMPARE(record.value("videoTitle").toString(), QString("Desktop sharing"));
        auto* page = room->findChild<ObsVideoPlayer*>();
        QVERIFY(page && page->isPlayingScreen());
        QTRY_VERIFY_WITH_TIMEOUT(m_peer.count("FRAME video 640x360") == 1, kWaitMs);
        // On an X display without a window manager and compositor the classroom stays up when it is
        // minimised and the frame's transparent inside is drawn black: the red window goes on top.
        capture->frame()->hide();
        red.raise();
        QTRY_VERIFY2_WITH_TIMEOUT(redFrameAtThePeer(), qPrintable(m_peer.since(0, "MEAN video ").join(", ")), kWaitMs);

        room->findChild<MediaToolBar*>()->button(MediaToolBar::BTN_SHARE)->click();
        QCOMPARE(room->findChildren<ScreenCapture*>().size(), 1);

        // Another window has the focus when the share ends: the classroom takes it back.
        red.activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(red.isActiveWindow(), kWaitMs);
        QVERIFY(!room->isActiveWindow());
        const int beforeClose = m_peer.lineCount();
        auto* close = capture->bar()->findChild<QPushButton*>("pushButtonClose");
        QVERIFY(close);
        QTest::mouseClick(close, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(pageWithdrawnSince(beforeClose), kWaitMs);
        // The shared stream ends at the student.
        QTRY_COMPARE_WITH_TIMEOUT(m_peer.since(beforeClose, "END video").size(), 1, kWaitMs);
        QVERIFY(!room->findChild<ObsVideoPlayer*>());
        QTRY_VERIFY_WITH_TIMEOUT(!room->findChild<ScreenCapture*>(), kWaitMs);
        QVERIFY(!(room->windowState() & Qt::WindowMinimized));
        QTRY_VERIFY_WITH_TIMEOUT(room->isActiveWindow(), kWaitMs);
    }

    // The teacher's screenshot: the window's area of the screen as a JPEG named after the clock in the
    // screenshot folder; a second one in the same second is numbered instead of overwriting the first.
    void teacherScreenshotIsSavedAndNumbered() {
        QTemporaryDir course;
        PathSettings().setCourseDir(course.path());
        const ClockGuard clock(QDateTime(QDate(2024, 1, 31), QTime(23, 59, 59)));
        auto room = openRoom();
        QVERIFY(QTest::qWaitForWindowExposed(room.get()));
        QAbstractButton* shot = room->findChild<MediaToolBar*>()->button(MediaToolBar::BTN_SCREENSHOT);
        const QDir folder(PathSettings().screenshotDir());
        QCOMPARE(folder.absolutePath(), QDir(course.path()).absoluteFilePath("screenshots"));

        shot->click();
        QVERIFY(tipShows(room.get(), "Screenshot Saved", ClassRoom::kScreenshotTipMs));
        const QString first = folder.filePath("20240131235959.jpg");
        const QDateTime firstWritten = QFileInfo(first).lastModified();
        QCOMPARE(folder.entryList(QDir::Files), QStringList{"20240131235959.jpg"});
        room->findChild<MessageTip*>()->hide();
        shot->click();
        QVERIFY(tipShows(room.get(), "Screenshot Saved", ClassRoom::kScreenshotTipMs));
        QCOMPARE(folder.entryList(QDir::Files, QDir::Name),
                 (QStringList{"20240131235959(1).jpg", "20240131235959.jpg"}));
        QCOMPARE(QFileInfo(first).lastModified(), firstWritten);
        for (const QString& name : folder.entryList(QDir::Files)) {
            QImageReader reader(folder.filePath(name));
            QCOMPARE(reader.format(), QByteArray("jpeg"));
            const QImage image = reader.read();
            QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
            QCOMPARE(image.size(), room->size());
        }
    }

    // While the capture page plays a local video the share button is refused with a tip and no share
    // is prepared. The page got its video during a share, and the share's end kept it for the video.
    void shareIsRefusedWhileALocalVideoPlays() {
        QTemporaryDir folder;
        const QString clip = folder.filePath("lesson clip.webm");
        QCOMPARE(TestClips::make(TestClips::WebM, clip, 300), QString());
        auto room = openRoom();
        int from = 0;
        ScreenCapture* capture = startShare(room.get(), &from);
        QVERIFY(capture);
        auto* page = room->findChild<ObsVideoPlayer*>();
        QVERIFY(page);
        page->play(clip);
        QVERIFY(page->isPlayingVideo());
        auto* close = capture->bar()->findChild<QPushButton*>("pushButtonClose");
        QVERIFY(close);
        QTest::mouseClick(close, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!room->findChild<ScreenCapture*>(), kWaitMs);
        QCOMPARE(room->findChild<ObsVideoPlayer*>(), page);
        QVERIFY(page->isPlayingVideo() && !page->isPlayingScreen());

        if (auto* tip = room->findChild<MessageTip*>()) tip->hide();
        room->findChild<MediaToolBar*>()->button(MediaToolBar::BTN_SHARE)->click();
        QVERIFY(tipShows(room.get(), QString::fromUtf8("播放视频中，此功能不可用!"), ClassRoom::kVideoBusyTipMs));
        QVERIFY(!room->findChild<ScreenCapture*>());
        QVERIFY(!page->isPlayingScreen());
    }

    // Leaving during a share ends it first: the page is withdrawn.
    void leavingEndsTheShare() {
        auto room = openRoom();
        int from = 0;
        QVERIFY(startShare(room.get(), &from));
        const int beforeLeave = m_peer.lineCount();
        QSignalSpy loggedOut(room.get(), &ClassRoom::logout);
        room->logoutClass();
        QTRY_VERIFY_WITH_TIMEOUT(pageWithdrawnSince(beforeLeave), kWaitMs);
        QVERIFY(!room->findChild<ObsVideoPlayer*>());
        QTRY_COMPARE_WITH_TIMEOUT(loggedOut.count(), 1, kWaitMs);
    }
};

ZV_QTEST_MAIN(ClassRoomShareTest)
#include "tst_classroomshare.moc"
