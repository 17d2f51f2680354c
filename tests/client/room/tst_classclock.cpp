// The class clock and the classroom title bar through the real signalling bridge, and the classroom
// stand-in's opening of a recorded file: this process is one member of the room, the signalling
// tests' peer program the other (a teacher), both on the local signalling server. The web API
// client's log-in record gives this process's role for the clock.
#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "../wapper/signaltestlogin.h"
#include "classroom.h"
#include "clienttestmain.h"
#include "common/elidedlabeltext.h"
#include "common/messagetip.h"
#include "common/moption.h"
#include "localwebserver.h"
#include "ovgui.h"
#include "room/classroomtimer.h"
#include "room/titlebar.h"
#include "room/toolbar/mediatoolbar.h"
#include "urlcatcher.h"
#include "wapper/apiwrapper.h"
#include "wapper/apiwrapperprivate.h"
#include "wapper/opgetclasstime.h"
#include "wapper/signalsettings.h"
#include "wapper/zvsignalwrapper.h"
#include "webtestlogin.h"

namespace {

constexpr int kWaitMs = 20000;
const QString kRoom = "room59";
const QString kPeer = "teacher2";
// Short periods: ticks every 20 ms, a waiting student asks again every 100 ms.
const ClassRoomTimer::Timings kShort{20, 100};
const QDateTime kT0 = QDateTime::fromString("2024-01-31T12:00:00", Qt::ISODate);

// "Now" for the clocks under test, moved by hand.
QDateTime g_now = kT0;
ClassRoomTimer::Clock setClock() {
    return [] { return g_now; };
}

void logInAs(const QString& userType, const QString& name = "U") {
    logInAsRole(userType, name);
    ApiWrapper::instance()->privatePart()->roomInfo().setApiData({{"room_id", kRoom}}, false);
}

MOption* options() { return MOption::instance(); }
QString storedRoom() { return options()->option(ClassRoomTimer::kRoomIdKey, ClassRoomTimer::kGroup).toString(); }
int storedElapsed() { return options()->option(ClassRoomTimer::kElapsedKey, ClassRoomTimer::kGroup).toInt(); }
void clearStored() {
    options()->setOption(QVariant(), ClassRoomTimer::kRoomIdKey, ClassRoomTimer::kGroup);
    options()->setOption(QVariant(), ClassRoomTimer::kElapsedKey, ClassRoomTimer::kGroup);
}

QString timeLabel(const TitleBar& bar) { return bar.findChild<QLabel*>("labelTime")->text(); }

}  // namespace

class ClassClockTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir appDir;
    LocalWebServer server{LocalWebServer::Services::SignallingOnly};
    QProcess peer;
    QStringList peerLines;
    QList<qint64> peerLineTimes;
    QElapsedTimer sinceStart;
    SignalTestLogin self{"teacher1", 1};

    ZvSignalWrapper* bridge() const { return ZvSignalWrapper::instance(); }

    void command(const QString& line) {
        const int before = peerLines.filter(QRegularExpression("^DONE ")).size();
        peer.write((line + '\n').toUtf8());
        QTRY_VERIFY_WITH_TIMEOUT(peerLines.filter(QRegularExpression("^DONE ")).size() > before, kWaitMs);
    }
    // The class-time calls the peer received since line `from`, as their payloads.
    QList<QVariantMap> classTimeCallsSince(int from) const {
        QList<QVariantMap> calls;
        for (int i = from; i < peerLines.size(); ++i) {
            if (!peerLines[i].startsWith("RPC 102 ")) continue;
            const QByteArray message = QByteArray::fromBase64(peerLines[i].section(' ', 2).toLatin1());
            calls << QJsonDocument::fromJson(message).object().value("data").toObject().toVariantMap();
        }
        return calls;
    }
    // Everything this member sent before now has reached the peer.
    void flushToPeer() {
        const int from = peerLines.size();
        bridge()->sendRpc(101, {{"n", "flush"}});
        QTRY_VERIFY_WITH_TIMEOUT(!peerLines.mid(from).filter(QRegularExpression("^RPC 101 ")).isEmpty(), kWaitMs);
    }
    void peerEnters() {
        if (bridge()->isOtherUserOnline()) peerLeaves();
        const int from = peerLines.size();
        QSignalSpy in(bridge(), &ZvSignalWrapper::otherUserIn);
        command(QString("login %1 1 %2").arg(kPeer, kRoom));
        QTRY_VERIFY_WITH_TIMEOUT(peerLines.mid(from).contains("JOINED 1"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(in.count() >= 1, kWaitMs);
    }
    void peerLeaves() {
        QSignalSpy out(bridge(), &ZvSignalWrapper::otherUserOut);
        command("leave");
        QTRY_VERIFY_WITH_TIMEOUT(out.count() >= 1, kWaitMs);
    }
    void peerAnswers(int elapsedS, const QDateTime& start) {
        QSignalSpy reply(OpGetClassTime::instance(), &OpGetClassTime::replyClassTime);
        command(QString(R"(rpc 102 {"type":"reply","elasped":%1,"datetime":%2})")
                    .arg(elapsedS * 1000)
                    .arg(start.toMSecsSinceEpoch()));
        QTRY_COMPARE_WITH_TIMEOUT(reply.count(), 1, kWaitMs);
    }
    // The peer asks for the class time; the answers it got, once this member's answer had its chance.
    void peerAsks(QList<QVariantMap>& answers) {
        const int from = peerLines.size();
        QSignalSpy request(OpGetClassTime::instance(), &OpGetClassTime::requestClassTime);
        command(R"(rpc 102 {"type":"request"})");
        QTRY_COMPARE_WITH_TIMEOUT(request.count(), 1, kWaitMs);
        flushToPeer();
        answers = classTimeCallsSince(from);
    }
    // Opens the classroom through the GUI controller; its pre-class check passes at short pauses and
    // enters the room again (the library refuses a second join without an answer, so it leaves first).
    QWidget* openClassRoom() {
        if (QWidget* room = OvGui::instance()->classRoomWidget()) return room;
        bridge()->leaveRoom();
        COvDevDetectionWidget::Timings check;
        check.firstWaitMs = check.faceCameraWaitMs = check.boardCameraWaitMs = check.micWaitMs = 5;
        check.speakerWaitMs = check.nudgeMs = 5;
        OvGui::instance()->setPreClassCheckTimings(check);
        OvGui::instance()->enterClassRoom();
        const QPointer<QWidget> room = OvGui::instance()->classRoomWidget();
        // The classroom shows once its check has passed.
        if (!QTest::qWaitFor([&room] { return room && room->isVisible(); }, kWaitMs)) return nullptr;
        return room;
    }

private slots:
    void initTestCase() {
        QVERIFY(useShortSignalTimings());
        QVERIFY(appDir.isValid());
        setAppDataPathForTesting(appDir.path());
        sinceStart.start();
        QString error;
        QVERIFY2(server.start(error), qPrintable(error));
        SignalSettings::setForTests({server.selectUrl(), QString(32, 'a'), {"127.0.0.1"}});
        initAllSignalOps();

        peer.setProgram(SIGNAL_PEER_PATH);
        peer.setArguments(QStringList{server.selectUrl()} + peerSignalTimingsArguments());
        peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        connect(&peer, &QProcess::readyReadStandardOutput, this, [this] {
            while (peer.canReadLine()) {
                peerLines << QString::fromUtf8(peer.readLine()).trimmed();
                peerLineTimes << sinceStart.elapsed();
            }
        });
        peer.start();
        QVERIFY(peer.waitForStarted(kWaitMs));

        QSignalSpy login(bridge(), &ZvSignalWrapper::loginResult);
        bridge()->login(&self);
        QTRY_VERIFY_WITH_TIMEOUT(!login.isEmpty(), kWaitMs);
        QVERIFY(login.at(0).at(0).toBool());
        QSignalSpy room(bridge(), &ZvSignalWrapper::loginRoomResult);
        bridge()->joinRoom(
            {{"nickname", "Self"}, {"userId", "teacher1"}, {"role", 1}, {"roomId", kRoom}, {"roomName", "1"}});
        QTRY_VERIFY_WITH_TIMEOUT(!room.isEmpty(), kWaitMs);
        QVERIFY(room.at(0).at(0).toBool());
        SignalOpBase::IsReceiveLock = true;
    }

    void init() {
        g_now = kT0;
        logInAs("1");
    }

    void cleanupTestCase() {
        peer.closeWriteChannel();
        if (!peer.waitForFinished(kWaitMs)) peer.kill();
    }

    // A teacher alone keeps "00:00:00"; the peer's entry starts the clock, which answers the peer's
    // question only while it runs; the peer's leaving stops it and saves the count.
    void teacherClockFollowsThePeer() {
        if (bridge()->isOtherUserOnline()) peerLeaves();
        clearStored();
        ClassRoomTimer clock(nullptr, kShort, setClock());
        TitleBar bar(nullptr, &clock);
        QTest::qWait(5 * kShort.tickMs);
        QVERIFY(!clock.isTicking());
        QCOMPARE(timeLabel(bar), QString("00:00:00"));

        peerEnters();
        QTRY_VERIFY_WITH_TIMEOUT(clock.isTicking(), kWaitMs);
        g_now = kT0.addSecs(5);
        QTRY_COMPARE_WITH_TIMEOUT(timeLabel(bar), QString("00:00:05"), kWaitMs);
        QList<QVariantMap> answers;
        peerAsks(answers);
        QCOMPARE(answers.size(), 1);
        QCOMPARE(answers.at(0),
                 (QVariantMap{{"type", "reply"}, {"elasped", 0}, {"datetime", kT0.toMSecsSinceEpoch()}}));

        peerLeaves();
        QTRY_VERIFY_WITH_TIMEOUT(!clock.isTicking(), kWaitMs);
        QCOMPARE(storedElapsed(), 5);
        QCOMPARE(storedRoom(), kRoom);
        g_now = kT0.addSecs(9);
        QTest::qWait(5 * kShort.tickMs);
        QCOMPARE(timeLabel(bar), QString("00:00:05"));

        // The next entry resumes the room's count; a clock stopped at the lesson's end answers nothing.
        peerEnters();
        QTRY_VERIFY_WITH_TIMEOUT(clock.isTicking(), kWaitMs);
        g_now = kT0.addSecs(10);
        QTRY_COMPARE_WITH_TIMEOUT(timeLabel(bar), QString("00:00:06"), kWaitMs);
        clock.stopClass();
        peerAsks(answers);
        QVERIFY(answers.isEmpty());
    }

    // The teacher's count in "setting.ini": steps "start ROOM", "stop" and "+SECONDS" on the set clock.
    void teacherSavedCount_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("ticking");
        QTest::addColumn<QString>("room");
        QTest::addColumn<int>("elapsed");
        QTest::newRow("the same room resumes")
            << QStringList{"start A", "+600", "stop", "+50", "start A"} << "00:10:00" << true << "A" << 600;
        QTest::newRow("A, B, then A starts from 0")
            << QStringList{"start A", "+300", "stop", "start B", "+10", "stop", "start A"} << "00:00:00" << true << "B"
            << 10;
        QTest::newRow("the running room stays")
            << QStringList{"start A", "+5", "start A"} << "00:00:05" << true << "" << 0;
        QTest::newRow("another room saves the old")
            << QStringList{"start A", "+20", "start B", "+3"} << "00:00:03" << true << "A" << 20;
        QTest::newRow("an empty room never starts") << QStringList{"start "} << "00:00:00" << false << "" << 0;
    }
    void teacherSavedCount() {
        QFETCH(QStringList, steps);
        QFETCH(QString, shown);
        QFETCH(bool, ticking);
        QFETCH(QString, room);
        QFETCH(int, elapsed);
        clearStored();
        ClassRoomTimer clock(nullptr, kShort, setClock());
        for (const QString& step : steps) {
            if (step.startsWith("start ")) clock.startClass(step.mid(6));
            if (step == "stop") clock.stopClass();
            if (step.startsWith("+")) g_now = g_now.addSecs(step.mid(1).toInt());
        }
        QCOMPARE(clock.getTimeString(), shown);
        QCOMPARE(clock.isTicking(), ticking);
        QCOMPARE(storedRoom(), room);
        QCOMPARE(storedElapsed(), elapsed);
    }

    // A student asks on the teacher's entry and again each request period until an answer is taken;
    // later answers are dropped; the teacher's leaving stops the clock and the title keeps its text.
    void studentAsksUntilAnswered() {
        logInAs("2");
        ClassRoomTimer clock(nullptr, kShort, setClock());
        TitleBar bar(nullptr, &clock);
        const int from = peerLines.size();
        peerEnters();
        QTRY_VERIFY_WITH_TIMEOUT(classTimeCallsSince(from).size() >= 3, kWaitMs);
        for (const QVariantMap& call : classTimeCallsSince(from)) QCOMPARE(call, (QVariantMap{{"type", "request"}}));
        QVERIFY(!clock.isTicking());
        QCOMPARE(timeLabel(bar), QString("00:00:00"));

        peerAnswers(30, kT0.addSecs(-90));
        QVERIFY(clock.isTicking());
        QVERIFY(!clock.isWaitingForAnswer());
        QTRY_COMPARE_WITH_TIMEOUT(timeLabel(bar), QString("00:02:00"), kWaitMs);
        peerAnswers(999, kT0);
        QCOMPARE(clock.getTimeString(), QString("00:02:00"));
        // A student never answers.
        QList<QVariantMap> answers;
        peerAsks(answers);
        QVERIFY(answers.isEmpty());

        peerLeaves();
        QTRY_VERIFY_WITH_TIMEOUT(!clock.isTicking(), kWaitMs);
        g_now = kT0.addSecs(30);
        QTest::qWait(5 * kShort.tickMs);
        QCOMPARE(timeLabel(bar), QString("00:02:00"));
    }

    // What an answer shows: elapsed plus the time since its start, a future start counting from the
    // answer's arrival.
    void studentAnswers_data() {
        QTest::addColumn<int>("elapsed");
        QTest::addColumn<int>("startOffsetS");
        QTest::addColumn<QString>("shown");
        QTest::newRow("start 90 s ago") << 30 << -90 << "00:02:00";
        QTest::newRow("start in the future") << 30 << 100 << "00:00:30";
        QTest::newRow("59 s") << 59 << 0 << "00:00:59";
        QTest::newRow("3725 s") << 3725 << 0 << "01:02:05";
        QTest::newRow("360000 s") << 360000 << 0 << "100:00:00";
    }
    void studentAnswers() {
        QFETCH(int, elapsed);
        QFETCH(int, startOffsetS);
        QFETCH(QString, shown);
        logInAs("2");
        ClassRoomTimer clock(nullptr, kShort, setClock());
        clock.toRequest();
        clock.onRequest(elapsed, kT0.addSecs(startOffsetS));
        QVERIFY(clock.isTicking());
        QCOMPARE(clock.getTimeString(), shown);
    }

    // A lost connection of the other member stops the clock.
    void lostConnectionStops() {
        logInAs("2");
        ClassRoomTimer clock(nullptr, kShort, setClock());
        if (!bridge()->isOtherUserOnline()) peerEnters();
        QVERIFY(clock.isWaitingForAnswer());
        peerAnswers(10, kT0);
        QVERIFY(clock.isTicking());
        QSignalSpy disconnected(bridge(), &ZvSignalWrapper::userDisconnected);
        QSignalSpy in(bridge(), &ZvSignalWrapper::otherUserIn);
        QVERIFY(server.post("/admin/fault", {{"user_id", kPeer}, {"mode", "drop"}}).value("sessions").toInt() >= 1);
        QTRY_VERIFY_WITH_TIMEOUT(disconnected.count() >= 1, kWaitMs);
        QVERIFY(!clock.isTicking());
        // The peer's library enters again by itself: no entry of it may reach a later case's clock.
        QTRY_VERIFY_WITH_TIMEOUT(in.count() >= 1, kWaitMs);
        peerLeaves();
    }

    // Locked, minimise and exit full screen are refused with the tip in the classroom; the others pass.
    // A teacher's classroom starts locked, its lock button on, and tells the room so: a student who
    // stayed in the room from before is locked with it, whatever the last lesson left.
    void teacherClassRoomStartsLockedForTheRoomToo() {
        QVERIFY(!OvGui::instance()->classRoomWidget());
        peerEnters();
        QVERIFY(peerLines.size() > 0);
        const int from = peerLines.size();
        auto* room = qobject_cast<ClassRoom*>(openClassRoom());
        QVERIFY(room);
        QVERIFY(room->m_bLock);
        QVERIFY(room->findChild<MediaToolBar*>()->button(MediaToolBar::BTN_LOCK)->isChecked());
        QTRY_VERIFY_WITH_TIMEOUT(!peerLines.mid(from).filter(QRegularExpression("^RPC 109 ")).isEmpty(), kWaitMs);
        const QString line = peerLines.mid(from).filter(QRegularExpression("^RPC 109 ")).first();
        const QJsonObject lock = QJsonDocument::fromJson(QByteArray::fromBase64(line.section(' ', 2).toLatin1()))
                                     .object()
                                     .value("data")
                                     .toObject();
        QCOMPARE(lock.value("lock").toInt(), 1);
    }

    void titleBarButtons_data() {
        QTest::addColumn<bool>("locked");
        QTest::addColumn<int>("id");
        QTest::addColumn<bool>("passes");
        for (int id : {1, 2, 4, 5, 6}) {
            QTest::addRow("locked, %d", id) << true << id << (id != 4 && id != 2);
            QTest::addRow("unlocked, %d", id) << false << id << true;
        }
    }
    void titleBarButtons() {
        QFETCH(bool, locked);
        QFETCH(int, id);
        QFETCH(bool, passes);
        QWidget* room = openClassRoom();
        QVERIFY(room);
        ClassRoomTimer clock(nullptr, kShort, setClock());
        TitleBar bar(room, &clock);
        // As the classroom wires its own title bar.
        connect(&bar, &TitleBar::tipRequested, qobject_cast<ClassRoom*>(room), &ClassRoom::showTip);
        // Locked first: an unlock takes the lock's words away again.
        bar.setLock(true);
        bar.setLock(locked);
        // A refused button tells a screen reader why for as long as the lock lasts.
        QCOMPARE(bar.button(id)->accessibleDescription(),
                 passes ? QString() : QString("Screen locked, button disable."));
        QSignalSpy clicked(&bar, &TitleBar::onGroupClicked);
        if (MessageTip* old = room->findChild<MessageTip*>()) old->hide();
        bar.button(id)->click();
        QCOMPARE(clicked.count(), passes ? 1 : 0);
        if (passes) QCOMPARE(clicked.at(0).at(0).toInt(), id);
        MessageTip* tip = room->findChild<MessageTip*>();
        QCOMPARE(tip && tip->isVisible(), !passes);
        if (!passes) {
            QCOMPARE(tip->tipText(), QString("Screen locked, button disable."));
            QCOMPARE(tip->findChild<QTimer*>()->interval(), 3000);
        }
    }

    // A file the recording bar asks to open: refused with a tip while locked, else handed to the desktop.
    void classRoomOpensAFile_data() {
        QTest::addColumn<bool>("locked");
        QTest::newRow("locked") << true;
        QTest::newRow("unlocked") << false;
    }
    void classRoomOpensAFile() {
        QFETCH(bool, locked);
        auto* room = qobject_cast<ClassRoom*>(openClassRoom());
        QVERIFY(room);
        UrlCatcher opened;
        QDesktopServices::setUrlHandler("file", &opened, "openUrl");
        if (MessageTip* old = room->findChild<MessageTip*>()) old->hide();
        room->m_bLock = locked;
        room->onViewFile(appDir.filePath("record/C"));
        QDesktopServices::unsetUrlHandler("file");
        room->m_bLock = true;
        QCOMPARE(opened.urls, locked ? QList<QUrl>() : QList<QUrl>{QUrl::fromLocalFile(appDir.filePath("record/C"))});
        MessageTip* tip = room->findChild<MessageTip*>();
        QCOMPARE(tip && tip->isVisible(), locked);
        if (locked) {
            QCOMPARE(tip->tipText(), QString("Can't open directory in locked mode."));
            QCOMPARE(tip->findChild<QTimer*>()->interval(), 3000);
        }
    }

    void titleBarLabel_data() {
        QTest::addColumn<QString>("course");
        QTest::addColumn<QString>("label");
        QTest::newRow("with a course") << "C"
                                       << "U, C";
        QTest::newRow("without") << ""
                                 << "U, ";
        QTest::newRow("a long Chinese name") << QString::fromUtf8("初二数学：分数的加减法与应用题综合复习")
                                             << QString::fromUtf8("U, 初二数学：分数的加减法与应用题综合复习");
        QTest::newRow("too long: cut, whole in the tip")
            << QString::fromUtf8("很长的课程名称").repeated(10)
            << QString::fromUtf8("U, ") + QString::fromUtf8("很长的课程名称").repeated(10);
    }
    void titleBarLabel() {
        QFETCH(QString, course);
        QFETCH(QString, label);
        ClassRoomTimer clock(nullptr, kShort, setClock());
        TitleBar bar(nullptr, &clock);
        bar.setCourseName(course);
        bar.show();
        auto* name = bar.findChild<QLabel*>("labelCourseName");
        QCOMPARE(ElidedLabelText::fullText(name), label);
        // The whole text fits unless it is longer than the limit; then it is cut and the tip has it.
        const int needed = name->fontMetrics().horizontalAdvance(label);
        if (needed <= TitleBar::kMaxCourseNameWidth - 4) {
            QCOMPARE(name->text(), label);
            QVERIFY(name->width() >= needed);
        } else {
            QVERIFY(name->text().endsWith(QChar(0x2026)));
            QCOMPARE(name->toolTip(), label);
        }
        QVERIFY(bar.button(TitleBar::ExitFull)->isHidden());
        QCOMPARE(bar.height(), 40);
    }

    void barBuiltWhileTheClockRuns() {
        ClassRoomTimer clock(nullptr, kShort, setClock());
        clearStored();
        clock.startClass("A");
        g_now = kT0.addSecs(42);
        TitleBar bar(nullptr, &clock);
        QCOMPARE(timeLabel(bar), QString("00:00:00"));
        QTRY_COMPARE_WITH_TIMEOUT(timeLabel(bar), QString("00:00:42"), kWaitMs);
    }

    // At the product's periods: a tick each second, and a waiting student's question again after 10 s.
    void tickRealtime() {
        if (!bridge()->isOtherUserOnline()) peerEnters();
        ClassRoomTimer ticking;
        ClassRoomTimer waiting;
        QCOMPARE(ticking.timings().tickMs, 1000);
        QCOMPARE(ticking.timings().requestMs, 10000);
        QSignalSpy ticks(&ticking, &ClassRoomTimer::timerChanged);
        QElapsedTimer started;
        const int from = peerLines.size();
        started.start();
        ticking.startClass("realtime");
        waiting.toRequest();
        QTRY_COMPARE_WITH_TIMEOUT(ticks.count(), 1, kWaitMs);
        const qint64 firstTick = started.elapsed();
        // Coarse timers may fire up to 5 % early.
        QVERIFY2(firstTick >= 940 && firstTick < 3000, qPrintable(QString::number(firstTick)));
        QTRY_VERIFY_WITH_TIMEOUT(classTimeCallsSince(from).size() >= 2, kWaitMs);
        QList<qint64> asked;
        for (int i = from; i < peerLines.size(); ++i) {
            if (peerLines[i].startsWith("RPC 102 ")) asked << peerLineTimes.at(i);
        }
        // Arrival times at the peer: the network's delays make a few milliseconds either way.
        const qint64 repeatedAfter = asked.at(1) - asked.at(0);
        QVERIFY2(repeatedAfter >= 9400 && repeatedAfter < 12000, qPrintable(QString::number(repeatedAfter)));
        QVERIFY(ticks.count() >= 8);
        ticking.stopClass();
        waiting.stopClass();
    }
};

ZV_QTEST_MAIN(ClassClockTest)
#include "tst_classclock.moc"
