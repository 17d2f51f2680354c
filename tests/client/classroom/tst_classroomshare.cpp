// The classroom's screen share end to end under Xvfb: this process is the teacher (real SDKs, the
// capture engine with software GL, the local signalling and media services), the signalling tests'
// peer program a student of the same room that prints what it receives. Each function runs in a
// process of its own: the capture engine starts once per process.
#include <QAbstractButton>
#include <QApplication>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <array>
#include <atomic>
#include <cmath>
#include <memory>

#include "../room/roompeer.h"
#include "../video/testclips.h"
#include "../wapper/signaltestlogin.h"
#include "capture/zuvashowmodule.h"
#include "classroom.h"
#include "clienttestmain.h"
#include "common/messagetip.h"
#include "common/moption.h"
#include "common/pathsettings.h"
#include "common/serverconfig.h"
#include "engineerrors.h"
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
#include "wapper/streamprofile.h"
#include "wapper/zvmediawrapper.h"
#include "wapper/zvsignalwrapper.h"
#include "webtestlogin.h"
#include "zvmediasdk.h"

namespace {

constexpr int kWaitMs = 60000;
// How long the capture engine is watched for errors while it shares and after it stopped.
constexpr int kLookMs = 30000;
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

// A test card over the screen: coloured blocks and a counter that moves on every 100 ms.
class TestCard : public QWidget {
public:
    TestCard() : QWidget(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint) {
        setGeometry(0, 0, 1280, 720);
        connect(&m_tick, &QTimer::timeout, this, [this] {
            ++m_count;
            update();
        });
        m_tick.start(100);
    }
    // Where the counter is drawn.
    static QRect counterRect() { return QRect(440, 260, 400, 200); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QColor colours[] = {Qt::red, QColor(0, 160, 0), Qt::blue, Qt::yellow, Qt::cyan, Qt::magenta};
        for (int i = 0; i < 6; ++i) painter.fillRect(QRect((i % 3) * 427, (i / 3) * 360, 427, 360), colours[i]);
        painter.fillRect(counterRect(), Qt::white);
        QFont font = painter.font();
        font.setPixelSize(160);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(counterRect(), Qt::AlignCenter, QString::number(m_count % 100));
    }

private:
    QTimer m_tick;
    int m_count = 0;
};

// A kept I420 frame (BT.601, limited range) as RGB.
QImage imageOfI420(const QString& path, int width, int height) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QImage();
    const QByteArray data = file.readAll();
    if (data.size() < width * height * 3 / 2) return QImage();
    const auto* y = reinterpret_cast<const uchar*>(data.constData());
    const uchar* u = y + width * height;
    const uchar* v = u + width * height / 4;
    QImage image(width, height, QImage::Format_RGB32);
    for (int row = 0; row < height; ++row) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(row));
        for (int column = 0; column < width; ++column) {
            const double l = 1.164 * (y[row * width + column] - 16);
            const int chroma = (row / 2) * (width / 2) + column / 2;
            const double cb = u[chroma] - 128, cr = v[chroma] - 128;
            const auto clamp = [](double value) { return qBound(0, int(std::lround(value)), 255); };
            line[column] = qRgb(clamp(l + 1.596 * cr), clamp(l - 0.392 * cb - 0.813 * cr), clamp(l + 2.017 * cb));
        }
    }
    return image;
}

// The mean absolute difference of each channel (of 255), both pictures scaled to 320x180.
std::array<double, 3> meanDifference(const QImage& a, const QImage& b, const QRect& part = QRect()) {
    const QImage x = a.scaled(320, 180, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage y = b.scaled(320, 180, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QRect area = part.isNull() ? QRect(0, 0, 320, 180) : part;
    std::array<double, 3> sums = {0, 0, 0};
    for (int row = area.top(); row <= area.bottom(); ++row)
        for (int column = area.left(); column <= area.right(); ++column) {
            const QRgb p = x.pixel(column, row), q = y.pixel(column, row);
            sums[0] += qAbs(qRed(p) - qRed(q));
            sums[1] += qAbs(qGreen(p) - qGreen(q));
            sums[2] += qAbs(qBlue(p) - qBlue(q));
        }
    for (double& sum : sums) sum /= double(area.width()) * area.height();
    return sums;
}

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
    bool redFrameAtThePeer(int from = 0) const {
        for (const QString& line : m_peer.since(from, "MEAN video ")) {
            const QStringList yuv = line.section(' ', 2).split(' ');
            if (yuv.size() == 3 && qAbs(yuv[0].toInt() - 82) <= 20 && yuv[1].toInt() < 110 && yuv[2].toInt() > 210)
                return true;
        }
        return false;
    }
    // The view (106) this member told the peer since `from`, as its wire name; empty when none.
    QString lastViewSince(int from) const {
        const QList<QByteArray> views = m_peer.rpcsSince(from, 106);
        return views.isEmpty() ? QString() : dataOf(views.last()).value("pageId").toString();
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

    // The student reads the teacher's screen: the decoded frames match a test card (mean difference
    // per channel under 12 of 255 at 320x180), its counter moves on, at least 8 frames a second come
    // for 10 s. The capture engine logs no error (a GL call that failed, a context it could not make
    // current) in 30 s of sharing, nor in the 30 s after the share ended and the classroom was left,
    // and its render loop pauses within 2 s of the share's end. At the product's frame rate and periods
    // (Realtime): under a sanitizer fewer frames come.
    void shareShowsTheTestCardAtTheStudentRealtime() {
        TestCard card;
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        auto room = openRoom();
        int from = 0;
        ScreenCapture* capture = startShare(room.get(), &from);
        QVERIFY(capture);
        capture->frame()->hide();
        card.raise();
        // Counted from here: the engine's start-up, which the share started, logs its own lines.
        EngineErrors errors;
        QElapsedTimer sharing;
        sharing.start();
        QTemporaryDir kept;
        const int keptFrom = m_peer.lineCount();
        QVERIFY(m_peer.command("keep video " + kept.path()));
        // Frames kept from the first that shows the card, for 10 s of the peer's clock.
        const auto keptLines = [&] { return m_peer.since(keptFrom, "KEPT video "); };
        const auto msOf = [](const QString& line) { return line.section(' ', 4, 4).toLongLong(); };
        QTRY_VERIFY_WITH_TIMEOUT(
            keptLines().size() > 1 && msOf(keptLines().last()) - msOf(keptLines().first()) >= 10000, kWaitMs);
        QVERIFY(m_peer.command("keep video"));
        const QStringList lines = keptLines();
        const long long firstMs = msOf(lines.first());
        int inTenSeconds = 0;
        for (const QString& line : lines) inTenSeconds += msOf(line) - firstMs < 10000;
        QVERIFY2(inTenSeconds >= 80, qPrintable(QString::number(inTenSeconds)));

        const auto frameAt = [&](const QString& line) {
            const QStringList size = line.section(' ', 3, 3).split('x');
            return imageOfI420(kept.filePath(line.section(' ', 2, 2) + ".i420"), size[0].toInt(), size[1].toInt());
        };
        const QImage last = frameAt(lines.last());
        QVERIFY(!last.isNull());
        const QImage shown = card.grab().toImage();
        // The counter's digits differ by up to one step between the two: the card's blocks decide.
        const std::array<double, 3> difference = meanDifference(last, shown);
        for (double channel : difference)
            QVERIFY2(channel < 12,
                     qPrintable(QString("%1 %2 %3").arg(difference[0]).arg(difference[1]).arg(difference[2])));
        // The counter moved on between the first and the last frame.
        const QRect counter(TestCard::counterRect().x() / 4, TestCard::counterRect().y() / 4,
                            TestCard::counterRect().width() / 4, TestCard::counterRect().height() / 4);
        const std::array<double, 3> moved = meanDifference(frameAt(lines.first()), last, counter);
        qInfo() << "frames in 10 s" << inTenSeconds << "difference" << difference[0] << difference[1] << difference[2]
                << "counter" << moved[0];
        QVERIFY2(moved[0] > 5, qPrintable(QString::number(moved[0])));

        // The share runs on to 30 s: the period looked at is the point, not a wait for a condition.
        QTest::qWait(int(qMax<qint64>(0, kLookMs - sharing.elapsed())));
        QVERIFY(room->findChild<ObsVideoPlayer*>()->isPlayingScreen());
        QCOMPARE(errors.count.load(), 0);
        auto* close = capture->bar()->findChild<QPushButton*>("pushButtonClose");
        QVERIFY(close);
        QTest::mouseClick(close, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!room->findChild<ObsVideoPlayer*>(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(zv_obs_render_idle(), 2000);
        QSignalSpy loggedOut(room.get(), &ClassRoom::logout);
        room->logoutClass();
        QTRY_COMPARE_WITH_TIMEOUT(loggedOut.count(), 1, kWaitMs);
        room.reset();
        QTest::qWait(kLookMs);
        QVERIFY(zv_obs_render_idle());
        QCOMPARE(errors.count.load(), 0);
    }

    // A student who leaves and comes back during a share is told the share as the view after its
    // page record (the teacher's classroom shows another page meanwhile), and plays the shared
    // screen again: red frames reach its video slot after the return.
    void returningStudentGetsTheShare() {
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
        capture->frame()->hide();
        red.raise();
        QTRY_VERIFY_WITH_TIMEOUT(redFrameAtThePeer(0), kWaitMs);

        QVERIFY(m_peer.leave());
        const int back = m_peer.lineCount();
        QVERIFY(m_peer.join("student1", "2", kRoom));
        QTRY_COMPARE_WITH_TIMEOUT(lastViewSince(back), QString("VideoWidgetPage"), kWaitMs);
        QVERIFY(m_peer.heardEverythingSentBefore());
        QCOMPARE(lastViewSince(back), QString("VideoWidgetPage"));
        const QList<QJsonObject> records = pageRecordsSince(back);
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().value("videoTitle").toString(), QString("Desktop sharing"));
        QTRY_VERIFY2_WITH_TIMEOUT(redFrameAtThePeer(back), qPrintable(m_peer.since(back, "MEAN video ").join(", ")),
                                  kWaitMs);
        QTest::mouseClick(capture->bar()->findChild<QPushButton*>("pushButtonClose"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!room->findChild<ScreenCapture*>(), kWaitMs);
    }

    // The teacher leaves the room and comes back: its face camera, published again, plays at the
    // student again (its frames come after the return), and the student saw the teacher go and come.
    void teachersCameraComesBackAtTheStudent() {
        // The camera streams' profiles (a fresh options store has none), small.
        for (const char* group : {StreamProfile::kFaceGroup, StreamProfile::kMainGroup}) {
            const QVariantMap profile{
                {"cpu", 3},          {"width", 320},         {"height", 180},       {"maxbitrate", 400},
                {"minbitrate", 100}, {"targetbitrate", 300}, {"startbitrate", 300}, {"maxframerate", 15}};
            for (auto it = profile.begin(); it != profile.end(); ++it)
                MOption::instance()->setOption(it.value(), it.key(), group);
        }
        ZvMediaWrapper* media = ZvMediaWrapper::instance();
        const auto publish = [media] {
            QSignalSpy finished(media, &ZvMediaWrapper::publishFinished);
            media->startPublish();
            return finished.count() > 0 || finished.wait(kWaitMs);
        };
        int from = m_peer.lineCount();
        QVERIFY(publish());
        QTRY_VERIFY_WITH_TIMEOUT(!m_peer.since(from, "MEAN teacherFace ").isEmpty(), kWaitMs);

        from = m_peer.lineCount();
        QSignalSpy stopped(media, &ZvMediaWrapper::publishStopped);
        media->stopPublish();
        QVERIFY(stopped.count() > 0 || stopped.wait(kWaitMs));
        ZvSignalWrapper::instance()->leaveRoom();
        QTRY_VERIFY_WITH_TIMEOUT(!m_peer.since(from, "OUT").isEmpty(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!m_peer.since(from, "END teacherFace").isEmpty(), kWaitMs);

        from = m_peer.lineCount();
        QSignalSpy joined(ZvSignalWrapper::instance(), &ZvSignalWrapper::loginRoomResult);
        ZvSignalWrapper::instance()->joinRoom(
            {{"nickname", "Teacher"}, {"userId", "teacher1"}, {"role", 1}, {"roomId", kRoom}, {"roomName", "1"}});
        QTRY_VERIFY_WITH_TIMEOUT(!joined.isEmpty(), kWaitMs);
        QVERIFY(joined.first().value(0).toBool());
        QTRY_VERIFY_WITH_TIMEOUT(!m_peer.since(from, "IN").isEmpty(), kWaitMs);
        QVERIFY(publish());
        QTRY_VERIFY2_WITH_TIMEOUT(!m_peer.since(from, "MEAN teacherFace ").isEmpty(),
                                  qPrintable(m_peer.since(from, "").join(" | ").right(600)), kWaitMs);
        media->stopPublish();
        QVERIFY(stopped.count() > 1 || stopped.wait(kWaitMs));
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

    // Leaving during a share ends it first: the page is withdrawn, and the capture engine's render
    // loop pauses within 2 s.
    void leavingEndsTheShare() {
        auto room = openRoom();
        int from = 0;
        QVERIFY(startShare(room.get(), &from));
        const int beforeLeave = m_peer.lineCount();
        QSignalSpy loggedOut(room.get(), &ClassRoom::logout);
        room->logoutClass();
        QTRY_VERIFY_WITH_TIMEOUT(pageWithdrawnSince(beforeLeave), kWaitMs);
        QVERIFY(!room->findChild<ObsVideoPlayer*>());
        QTRY_VERIFY_WITH_TIMEOUT(zv_obs_render_idle(), 2000);
        QTRY_COMPARE_WITH_TIMEOUT(loggedOut.count(), 1, kWaitMs);
    }
};

ZV_QTEST_MAIN(ClassRoomShareTest)
#include "tst_classroomshare.moc"
