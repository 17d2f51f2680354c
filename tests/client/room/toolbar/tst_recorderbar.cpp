// The recording bar and its recorder bridge on a real X display (Xvfb), driving the real ZuVa_Recorder
// with short periods; recordings are read back with GStreamer, the packets the recorder took from its
// journal. Every case has a fresh folder, so its channel names and recordings are its own.
#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <thread>

#include "../../../sdk/support/waitfor.h"
#include "clienttestmain.h"
#include "common/moption.h"
#include "flvreadback.h"
#include "ovgui.h"
#include "recordertestsetup.h"
#include "room/toolbar/recorderbar.h"
#include "wapper/apiwrapper.h"
#include "wapper/apiwrapperprivate.h"
#include "wapper/zvmediawrapper.h"
#include "wapper/zvobswrapper.h"
#include "webtestlogin.h"
#include "widgets/mediaplayer.h"
#include "zvobs/recordingfilename.h"
#include "zvobs/zuvarecorderkeeper.h"

namespace {

// Longer under the sanitizers (ZV_TEST_TIME_SCALE): the engine and the recorder program start
// several times slower there.
const int kLimitMs = int(zvtest::scaledMs(45000));

// A folder of its own: the recorder's channels, its journal and the recordings.
struct Folder {
    ZvObsRecorderSetup setup(const QProcessEnvironment& extra = QProcessEnvironment()) const {
        return recorderTestSetup(QStringLiteral(ZV_RECORDER_PROGRAM), dir.path(), extra);
    }
    QByteArray journal() const {
        QFile file(dir.filePath("journal"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QTemporaryDir dir;
};

// The classroom window the recordings show, with a title of its own.
std::unique_ptr<QWidget> shownRoom(const QString& title) {
    auto room = std::make_unique<QWidget>();
    room->setWindowTitle(title);
    room->resize(640, 360);
    room->setStyleSheet("background: #2e7d32;");
    room->show();
    return room;
}

QString readError(const QString& file) {
    return QString::fromStdString(zvrecordertest::readFlv(file.toStdString()).error);
}

}  // namespace

class TestRecorderBar : public QObject {
    Q_OBJECT
private slots:
    void init();
    void bridgeRecordsForEveryRole_data();
    void bridgeRecordsForEveryRole();
    void timeText_data();
    void timeText();
    void blinkReachesTheRoomOnlyWhileHidden_data();
    void blinkReachesTheRoomOnlyWhileHidden();
    void fileNames_data();
    void fileNames();
    void recordFolder();
    void recordingFromTheBar_data();
    void recordingFromTheBar();
    void refusedStartGivesTheButtonBack();
    void leftRecordingGoesUpOnceFinished();
};

void TestRecorderBar::init() {
    logInAsRole("1");
    MOption::instance()->setOption(QVariant(), "record", "system");
}

// start() records and stop() stops for both roles: with a file handed over, the screen of the
// classroom window; without one (the student's automatic recording), that window alone, into a file
// below the client's "record" folder. The microphone reaches the recorder as "localeAudio".
void TestRecorderBar::bridgeRecordsForEveryRole_data() {
    QTest::addColumn<QString>("userType");
    QTest::addColumn<bool>("fileGiven");
    QTest::newRow("teacher, file handed over") << "1" << true;
    QTest::newRow("student, file of its own") << "2" << false;
}

void TestRecorderBar::bridgeRecordsForEveryRole() {
    QFETCH(QString, userType);
    QFETCH(bool, fileGiven);
    logInAsRole(userType);
    Folder folder;
    const QString title = QStringLiteral("Classroom %1").arg(QCoreApplication::applicationPid());
    const auto room = shownRoom(title);
    ZvObsWrapper bridge(nullptr, folder.setup());
    QSignalSpy successed(&bridge, &ZvObsWrapper::successed);
    QSignalSpy failed(&bridge, &ZvObsWrapper::failed);
    QSignalSpy ended(&bridge, &ZvObsWrapper::uploadPending);
    bridge.setCourseName("Algebra");
    bridge.setRecordWindow([&] { return RecordWindow{0, room->winId(), title}; });
    const QString given = folder.dir.filePath("given.flv");
    if (fileGiven) bridge.setRecordFile(given);
    bridge.start();
    QTRY_COMPARE_WITH_TIMEOUT(successed.count(), 1, kLimitMs);
    QVERIFY2(failed.isEmpty(), qPrintable(failed.value(0).value(0).toString()));
    const QString file = bridge.lastRecordFile();
    if (fileGiven) {
        QCOMPARE(file, given);
    } else {
        QVERIFY2(file.startsWith(getAppDataPathV2() + "/record/Algebra/Algebra_"), qPrintable(file));
    }
    // Microphone blocks come from a thread of the media SDK.
    std::thread sdk([] { emit ZvMediaWrapper::instance()->outLocalPcm(QByteArray(3840, '\0'), 2, 48000); });
    sdk.join();
    QTRY_VERIFY_WITH_TIMEOUT(
        folder.journal().contains(R"({"bytesPerChannel":1920,"channels":2,"name":"localeAudio","rate":48000)"),
        kLimitMs);
    QElapsedTimer length;
    length.start();
    QTRY_VERIFY_WITH_TIMEOUT(length.elapsed() >= 1500, kLimitMs);
    bridge.stop();
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, kLimitMs);
    QCOMPARE(readError(file), QString());
    QVERIFY(failed.isEmpty());
}

void TestRecorderBar::timeText_data() {
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("start") << 0 << "00:00:00";
    QTest::newRow("a minute less a second") << 59 << "00:00:59";
    QTest::newRow("an hour, a minute, a second") << 3661 << "01:01:01";
}

void TestRecorderBar::timeText() {
    QFETCH(int, seconds);
    QFETCH(QString, text);
    QCOMPARE(RecorderBar::timeText(seconds), text);
}

// While recording, every tick blinks the point and counts a second; the blink goes to the classroom
// only while the bar is hidden.
void TestRecorderBar::blinkReachesTheRoomOnlyWhileHidden_data() {
    QTest::addColumn<bool>("hidden");
    QTest::newRow("hidden") << true;
    QTest::newRow("visible") << false;
}

void TestRecorderBar::blinkReachesTheRoomOnlyWhileHidden() {
    QFETCH(bool, hidden);
    Folder folder;
    QWidget room;
    RecorderBar bar(&room, RecorderBar::Timings{30}, folder.setup());
    bar.setCourseName("Algebra");
    bar.setVisible(!hidden);
    QSignalSpy runTimer(&bar, &RecorderBar::runTimer);
    QSignalSpy recording(&bar, &RecorderBar::recording);
    bar.onRecord(true);
    auto* time = bar.findChild<QLabel*>("labelTime");
    auto* point = bar.findChild<QLabel*>("labelPoint");
    QCOMPARE(time->text(), QStringLiteral("00:00:00"));
    QVERIFY(point->pixmap(Qt::ReturnByValue).isNull());
    QTRY_VERIFY_WITH_TIMEOUT(QTime::fromString(time->text(), "hh:mm:ss").second() >= 4, kLimitMs);
    bar.onRecord(false);
    const int ticks = QTime::fromString(time->text(), "hh:mm:ss").second();
    QList<bool> blinks;
    for (const QList<QVariant>& call : runTimer) blinks << call.value(0).toBool();
    // The start, one blink a tick (shown, cleared, ...), the end.
    QList<bool> expected;
    if (hidden) {
        expected << true;
        for (int tick = 1; tick <= ticks; ++tick) expected << (tick % 2 == 1);
    }
    expected << false;
    QCOMPARE(blinks, expected);
    QCOMPARE(recording.count(), 2);
    QVERIFY(!point->pixmap(Qt::ReturnByValue).isNull());
}

// Course and peer names come from the server: each becomes one plain name below the intended folder.
void TestRecorderBar::fileNames_data() {
    QTest::addColumn<QString>("course");
    QTest::addColumn<QString>("peer");
    QTest::addColumn<QString>("courseName");
    QTest::addColumn<QString>("peerName");
    QTest::newRow("plain") << "Algebra"
                           << "Li Lei"
                           << "Algebra"
                           << "Li Lei";
    QTest::newRow("separators and dots") << "a/../b"
                                         << "../x"
                                         << "a___b"
                                         << "__x";
    QTest::newRow("backslash, colon, only dots") << "c:\\d"
                                                 << ".."
                                                 << "c__d"
                                                 << "_";
    QTest::newRow("empty") << ""
                           << ""
                           << "_"
                           << "_";
}

void TestRecorderBar::fileNames() {
    QFETCH(QString, course);
    QFETCH(QString, peer);
    QFETCH(QString, courseName);
    QFETCH(QString, peerName);
    QTemporaryDir base;
    const QDateTime now(QDate(2026, 3, 4), QTime(5, 6, 7));
    const QString folder = base.path() + "/" + courseName + "/" + courseName + "_2026-03-04";
    const QString expected = folder + "/" + peerName + "_" + courseName + "_2026-03-04-05-06-07.flv";
    const QString file = recordingfile::make(base.path(), course, peer, now);
    QCOMPARE(file, expected);
    QVERIFY(QFileInfo(folder).isDir());
    // An earlier recording of that name is kept: the new one is numbered.
    QFile earlier(file);
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier");
    earlier.close();
    const QString second = recordingfile::make(base.path(), course, peer, now);
    QCOMPARE(second, folder + "/" + peerName + "_" + courseName + "_2026-03-04-05-06-07_2.flv");
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    QCOMPARE(earlier.readAll(), QByteArray("earlier"));
}

// Option "record" of group "system" names the folder; without it the desktop's "Orvane/record".
void TestRecorderBar::recordFolder() {
    QCOMPARE(RecorderBar::recordBase(),
             QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) + "/Orvane/record");
    QTemporaryDir mine;
    MOption::instance()->setOption(mine.path(), "record", "system");
    QCOMPARE(RecorderBar::recordBase(), mine.path());
    QWidget room;
    RecorderBar bar(&room);
    bar.setCourseName("Algebra");
    QVERIFY(bar.startRecord());
    QVERIFY2(bar.recordFile().startsWith(mine.path() + "/Algebra/Algebra_"), qPrintable(bar.recordFile()));
    // The view button opens the course's folder there.
    QSignalSpy view(&bar, &RecorderBar::viewFile);
    bar.onView();
    QCOMPARE(view.size(), 1);
    QCOMPARE(view.at(0).at(0).toString(), mine.path() + "/Algebra");
}

// A click asks the recorder and waits with the button disabled; the success starts the clock at 0;
// about three seconds later the recording is an FLV at the bar's file name that plays for about that
// long, whether the button stops it or the bar goes (the lesson is left).
void TestRecorderBar::recordingFromTheBar_data() {
    QTest::addColumn<bool>("destroy");
    QTest::newRow("stopped by the button") << false;
    QTest::newRow("bar destroyed") << true;
}

void TestRecorderBar::recordingFromTheBar() {
    QFETCH(bool, destroy);
    Folder folder;
    MOption::instance()->setOption(folder.dir.filePath("recordings"), "record", "system");
    const auto room = shownRoom("Classroom");
    auto bar = std::make_unique<RecorderBar>(room.get(), RecorderBar::Timings{}, folder.setup());
    bar->setCourseName("Algebra");
    bar->show();
    auto* record = bar->findChild<QPushButton*>("pushButtonRecord");
    auto* time = bar->findChild<QLabel*>("labelTime");
    QStringList timeAtStart;
    connect(bar.get(), &RecorderBar::recording, this, [&](bool on) {
        if (on) timeAtStart << time->text();
    });
    QSignalSpy ended(bar->bridge(), &ZvObsWrapper::uploadPending);
    record->click();
    QVERIFY(record->isChecked());
    QVERIFY(!record->isEnabled());
    const QString file = bar->recordFile();
    QVERIFY2(file.startsWith(folder.dir.filePath("recordings") + "/Algebra/Algebra_"), qPrintable(file));
    QTRY_COMPARE_WITH_TIMEOUT(timeAtStart, QStringList{"00:00:00"}, kLimitMs);
    QVERIFY(record->isEnabled());
    QElapsedTimer length;
    length.start();
    QTRY_VERIFY_WITH_TIMEOUT(length.elapsed() >= 3000, kLimitMs);
    if (destroy) {
        bar.reset();
        QTRY_COMPARE_WITH_TIMEOUT(ZuvaRecorderKeeper::instance()->runningCount(), 0, kLimitMs);
    } else {
        record->click();
        QVERIFY(!record->isChecked());
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, kLimitMs);
    }
    const zvrecordertest::FlvContent content = zvrecordertest::readFlv(file.toStdString());
    QCOMPARE(QString::fromStdString(content.error), QString());
    QCOMPARE(content.width, 1280);
    QVERIFY2(content.durationSec > 2.3 && content.durationSec < 4.5, qPrintable(QString::number(content.durationSec)));

    // The replay window's player takes the recording: five seeks in a row land and the end still comes.
    MediaPlayer player;
    QSignalSpy status(&player, &MediaPlayer::mediaStatusChanged);
    QSignalSpy errors(&player, &MediaPlayer::error);
    player.playFile(file);
    QTRY_COMPARE_WITH_TIMEOUT(player.mediaStatus(), MediaPlayer::BufferedMedia, kLimitMs);
    const qint64 last = player.duration() - 500;
    for (qint64 ms : {last / 2, qint64(0), last, last / 4, last}) player.seek(ms);
    QTRY_VERIFY_WITH_TIMEOUT(player.position() >= last, kLimitMs);
    QTRY_VERIFY_WITH_TIMEOUT(status.contains({QVariant::fromValue(MediaPlayer::EndOfMedia)}), kLimitMs);
    QCOMPARE(errors.count(), 0);
}

// The recorder refuses: the button comes back, unchecked, and no recording is announced.
void TestRecorderBar::refusedStartGivesTheButtonBack() {
    Folder folder;
    MOption::instance()->setOption(folder.dir.filePath("recordings"), "record", "system");
    QProcessEnvironment refuse;
    refuse.insert("ZUVA_RECORDER_TEST_REPLY", "error");
    const auto room = shownRoom("Classroom");
    RecorderBar bar(room.get(), RecorderBar::Timings{}, folder.setup(refuse));
    bar.setCourseName("Algebra");
    QSignalSpy recording(&bar, &RecorderBar::recording);
    QSignalSpy failed(bar.bridge(), &ZvObsWrapper::failed);
    auto* record = bar.findChild<QPushButton*>("pushButtonRecord");
    record->click();
    QVERIFY(!record->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, kLimitMs);
    QVERIFY(record->isEnabled());
    QVERIFY(!record->isChecked());
    QCOMPARE(recording.count(), 0);
}

// Leaving the lesson while the student's automatic recording runs: the classroom lets its bridge go
// (its recorder is kept to finish the file) and the hand-off to the uploader waits for that.
void TestRecorderBar::leftRecordingGoesUpOnceFinished() {
    logInAsRole("2");
    QVERIFY(ApiWrapper::instance()->isLoginAsStudent());
    Folder folder;
    const QString calls = folder.dir.filePath("uploads.calls");
    MOption::instance()->setOption(ZVVIDEOUPLOAD_PROGRAM, "uploadProgram", "system");
    qputenv("ZVVIDEOUPLOAD_RECORD", calls.toUtf8());
    const QString title = QStringLiteral("Classroom left %1").arg(QCoreApplication::applicationPid());
    const auto room = shownRoom(title);
    auto bridge = std::make_unique<ZvObsWrapper>(nullptr, folder.setup());
    QSignalSpy successed(bridge.get(), &ZvObsWrapper::successed);
    bridge->setCourseName("Left");
    bridge->setRecordWindow([&] { return RecordWindow{0, room->winId(), title}; });
    bridge->start();
    QTRY_COMPARE_WITH_TIMEOUT(successed.count(), 1, kLimitMs);
    const QString file = bridge->lastRecordFile();
    QElapsedTimer length;
    length.start();
    // The file is being written: a hand-off now would send it cut short.
    QTRY_VERIFY_WITH_TIMEOUT(length.elapsed() >= 3000 && QFileInfo(file).size() > 0, kLimitMs);
    bridge.reset();
    QVERIFY(ZuvaRecorderKeeper::instance()->runningCount() > 0);
    OvGui::instance()->UpLoadVideotoOss();
    QVERIFY(!QFile::exists(calls));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(calls), kLimitMs);
    QCOMPARE(ZuvaRecorderKeeper::instance()->runningCount(), 0);
    QFile record(calls);
    QVERIFY(record.open(QIODevice::ReadOnly));
    QVERIFY(record.readAll().contains(QFileInfo(file).fileName().toUtf8()));
    QCOMPARE(readError(file), QString());
    qunsetenv("ZVVIDEOUPLOAD_RECORD");
}

int main(int argc, char** argv) { return runTestClassInFolders<QApplication, TestRecorderBar>(argc, argv); }

#include "tst_recorderbar.moc"
