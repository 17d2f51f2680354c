// The classroom window offscreen: this process is one member of the room on the local signalling
// server, the signalling tests' peer program the other (a teacher). The web API client's log-in record
// gives this process's role in the window.
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>
#include <functional>
#include <memory>

#include "../accessibility/accessiblecontrols.h"
#include "../downloaders/localhttpserver.h"
#include "../room/toolbar/choosers.h"
#include "../video/solidframe.h"
#include "../video/testclips.h"
#include "../wapper/signaltestlogin.h"
#include "classroom.h"
#include "clienttestmain.h"
#include "common/accessiblebuttons.h"
#include "common/confirmdialog.h"
#include "common/desktopopener.h"
#include "common/filepicker.h"
#include "common/messagetip.h"
#include "common/moption.h"
#include "common/pathsettings.h"
#include "common/serverconfig.h"
#include "localwebserver.h"
#include "modalwait.h"
#include "ovuicommon/test_scene.h"
#include "ovuicommon/zvgraphicsview.h"
#include "room/chat/OvChatMainWidget.h"
#include "room/classroomtimer.h"
#include "room/flowerplayer.h"
#include "room/ppt/coursefiledialog.h"
#include "room/ppt/covpptmainwidget.h"
#include "room/ppt/currentmediawidget.h"
#include "room/ppt/documentviewmodel.h"
#include "room/ppt/documentwidgetview.h"
#include "room/ppt/pptlist.h"
#include "room/ppt/pptname.h"
#include "room/ppt/videofiledialog.h"
#include "room/sendfile/JtcDownloaderDialog.h"
#include "room/sendfile/JtcUploaderDialog.h"
#include "room/sysinfowidget.h"
#include "room/titlebar.h"
#include "room/toolbar/CtrToolbar.h"
#include "room/toolbar/covtoolbarfloatdlg.h"
#include "room/toolbar/covtoolbarpopup.h"
#include "room/toolbar/covtoolpopupcolor.h"
#include "room/toolbar/covtoolpopuppen.h"
#include "room/toolbar/mediatoolbar.h"
#include "room/toolbar/micspeakerwidget.h"
#include "room/toolbar/notepupup.h"
#include "room/toolbar/recorderbar.h"
#include "room/video/playvideowidget.h"
#include "room/video/videowidgetview.h"
#include "roomlist/stufacewidget.h"
#include "roomlist/videointeractionrighttopwidget.h"
#include "urlcatcher.h"
#include "wapper/apiwrapper.h"
#include "wapper/apiwrapperprivate.h"
#include "wapper/opaddwidgetpage.h"
#include "wapper/opchangecurrentwidget.h"
#include "wapper/opdocpainter.h"
#include "wapper/opflower.h"
#include "wapper/opgetclasstime.h"
#include "wapper/oplockclient.h"
#include "wapper/opremovewidgetpage.h"
#include "wapper/opsaddplay.h"
#include "wapper/opsendfile.h"
#include "wapper/signalsettings.h"
#include "wapper/zvmediawrapper.h"
#include "wapper/zvobswrapper.h"
#include "wapper/zvsignalwrapper.h"
#include "webtestlogin.h"
#include "widgets/videorenderer.h"

using FrameSignal = void (ZvMediaWrapper::*)(VideoFrame);
using EndSignal = void (ZvMediaWrapper::*)();
Q_DECLARE_METATYPE(FrameSignal)
Q_DECLARE_METATYPE(EndSignal)

namespace {

constexpr int kWaitMs = 20000;
const QString kRoom = "room58";
const QString kPeer = "teacher2";

ClassRoom::Timings shortTimings() {
    ClassRoom::Timings t;
    t.snapshotMs = 50;
    t.startClassMs = 20;
    t.lockButtonMs = 100;
    t.pptListMs = 50;
    t.pptListGraceMs = 60;
    t.recordMs = 50;
    t.leaveLimitMs = 200;
    return t;
}

void logInAs(const QString& userType, const QString& octId = "7") {
    logInAsRole(userType, "U");
    ApiWrapper::instance()->privatePart()->roomInfo().setApiData({{"room_id", kRoom}, {"oct_id", octId}}, false);
}

template <class T>
T* child(QWidget* room, const QString& name = QString()) {
    return room->findChild<T*>(name);
}

QWidget* mainPage(QWidget* room) { return child<QStackedWidget>(room, "stackedWidget")->currentWidget(); }
QWidget* docPage(QWidget* room) { return child<QStackedWidget>(room, "stackedWidgetPpt")->currentWidget(); }
MessageTip* tip(QWidget* room) { return child<MessageTip>(room); }
QString label(QWidget* room) { return child<CurrentMediaWidget>(room)->name(); }
void click(QWidget* room, int titleBarId) { child<TitleBar>(room)->button(titleBarId)->click(); }
void checkTip(QWidget* room, const QString& text, int ms) {
    QVERIFY(tip(room)->isVisible());
    QCOMPARE(tip(room)->tipText(), text);
    QCOMPARE(tip(room)->findChild<QTimer*>()->interval(), ms);
}
// Runs `answer` on the first modal dialog of type T that opens within the wait; notes it in `seen`.
template <class T>
void answerDialog(QObject* context, bool* seen, std::function<void(T*)> answer) {
    auto* poll = new QTimer(context);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, seen, answer] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            poll->deleteLater();
            *seen = true;
            answer(dialog);
        }
    });
    poll->start(10);
}

// Counts the show events a widget gets while it lives.
class ShowCounter : public QObject {
public:
    explicit ShowCounter(QWidget* watched) { watched->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) ++count;
        return false;
    }
    int count = 0;
};

void sendMouse(QWidget* to, QEvent::Type type, const QPoint& global, Qt::MouseButtons buttons) {
    QMouseEvent event(type, to->mapFromGlobal(global), global, Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(to, &event);
}

// What a scene holds, comparable between two boards: each item's type and rectangle, sorted. The
// boards' strokes are straight, so a stroke drawn and the same stroke received cover the same rectangle.
QStringList contentOf(const QGraphicsScene& scene) {
    QStringList content;
    for (QGraphicsItem* item : scene.items()) {
        const QRectF r = item->sceneBoundingRect();
        content << QString("%1 %2,%3 %4x%5").arg(item->type()).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }
    content.sort();
    return content;
}

ZvGraphicsView* drawingView(VideoWidgetView* page) { return page->findChild<ZvGraphicsView*>(); }

// Where scene point `p` of the page's drawing layer lies in the classroom window.
QPoint windowPoint(ClassRoom* room, VideoWidgetView* page, const QPointF& p) {
    ZvGraphicsView* view = drawingView(page);
    return view->viewport()->mapTo(room, view->mapFromScene(p));
}

// A press, moves and a release through the classroom's window, as the platform delivers them: a popup
// that is open gets the press first.
void gesture(ClassRoom* room, VideoWidgetView* page, const QList<QPointF>& points) {
    QWindow* window = room->windowHandle();
    for (const QPointF& p : points)
        QVERIFY2(room->childAt(windowPoint(room, page, p)) == drawingView(page)->viewport(),
                 qPrintable(QString("%1,%2 lies off the board").arg(p.x()).arg(p.y())));
    QTest::mousePress(window, Qt::LeftButton, {}, windowPoint(room, page, points.first()));
    QCoreApplication::processEvents();  // a press handed on by a closing popup is posted
    for (int i = 1; i < points.size(); ++i) QTest::mouseMove(window, windowPoint(room, page, points[i]));
    QTest::mouseRelease(window, Qt::LeftButton, {}, windowPoint(room, page, points.last()));
}

}  // namespace

class ClassRoomTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir appDir;
    LocalWebServer server{LocalWebServer::Services::SignallingOnly};
    QProcess peer;
    QStringList peerLines;
    SignalTestLogin self{"teacher1", 1};

    ZvSignalWrapper* bridge() const { return ZvSignalWrapper::instance(); }

    void command(const QString& line) {
        const int before = peerLines.filter(QRegularExpression("^DONE ")).size();
        peer.write((line + '\n').toUtf8());
        QTRY_VERIFY_WITH_TIMEOUT(peerLines.filter(QRegularExpression("^DONE ")).size() > before, kWaitMs);
    }
    // The payloads of operation `type` the peer received since line `from`.
    QList<QVariantMap> callsSince(int from, int type) const {
        QList<QVariantMap> calls;
        const QString prefix = QString("RPC %1 ").arg(type);
        for (int i = from; i < peerLines.size(); ++i) {
            if (!peerLines[i].startsWith(prefix)) continue;
            const QByteArray message = QByteArray::fromBase64(peerLines[i].section(' ', 2).toLatin1());
            calls << QJsonDocument::fromJson(message).object().value("data").toObject().toVariantMap();
        }
        return calls;
    }
    std::unique_ptr<ClassRoom> openRoom(const QString& userType) {
        logInAs(userType);
        auto room = std::make_unique<ClassRoom>(nullptr, shortTimings());
        room->m_bLock = false;
        room->show();
        room->clientLock();
        return room;
    }
    // The peer sends `line`; `spy` counts the operation's arrival here.
    void peerSends(const QString& line, QSignalSpy& spy) {
        const int before = spy.count();
        command(line);
        QTRY_VERIFY_WITH_TIMEOUT(spy.count() > before, kWaitMs);
        QCoreApplication::processEvents();  // the shared-video requests are queued
    }

    // This process's member in the room the peer shares; a case that leaves it joins again, so the
    // cases after it in the same program still reach the peer.
    void joinTheRoom() {
        QSignalSpy room(bridge(), &ZvSignalWrapper::loginRoomResult);
        bridge()->joinRoom(
            {{"nickname", "Self"}, {"userId", "teacher1"}, {"role", 1}, {"roomId", kRoom}, {"roomName", "1"}});
        QTRY_VERIFY_WITH_TIMEOUT(!room.isEmpty(), kWaitMs);
        QVERIFY(room.at(0).at(0).toBool());
    }

private slots:
    void initTestCase() {
        AccessibleButtons::install();
        QVERIFY(useShortSignalTimings());
        QVERIFY(appDir.isValid());
        setAppDataPathForTesting(appDir.path());
        QString error;
        QVERIFY2(server.start(error), qPrintable(error));
        SignalSettings::setForTests({server.selectUrl(), QString(32, 'a'), {"127.0.0.1"}});
        initAllSignalOps();

        peer.setProgram(SIGNAL_PEER_PATH);
        peer.setArguments(QStringList{server.selectUrl()} + peerSignalTimingsArguments());
        peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        connect(&peer, &QProcess::readyReadStandardOutput, this, [this] {
            while (peer.canReadLine()) peerLines << QString::fromUtf8(peer.readLine()).trimmed();
        });
        peer.start();
        QVERIFY(peer.waitForStarted(kWaitMs));

        QSignalSpy login(bridge(), &ZvSignalWrapper::loginResult);
        bridge()->login(&self);
        QTRY_VERIFY_WITH_TIMEOUT(!login.isEmpty(), kWaitMs);
        QVERIFY(login.at(0).at(0).toBool());
        joinTheRoom();
        if (QTest::currentTestFailed()) return;
        QSignalSpy in(bridge(), &ZvSignalWrapper::otherUserIn);
        command(QString("login %1 1 %2").arg(kPeer, kRoom));
        QTRY_VERIFY_WITH_TIMEOUT(in.count() >= 1, kWaitMs);
        SignalOpBase::IsReceiveLock = true;
    }

    void cleanupTestCase() {
        peer.closeWriteChannel();
        if (!peer.waitForFinished(kWaitMs)) peer.kill();
    }

    // A screen reader finds a name and an action on every enabled control on view in the teacher's
    // and the student's classroom: its bars, title bar and panels in place.
    void controlsNamedAndActionable_data() {
        QTest::addColumn<QString>("userType");
        QTest::newRow("teacher") << "1";
        QTest::newRow("student") << "2";
    }
    void controlsNamedAndActionable() {
        QFETCH(QString, userType);
        auto room = openRoom(userType);
        QVERIFY(QTest::qWaitForWindowExposed(room.get()));
        const QStringList unusable = AccessibleControls::unusable(room.get());
        QVERIFY2(unusable.isEmpty(), qPrintable(unusable.join('\n')));
    }

    // The teacher's view buttons reach the peer as the pages' wire names.
    void teacherViewSwitch_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("pageId");
        QTest::newRow("0 writing pad") << 0 << "view3";
        QTest::newRow("1 student's pad") << 1 << "view1";
        QTest::newRow("2 face") << 2 << "view2";
        QTest::newRow("3 board") << 3 << "whiteBoard";
    }
    void teacherViewSwitch() {
        QFETCH(int, id);
        QFETCH(QString, pageId);
        auto room = openRoom("1");
        const int from = peerLines.size();
        child<CtrToolbar>(room.get())->button(CtrToolbar::ENUM_TOOLBAR_CTL(id))->click();
        QTRY_COMPARE_WITH_TIMEOUT(callsSince(from, 106).size(), 1, kWaitMs);
        QCOMPARE(callsSince(from, 106).at(0).value("pageId").toString(), OpChangeCurrentWidget::toWireName(pageId));
        QCOMPARE(child<StuFaceWidget>(room.get())->isVisible(), id != 2);
    }

    // A document opened while the camera views show: its page is shown, never the whiteboard on the
    // way (shown for the first time it would load its page beside the document's).
    void documentOpensWithoutTheWhiteboard() {
        auto room = openRoom("1");
        QWidget* board = room->findChild<QWidget*>("pageBoard");
        QVERIFY(board && !board->isVisible());
        ShowCounter shows(board);
        const QString id = "http://127.0.0.1:9/files/opened-first.pdf";
        DocumentViewModel::instance()->add(id, {{"docId", id}, {"title", "Opened first"}});
        QCOMPARE(docPage(room.get())->metaObject()->className(), "DocumentWidgetView");
        QVERIFY(docPage(room.get())->isVisible());
        QCOMPARE(shows.count, 0);
    }

    // The lock button sends the state as 109 (true, then false) and stays disabled for its period; the
    // flower goes out as 108.
    void teacherLockAndFlower() {
        auto room = openRoom("1");
        QVERIFY(!room->m_bLock);
        QAbstractButton* lock = child<MediaToolBar>(room.get())->button(MediaToolBar::BTN_LOCK);
        const int lockFrom = peerLines.size();
        lock->click();
        QVERIFY(room->m_bLock);
        QVERIFY(!lock->isEnabled());
        QCOMPARE(tip(room.get())->tipText(), QString("Tip: the screen of student is locked!"));
        QTRY_VERIFY_WITH_TIMEOUT(lock->isEnabled(), kWaitMs);
        lock->click();
        QVERIFY(!room->m_bLock);
        QCOMPARE(tip(room.get())->tipText(), QString("Tip: the screen of student is unlocked!"));
        QTRY_COMPARE_WITH_TIMEOUT(callsSince(lockFrom, 109).size(), 2, kWaitMs);
        QCOMPARE(callsSince(lockFrom, 109).at(0).value("lock").toInt(), 1);
        QCOMPARE(callsSince(lockFrom, 109).at(1).value("lock").toInt(), 0);
        // A screen reader toggles the check box without a click: the lock goes out all the same.
        QTRY_VERIFY_WITH_TIMEOUT(lock->isEnabled(), kWaitMs);
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(lock);
        QVERIFY(reader && reader->actionInterface());
        QVERIFY(reader->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        reader->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QTRY_VERIFY_WITH_TIMEOUT(room->m_bLock, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(callsSince(lockFrom, 109).size(), 3, kWaitMs);
        QCOMPARE(callsSince(lockFrom, 109).at(2).value("lock").toInt(), 1);

        const int from = peerLines.size();
        child<MediaToolBar>(room.get())->button(MediaToolBar::BTN_FLOWER)->click();
        QTRY_COMPARE_WITH_TIMEOUT(callsSince(from, 108).size(), 1, kWaitMs);
    }

    // A student follows the teacher's view switches; an unknown page changes nothing.
    void studentFollowsViewSwitch() {
        auto room = openRoom("2");
        QSignalSpy change(OpChangeCurrentWidget::instance(), &OpChangeCurrentWidget::changeRequest);
        peerSends("changeTo view1", change);
        QCOMPARE(mainPage(room.get())->objectName(), QString("pageStuWrite"));
        QVERIFY(child<CtrToolbar>(room.get())->button(CtrToolbar::BTN_WRITE)->isChecked());
        peerSends("changeTo view2", change);
        QCOMPARE(mainPage(room.get())->objectName(), QString("pageTeaFace"));
        QVERIFY(child<VideoInteractionRightTopWidget>(room.get())->isVisible());
        QVERIFY(!child<StuFaceWidget>(room.get())->isVisible());
        peerSends("changeTo nothing", change);
        QCOMPARE(mainPage(room.get())->objectName(), QString("pageTeaFace"));
        peerSends("changeTo whiteBoard", change);
        QCOMPARE(mainPage(room.get())->objectName(), QString("page"));
        QCOMPARE(docPage(room.get())->objectName(), QString("pageBoard"));
    }

    // The teacher's lock reaches a student: on top, the tip, the title bar locked; the same state
    // again shows nothing; a hidden window only stores it.
    void studentRemoteLock() {
        auto room = openRoom("2");
        const int from = peerLines.size();
        QSignalSpy locked(OpLockClient::instance(), &OpLockClient::locked);
        peerSends("lock 1", locked);
        QVERIFY(room->m_bLock);
        QVERIFY(room->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(room->isFullScreenState());
        QCOMPARE(tip(room.get())->tipText(), QString("Tip: the screen is locked!"));
        QCOMPARE(tip(room.get())->findChild<QTimer*>()->interval(), ClassRoom::kLockTipMs);
        QVERIFY(child<TitleBar>(room.get())->isLocked());
        tip(room.get())->hide();
        peerSends("lock 1", locked);
        QVERIFY(!tip(room.get())->isVisible());
        room->hide();
        peerSends("lock 0", locked);
        QVERIFY(!room->m_bLock);
        QVERIFY(room->isHidden());
        QVERIFY(child<TitleBar>(room.get())->isLocked());
        // Showing the room's state on the (hidden) lock button is not a press: nothing is sent back.
        QVERIFY(callsSince(from, 109).isEmpty());
    }

    // The teacher leaves: the student is told, the teacher's camera pages show their covers and the
    // class clock stops; the teacher comes back: the student is told, asks for the class time and runs
    // from the answer.
    void studentSeesTheTeacherLeaveAndReturn() {
        auto room = openRoom("2");
        ClassRoomTimer* clock = ClassRoomTimer::instance();
        auto* face = child<VideoWidgetView>(room.get(), "pageTeaFace");
        child<QStackedWidget>(room.get(), "stackedWidget")->setCurrentWidget(face);
        auto* renderer = face->findChild<VideoRenderer*>();
        emit ZvMediaWrapper::instance()->teacherFaceFrame(SolidFrame::frame(64, 36, SolidFrame::kRed));
        QCoreApplication::processEvents();
        const QPoint middle(renderer->width() / 2, renderer->height() / 2);
        QVERIFY(SolidFrame::near(renderer->grab().toImage().pixelColor(middle), Qt::red));

        QSignalSpy out(bridge(), &ZvSignalWrapper::otherUserOut);
        command("leave");
        QTRY_VERIFY_WITH_TIMEOUT(out.count() >= 1, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(tip(room.get())->tipText(), QString("The teacher has left the classroom"), kWaitMs);
        checkTip(room.get(), "The teacher has left the classroom", ClassRoom::kPeerLeftTipMs);
        QVERIFY(!SolidFrame::near(renderer->grab().toImage().pixelColor(middle), Qt::red));
        QVERIFY(!clock->isTicking());
        QVERIFY(!child<MediaToolBar>(room.get())->button(MediaToolBar::BTN_SHARE)->isEnabled());

        const int from = peerLines.size();
        QSignalSpy in(bridge(), &ZvSignalWrapper::otherUserIn);
        command(QString("login %1 1 %2").arg(kPeer, kRoom));
        QTRY_VERIFY_WITH_TIMEOUT(in.count() >= 1, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(tip(room.get())->tipText(), QString("The teacher is back in the classroom"), kWaitMs);
        checkTip(room.get(), "The teacher is back in the classroom", ClassRoom::kPeerBackTipMs);
        QTRY_VERIFY_WITH_TIMEOUT(!callsSince(from, 102).isEmpty(), kWaitMs);
        QCOMPARE(callsSince(from, 102).first().value("type").toString(), QString("request"));
        QVERIFY(clock->isWaitingForAnswer());
        QSignalSpy reply(OpGetClassTime::instance(), &OpGetClassTime::replyClassTime);
        command(QString(R"(rpc 102 {"type":"reply","elasped":%1,"datetime":%2})")
                    .arg(60 * 1000)
                    .arg(QDateTime::currentDateTime().addSecs(-5).toMSecsSinceEpoch()));
        QTRY_COMPARE_WITH_TIMEOUT(reply.count(), 1, kWaitMs);
        QVERIFY(clock->isTicking());
        QTRY_VERIFY_WITH_TIMEOUT(clock->getTimeString() >= QString("00:01:05"), kWaitMs);
        clock->stopClass();
        // The teacher's camera comes back on the page: the cover of the leave gives way to its frames.
        emit ZvMediaWrapper::instance()->teacherFaceFrame(SolidFrame::frame(64, 36, SolidFrame::kGreen));
        QTRY_VERIFY_WITH_TIMEOUT(SolidFrame::near(renderer->grab().toImage().pixelColor(middle), QColor(0, 255, 0)),
                                 kWaitMs);
    }

    // A student who leaves and comes back is told the teacher's view, after the shared video the
    // video page sends it again (which brings that page forward at the student's): the view comes last.
    void teacherTellsAReturningStudentTheView() {
        auto room = openRoom("1");
        const int shownFrom = peerLines.size();
        room->onVideoAdded("u", "N");
        child<CtrToolbar>(room.get())->button(CtrToolbar::BTN_PPT)->click();
        QTRY_COMPARE_WITH_TIMEOUT(callsSince(shownFrom, 106).size(), 1, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(callsSince(shownFrom, 110).size(), 1, kWaitMs);
        QSignalSpy out(bridge(), &ZvSignalWrapper::otherUserOut);
        command("leave");
        QTRY_VERIFY_WITH_TIMEOUT(out.count() >= 1, kWaitMs);

        const int from = peerLines.size();
        QSignalSpy in(bridge(), &ZvSignalWrapper::otherUserIn);
        command(QString("login %1 1 %2").arg(kPeer, kRoom));
        QTRY_VERIFY_WITH_TIMEOUT(in.count() >= 1, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(callsSince(from, 106).size(), 1, kWaitMs);
        QCOMPARE(callsSince(from, 106).at(0).value("pageId").toString(), QString("TeacherTablet"));
        QCOMPARE(callsSince(from, 110).size(), 1);
        const auto lineOf = [&](int type) {
            for (int i = from; i < peerLines.size(); ++i)
                if (peerLines[i].startsWith(QString("RPC %1 ").arg(type))) return i;
            return -1;
        };
        QVERIFY(lineOf(110) < lineOf(106));
    }

    // What a returning student is handed when its classroom opens, the shared video and then the
    // teacher's view, is shown in that order: the student ends on the teacher's view.
    void studentShowsWhatArrivedLastOnOpening() {
        auto room = openRoom("2");
        // As for a student who comes back: calls are kept from the room's entry until the room opens.
        SignalOpBase::IsReceiveLock = false;
        SignalOpBase::IsReceiveLock.roomEntered();
        command(R"(rpc 110 {"type":"1","VideoUrl":"u","VideoName":"N"})");
        command("changeTo view3");
        QTRY_COMPARE_WITH_TIMEOUT(SignalOpBase::IsReceiveLock.queuedCount(), 2, kWaitMs);
        QSignalSpy change(OpChangeCurrentWidget::instance(), &OpChangeCurrentWidget::changeRequest);
        SignalOpBase::IsReceiveLock = true;
        QTRY_COMPARE_WITH_TIMEOUT(change.count(), 1, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(room->findChild<PlayVideoWidget*>(), kWaitMs);
        QCoreApplication::processEvents();
        QCOMPARE(mainPage(room.get())->objectName(), QString("pageTeaWrite"));
        QVERIFY(child<CtrToolbar>(room.get())->button(CtrToolbar::BTN_PPT)->isChecked());
    }

    // A student who comes back during a share is handed the share page's record and then the share
    // as the view (after the document the room keeps): its classroom opens on the share page, which
    // draws the shared stream's frames.
    void studentBackDuringAShareShowsIt() {
        auto room = openRoom("2");
        SignalOpBase::IsReceiveLock = false;
        SignalOpBase::IsReceiveLock.roomEntered();
        command(R"(rpc 101 {"pageType":"video","isVideo":0,"videoTitle":"Desktop sharing"})");
        command("changeTo VideoWidgetPage");
        QTRY_COMPARE_WITH_TIMEOUT(SignalOpBase::IsReceiveLock.queuedCount(), 2, kWaitMs);
        QSignalSpy change(OpChangeCurrentWidget::instance(), &OpChangeCurrentWidget::changeRequest);
        SignalOpBase::IsReceiveLock = true;
        QTRY_COMPARE_WITH_TIMEOUT(change.count(), 1, kWaitMs);
        QCOMPARE(mainPage(room.get())->objectName(), QString("page"));
        auto* share = qobject_cast<VideoReceiveWidget*>(docPage(room.get()));
        QVERIFY(share);
        QVERIFY(share->isVisible());
        QCOMPARE(label(room.get()), QString("Desktop sharing"));
        emit ZvMediaWrapper::instance()->videoFrame(SolidFrame::frame(64, 36, SolidFrame::kRed));
        QCoreApplication::processEvents();
        auto* renderer = share->findChild<VideoRenderer*>();
        QVERIFY(renderer);
        QTRY_VERIFY_WITH_TIMEOUT(
            SolidFrame::near(renderer->grab().toImage().pixelColor(renderer->rect().center()), Qt::red), kWaitMs);
    }

    // A lock reaching a teacher's client changes nothing there: it is meant for students.
    void teacherIgnoresRemoteLock() {
        auto room = openRoom("1");
        tip(room.get())->hide();
        QSignalSpy locked(OpLockClient::instance(), &OpLockClient::locked);
        peerSends("lock 1", locked);
        QVERIFY(!room->m_bLock);
        QVERIFY(!(room->windowFlags() & Qt::WindowStaysOnTopHint));
        QVERIFY(!tip(room.get())->isVisible());
        QVERIFY(!child<TitleBar>(room.get())->isLocked());
        QVERIFY(!child<MediaToolBar>(room.get())->button(MediaToolBar::BTN_LOCK)->isChecked());
        peerSends("lock 0", locked);
    }

    // The camera streams by role: each frame signal reaches one camera page (the member's own face
    // none), and the stream's end brings that page's cover back.
    void cameraRouting_data() {
        QTest::addColumn<QString>("userType");
        QTest::addColumn<FrameSignal>("frames");
        QTest::addColumn<EndSignal>("end");
        QTest::addColumn<QString>("page");
        QTest::newRow("teacher: student's face") << "1" << FrameSignal(&ZvMediaWrapper::studentFaceFrame)
                                                 << EndSignal(&ZvMediaWrapper::studentFaceDestroy) << "pageTeaFace";
        QTest::newRow("teacher: own face, nowhere")
            << "1" << FrameSignal(&ZvMediaWrapper::teacherFaceFrame) << EndSignal(nullptr) << "";
        QTest::newRow("teacher: student's pad") << "1" << FrameSignal(&ZvMediaWrapper::studentMainFrame)
                                                << EndSignal(&ZvMediaWrapper::studentMainDestroy) << "pageStuWrite";
        QTest::newRow("teacher: teacher's pad") << "1" << FrameSignal(&ZvMediaWrapper::teacherMainFrame)
                                                << EndSignal(&ZvMediaWrapper::teacherMainDestroy) << "pageTeaWrite";
        QTest::newRow("student: teacher's face") << "2" << FrameSignal(&ZvMediaWrapper::teacherFaceFrame)
                                                 << EndSignal(&ZvMediaWrapper::teacherFaceDestroy) << "pageTeaFace";
        QTest::newRow("student: own face, nowhere")
            << "2" << FrameSignal(&ZvMediaWrapper::studentFaceFrame) << EndSignal(nullptr) << "";
        QTest::newRow("student: student's pad") << "2" << FrameSignal(&ZvMediaWrapper::studentMainFrame)
                                                << EndSignal(&ZvMediaWrapper::studentMainDestroy) << "pageStuWrite";
        QTest::newRow("student: teacher's pad") << "2" << FrameSignal(&ZvMediaWrapper::teacherMainFrame)
                                                << EndSignal(&ZvMediaWrapper::teacherMainDestroy) << "pageTeaWrite";
    }
    void cameraRouting() {
        QFETCH(QString, userType);
        QFETCH(FrameSignal, frames);
        QFETCH(EndSignal, end);
        QFETCH(QString, page);
        auto room = openRoom(userType);
        QMap<QString, VideoWidgetView*> pages;
        for (const char* name : {"pageTeaFace", "pageStuWrite", "pageTeaWrite"})
            pages[name] = child<VideoWidgetView>(room.get(), name);
        QMap<QString, std::uint64_t> drawn;
        for (auto it = pages.cbegin(); it != pages.cend(); ++it) drawn[it.key()] = it.value()->framesDrawn();
        // The page on screen, so that it is laid out when it is grabbed.
        if (!page.isEmpty()) child<QStackedWidget>(room.get(), "stackedWidget")->setCurrentWidget(pages[page]);
        ZvMediaWrapper* media = ZvMediaWrapper::instance();
        emit(media->*frames)(SolidFrame::frame(64, 36, SolidFrame::kRed));
        // The frames are taken in on the GUI thread, after the signal.
        QCoreApplication::processEvents();
        for (auto it = pages.cbegin(); it != pages.cend(); ++it)
            QCOMPARE(it.value()->framesDrawn(), drawn[it.key()] + (it.key() == page ? 1 : 0));
        if (page.isEmpty()) return;

        // Drawn apart from the page's drawing layer: the red frame, then the cover again.
        auto* renderer = pages[page]->findChild<VideoRenderer*>();
        QVERIFY(renderer);
        const QPoint middle(renderer->width() / 2, renderer->height() / 2);
        QVERIFY(SolidFrame::near(renderer->grab().toImage().pixelColor(middle), Qt::red));
        emit(media->*end)();
        QTRY_VERIFY_WITH_TIMEOUT(!SolidFrame::near(renderer->grab().toImage().pixelColor(middle), Qt::red), kWaitMs);
    }

    // Pages the teacher adds, shares and removes on a student's client.
    void studentPages() {
        auto room = openRoom("2");
        QSignalSpy add(OpAddWidgetPage::instance(), &OpAddWidgetPage::pageAddRequest);
        peerSends(R"(rpc 101 {"pageType":"doc","videoTitle":"D"})", add);
        QCOMPARE(room->mediaList().size(), 1);
        peerSends(R"(rpc 101 {"pageType":"video","videoTitle":"videoTitle"})", add);
        QCOMPARE(room->mediaList().size(), 2);
        QCOMPARE(room->mediaList().first().getId(), QString("VideoWidgetPage"));
        QCOMPARE(label(room.get()), QString("videoTitle"));

        // The video: a clip made here, served by a content host on 127.0.0.1.
        QVERIFY(QDir().mkpath(appDir.filePath("clips")));
        QCOMPARE(TestClips::make(TestClips::Mp4, appDir.filePath("clips/clip.mp4")), QString());
        LocalHttpServer contentHost;
        contentHost.routes().set_mount_point("/clips", appDir.filePath("clips").toStdString());
        QVERIFY(contentHost.start());
        MOption::instance()->setOption(QString("127.0.0.1:%1").arg(QUrl(contentHost.url("/")).port()), "content_hosts",
                                       "server");
        const QString u1 = contentHost.url("/clips/clip.mp4?n=1");
        const QString u2 = contentHost.url("/clips/clip.mp4?n=2");
        QSignalSpy play(opsAddPlay::instance(), &opsAddPlay::pageAddPlayRequest);
        QSignalSpy pause(opsAddPlay::instance(), &opsAddPlay::IsPlayRequest);
        QSignalSpy seek(opsAddPlay::instance(), &opsAddPlay::sendtime);
        peerSends(R"(rpc 110 {"type":"2","isSuspend":0})", pause);  // before a page: nothing
        peerSends(QString(R"(rpc 110 {"type":"1","VideoUrl":"%1","VideoName":"N1"})").arg(u1), play);
        peerSends(QString(R"(rpc 110 {"type":"1","VideoUrl":"%1","VideoName":"N2"})").arg(u2), play);
        QCOMPARE(room->mediaList().size(), 3);
        QCOMPARE(room->mediaList().first().getTitle(), QString("N2"));
        auto* video = qobject_cast<PlayVideoWidget*>(docPage(room.get()));
        QVERIFY(video);
        QCOMPARE(video->url(), u2);
        // Paused, the page goes to the teacher's position; then it resumes.
        for (const auto& [isSuspend, paused] : {std::pair{0, true}, {2, true}, {1, false}, {2, false}}) {
            peerSends(QString(R"(rpc 110 {"type":"2","isSuspend":%1})").arg(isSuspend), pause);
            QCOMPARE(video->isPaused(), paused);
            if (isSuspend != 2 || !paused) continue;
            peerSends(R"(rpc 110 {"type":"3","durationF":2000})", seek);
            QTRY_COMPARE_WITH_TIMEOUT(video->player()->position(), qint64(2000), kWaitMs);
        }

        QSignalSpy remove(OpRemoveWidgetPage::instance(), &OpRemoveWidgetPage::pageRemoveRequest);
        QPointer<PlayVideoWidget> gone = video;
        QPointer<MediaPlayer> player = video->player();
        peerSends(R"(rpc 105 {"pageId":"VideoPlayWidget"})", remove);
        QVERIFY(player.isNull());
        QTRY_VERIFY(gone.isNull());
        peerSends(R"(rpc 105 {"pageId":"VideoWidgetPage"})", remove);
        QCOMPARE(room->mediaList().size(), 1);
        QCOMPARE(docPage(room.get())->objectName(), QString("pageBoard"));
        QCOMPARE(label(room.get()), QString("White Board"));
    }

    // The teacher's flower plays at the centre of the main page stack.
    void studentFlower() {
        auto room = openRoom("2");
        QWidget* stack = child<QStackedWidget>(room.get(), "stackedWidget");
        // Where the centre is when the flower arrives (the window may still change size later).
        QPoint centre;
        connect(OpFlower::instance(), &OpFlower::flowerPlayed, this,
                [&] { centre = stack->mapToGlobal(stack->rect().center()); });
        QSignalSpy flower(OpFlower::instance(), &OpFlower::flowerPlayed);
        peerSends("rpc 108 {}", flower);
        disconnect(OpFlower::instance(), &OpFlower::flowerPlayed, this, nullptr);
        // The flower's label: a window of its own, centred on the stack.
        QLabel* shown = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* l = qobject_cast<QLabel*>(w); l && l->isVisible() && l->size() == QSize(120, 120)) shown = l;
        QVERIFY(shown);
        QCOMPARE(shown->pos(), centre - QPoint(59, 59));
        QPointer<QLabel> kept = shown;
        room.reset();
        QVERIFY(kept.isNull());
    }

    // The share button follows the other member's presence.
    void shareFollowsThePeer() {
        auto room = openRoom("1");
        QAbstractButton* share = child<MediaToolBar>(room.get())->button(MediaToolBar::BTN_SHARE);
        QVERIFY(share->isEnabled());
        QSignalSpy out(bridge(), &ZvSignalWrapper::otherUserOut);
        command("leave");
        QTRY_VERIFY_WITH_TIMEOUT(out.count() >= 1, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!share->isEnabled(), kWaitMs);
        QSignalSpy in(bridge(), &ZvSignalWrapper::otherUserIn);
        command(QString("login %1 1 %2").arg(kPeer, kRoom));
        QTRY_VERIFY_WITH_TIMEOUT(in.count() >= 1, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(share->isEnabled(), kWaitMs);
    }

    // An acknowledged file tips "File Recieved".
    void fileAcknowledged() {
        auto room = openRoom("1");
        QSignalSpy reply(OpSendFile::instance(), &OpSendFile::replyRecieved);
        peerSends("rpc 107 {}", reply);
        checkTip(room.get(), "File Recieved", ClassRoom::kFileTipMs);
    }

    // Through the document model: a new document goes in front, named by its title or else its id;
    // a known one is brought forward without a second entry.
    void documents() {
        auto room = openRoom("1");
        DocumentViewModel* model = DocumentViewModel::instance();
        model->add("d1", {{"docId", "d1"}, {"title", "Fractions"}});
        model->add("d2", {{"docId", "d2"}});
        QCOMPARE(room->mediaList().size(), 3);
        QCOMPARE(room->mediaList().first().getId(), QString("d2"));
        QCOMPARE(label(room.get()), QString("d2"));
        model->add("d1", {{"docId", "d1"}, {"title", "Fractions"}});
        QCOMPARE(room->mediaList().size(), 3);
        QCOMPARE(dynamic_cast<RoomPageBase*>(docPage(room.get()))->pageId(), QString("d1"));
        QCOMPARE(label(room.get()), QString("Fractions"));
    }

    // A document page's label, strip and arrow buttons keep clear of the load readout, the chat box and
    // the sound controls in the lower corners: the arrows take a click at their centres, the long name
    // of the page is cut with "…".
    void documentControlsClearOfTheCorners_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1280x720") << QSize(1280, 720);
        QTest::newRow("1600x900") << QSize(1600, 900);
    }
    void documentControlsClearOfTheCorners() {
        QFETCH(QSize, size);
        auto room = openRoom("1");
        click(room.get(), TitleBar::ExitFull);
        room->resize(size);
        const QString name = "Orvane tour of the solar system";
        DocumentViewModel::instance()->add("tour", {{"docId", "tour"}, {"title", name}});
        auto* view = qobject_cast<DocumentWidgetView*>(docPage(room.get()));
        QVERIFY(view && view->isVisible());
        COvPPTMainWidget* strip = view->thumbStrip();
        strip->setPageNumber(5);
        strip->setCurrentIndex(3);
        view->pageLabel()->setText("Page 3 / 5");
        QTRY_COMPARE(view->size(), room->size());
        auto place = [&](QWidget* widget) { return QRect(widget->mapTo(room.get(), QPoint()), widget->size()); };
        auto text = [](const QRect& r) {
            return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        };
        const QList<QWidget*> widgets{strip, view->pageLabel(), child<SysInfoWidget>(room.get()),
                                      child<COvChatMainWidget>(room.get()), child<MicSpeakerWidget>(room.get())};
        // The first two that overlap, once the layouts have settled.
        auto overlapping = [&] {
            for (int i = 0; i < widgets.size(); ++i)
                for (int k = i + 1; k < widgets.size(); ++k)
                    if (place(widgets[i]).intersects(place(widgets[k])))
                        return QString("%1 %2 over %3 %4")
                            .arg(widgets[i]->metaObject()->className(), text(place(widgets[i])),
                                 widgets[k]->metaObject()->className(), text(place(widgets[k])));
            return QString();
        };
        for (QWidget* widget : widgets) QVERIFY(widget->isVisible());
        QTRY_COMPARE(overlapping(), QString());
        QSignalSpy asked(strip, &COvPPTMainWidget::goPage);
        for (const auto& [button, page] : {std::pair{QString("btnLeft"), 2}, std::pair{QString("btnRight"), 4}}) {
            auto* arrow = strip->findChild<QPushButton*>(button);
            const QPoint centre = place(arrow).center();
            QCOMPARE(room->childAt(centre), arrow);
            QTest::mouseClick(room->windowHandle(), Qt::LeftButton, Qt::NoModifier, centre);
            QTRY_COMPARE(asked.size(), button == "btnLeft" ? 1 : 2);
            QCOMPARE(asked.last().at(0).toInt(), page);
        }
        auto* nameButton = child<CurrentMediaWidget>(room.get())->findChild<QPushButton*>("btn_name");
        QVERIFY(nameButton->text().endsWith(QChar(0x2026)));
        QVERIFY(name.startsWith(nameButton->text().chopped(1)));
        QCOMPARE(nameButton->toolTip(), name);
    }

    // Bringing the document area forward with a page shows no other page of it on the way: the
    // whiteboard, shown for a moment, would load and send its page record, and the students would
    // leave the video just opened for the whiteboard.
    void documentAreaShowsOnlyThePageBroughtForward() {
        auto room = openRoom("1");
        QWidget* board = room->findChild<QWidget*>("pageBoard");
        QVERIFY(board && !board->isVisible());
        ShowCounter shows(board);
        room->onVideoAdded("u", "N");
        QVERIFY(mainPage(room.get())->isVisible());
        QCOMPARE(shows.count, 0);
    }

    // A received file accepted: a tip while locked, else the download folder goes to the desktop's
    // opener (a stand-in here); with no opener at all the user gets the folder's path to copy.
    void receivedFile_data() {
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("opener");
        QTest::newRow("locked") << true << true;
        QTest::newRow("unlocked") << false << true;
        QTest::newRow("unlocked, no opener") << false << false;
    }
    void receivedFile() {
        QFETCH(bool, locked);
        QFETCH(bool, opener);
        auto room = openRoom("2");
        room->m_bLock = locked;
        QTemporaryDir standInDir;
        const QString record = standInDir.filePath("arguments");
        const QString standIn = standInDir.filePath("opener");
        QFile script(standIn);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(QString("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\n").arg(record).toUtf8());
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        MOption::instance()->setOption(opener ? standIn : QString(), DesktopOpener::kKey, DesktopOpener::kGroup);
        const QByteArray path = qgetenv("PATH");
        // No xdg-open either; offscreen the desktop services open nothing.
        if (!opener) qputenv("PATH", QFile::encodeName(standInDir.path()));
        if (HandOffMessage::current()) HandOffMessage::current()->close();
        bool seen = false;
        answerDialog<JtcDownloaderDialog>(this, &seen, [](JtcDownloaderDialog* d) { d->accept(); });
        emit OpSendFile::instance()->fileRecieved("a.txt", "http://127.0.0.1:1/files/a.txt", 5);
        QVERIFY(seen);
        const QString folder = PathSettings().downloadDir();
        if (opener && !locked) QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(record); }, kWaitMs));
        QVERIFY(QTest::qWaitFor([&] { return opener || HandOffMessage::current(); }, kWaitMs));
        qputenv("PATH", path);
        MOption::instance()->setOption(QString(), DesktopOpener::kKey, DesktopOpener::kGroup);
        QFile recorded(record);
        QCOMPARE(recorded.open(QIODevice::ReadOnly) ? QString::fromUtf8(recorded.readAll()) : QString(),
                 opener && !locked ? folder + "\n" : QString());
        if (locked) checkTip(room.get(), "Can't open directory in locked mode.", ClassRoom::kFileTipMs);
        HandOffMessage* message = HandOffMessage::current();
        QCOMPARE(message != nullptr, !opener);
        if (!message) return;
        QCOMPARE(message->text(), DesktopOpener::failureText(DesktopOpener::Kind::Folder));
        QCOMPARE(message->target(), folder);
        message->close();
    }

    // The send chooser opens where the last file sent came from while that folder exists, else in
    // the user's documents folder (or home).
    void sendChooserStartFolder_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nothing stored") << ""
                                        << "documents";
        QTest::newRow("last folder") << "last"
                                     << "last";
        QTest::newRow("last folder gone") << "gone"
                                          << "documents";
    }
    void sendChooserStartFolder() {
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        QTemporaryDir last;
        const QString storedPath = stored == "last" ? last.path() : stored == "gone" ? last.path() + "/gone" : "";
        MOption::instance()->setOption(storedPath, ClassRoom::kLastSendFolderKey, ClassRoom::kLastSendFolderGroup);
        QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (!QFileInfo(documents).isDir()) documents = QDir::homePath();
        QCOMPARE(ClassRoom::sendStartFolder(), expected == "last" ? last.path() : documents);
        // The default chooser asks in that folder, and a chosen file's folder is remembered.
        QString askedIn;
        QFile file(last.filePath("chosen.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        FilePicker::setAnswerer([&](const FilePicker::Request& request) {
            askedIn = request.folder;
            return QString();
        });
        QCOMPARE(ClassRoom::fileChooser() ? ClassRoom::fileChooser()() : QString(), QString());
        FilePicker::setAnswerer(FilePicker::Answerer());
        QCOMPARE(askedIn, ClassRoom::sendStartFolder());
        MOption::instance()->setOption(QString(), ClassRoom::kLastSendFolderKey, ClassRoom::kLastSendFolderGroup);
    }

    // Media bar id 5: up to 30 MiB goes to the uploader, one byte more gets the message box, a
    // cancelled choice does nothing.
    void sendFile_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("dialog");
        QTest::newRow("30 MiB") << qint64(31457280) << "JtcUploaderDialog";
        QTest::newRow("one byte more") << qint64(31457281) << "JtcMessageBox";
        QTest::newRow("cancelled") << qint64(-1) << "";
    }
    void sendFile() {
        QFETCH(qint64, size);
        QFETCH(QString, dialog);
        auto room = openRoom("1");
        QFile file(appDir.filePath("send.bin"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(qMax<qint64>(size, 0)));
        file.close();
        const ClassRoom::FileChooser chooser = ClassRoom::fileChooser();
        ClassRoom::fileChooser() = [&] { return size < 0 ? QString() : file.fileName(); };
        QString shown;
        bool seen = false;
        // The dialogs are modal: they have run when the click returns. The watch ends with the test.
        QObject watch;
        answerDialog<QDialog>(&watch, &seen, [&shown](QDialog* d) {
            shown = d->metaObject()->className();
            d->reject();
        });
        child<MediaToolBar>(room.get())->button(MediaToolBar::BTN_TRANSFER)->click();
        ClassRoom::fileChooser() = chooser;
        QCOMPARE(seen, !dialog.isEmpty());
        QCOMPARE(shown, dialog);
        file.remove();
    }

    // The courseware button refuses a fourth document; a shared video and the board do not count.
    void documentLimit_data() {
        QTest::addColumn<int>("documents");
        QTest::addColumn<bool>("refused");
        QTest::newRow("three") << 3 << true;
        QTest::newRow("two and a video") << 2 << false;
    }
    void documentLimit() {
        QFETCH(int, documents);
        QFETCH(bool, refused);
        auto room = openRoom("1");
        for (int i = 0; i < documents; ++i) room->onDocAdded(QString("d%1").arg(i));
        room->onVideoAdded("u", "N");
        tip(room.get())->hide();
        child<MediaToolBar>(room.get())->button(MediaToolBar::BTN_PPT)->click();
        QCOMPARE(tip(room.get())->tipText() == QString::fromUtf8("最多只能打开3个课件"), refused);
        // Otherwise the courseware dialog shows modally, polling, without waiting in a loop of its own.
        auto* dialog = room->findChild<CourseFileDialog*>();
        QVERIFY(dialog);
        QCOMPARE(dialog->isVisible(), !refused);
        QCOMPARE(dialog->isPolling(), !refused);
        QCOMPARE(dialog->isShown(), !refused);
        if (!refused) {
            QCOMPARE(QApplication::activeModalWidget(), dialog);
            dialog->findChild<QAbstractButton*>("pushButtonCancel")->click();
            QVERIFY(!dialog->isVisible() && !dialog->isPolling());
        }
    }

    // The cloud-video button runs the room's own picker modally, centred on the room.
    void videoButtonOpensThePicker() {
        auto room = openRoom("1");
        auto* picker = room->findChild<VideoFileDialog*>();
        QVERIFY(picker);
        QRect shownAt;
        whenModalShown([&](QWidget* dialog) {
            if (dialog == picker) shownAt = dialog->geometry();
            dialog->findChild<QAbstractButton*>("pushButtonCancel")->click();
        });
        const QPoint roomCentre = room->geometry().center();
        child<MediaToolBar>(room.get())->button(MediaToolBar::BTN_VIDEO)->click();
        QVERIFY(shownAt.isValid());
        QVERIFY((shownAt.center() - roomCentre).manhattanLength() <= 1);
        QVERIFY(!picker->isVisible());
        QVERIFY(!QApplication::activeModalWidget());
    }

    // A window deleted before its start period publishes and reports nothing.
    void deletedBeforeStart() {
        logInAs("1");
        QSignalSpy reported(ApiWrapper::instance(), &ApiWrapper::reportClientLogResult);
        auto room = std::make_unique<ClassRoom>(nullptr, shortTimings());
        room->startClass();
        room.reset();
        QTest::qWait(10 * shortTimings().startClassMs);
        QCOMPARE(reported.count(), 0);
    }

    // A leave before the start period publishes nothing: only the leave's own report goes out.
    void leftBeforeStart() {
        logInAs("1");
        QSignalSpy reported(ApiWrapper::instance(), &ApiWrapper::reportClientLogResult);
        auto room = std::make_unique<ClassRoom>(nullptr, shortTimings());
        room->startClass();
        room->logoutClass();
        QTRY_COMPARE_WITH_TIMEOUT(reported.count(), 1, kWaitMs);
        QTest::qWait(10 * shortTimings().startClassMs);
        QCOMPARE(reported.count(), 1);
        room.reset();
        joinTheRoom();
        SignalOpBase::IsReceiveLock = true;
    }

    // Where the window puts its bars and floating windows, at the minimum size and larger.
    void placement_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1280x720") << QSize(1280, 720);
        QTest::newRow("1600x900") << QSize(1600, 900);
    }
    void placement() {
        QFETCH(QSize, size);
        auto room = openRoom("1");
        click(room.get(), TitleBar::ExitFull);
        room->resize(size);
        const int W = room->width();
        const int H = room->height();
        QCOMPARE(room->size(), size);
        QWidget* title = child<TitleBar>(room.get());
        QCOMPARE(title->geometry(), QRect(0, 0, W, title->height()));
        QWidget* bar = child<CtrToolbar>(room.get());
        QCOMPARE(bar->pos(), QPoint((W - bar->width()) / 2, H - bar->height()));
        QWidget* label = child<CurrentMediaWidget>(room.get());
        QCOMPARE(label->pos(), QPoint(bar->x() + bar->width(), H - label->height()));
        QWidget* palette = child<COvToolBarFloatDlg>(room.get());
        QCOMPARE(palette->pos(), QPoint(W - 180, (H - palette->height() + 20) / 2));
        QWidget* media = child<MediaToolBar>(room.get());
        QCOMPARE(media->pos(), QPoint(W - media->width() - 10, palette->y()));
        QWidget* face = child<StuFaceWidget>(room.get());
        QCOMPARE(face->pos(), QPoint(W - face->width() - 10, 45));
        QCOMPARE(child<SysInfoWidget>(room.get())->pos(), QPoint(10, H - 57));
        QWidget* chat = child<COvChatMainWidget>(room.get());
        QCOMPARE(chat->pos(), QPoint(10, H - chat->height() - 96));
        QWidget* sound = child<MicSpeakerWidget>(room.get());
        QCOMPARE(sound->pos(), QPoint(W - sound->width() - 10, H - 40));
    }

    // An opened chat panel collapses on a press in the window and on a bar action.
    void chatCollapses_data() {
        QTest::addColumn<bool>("press");
        QTest::newRow("press in the window") << true;
        QTest::newRow("media bar action") << false;
    }
    void chatCollapses() {
        QFETCH(bool, press);
        auto room = openRoom("1");
        auto* chat = child<COvChatMainWidget>(room.get());
        auto* pages = chat->findChild<QStackedWidget*>("stackedWidget");
        chat->findChild<QAbstractButton*>("pushButton")->click();
        QCOMPARE(pages->currentWidget()->objectName(), QString("page"));
        if (press) {
            const QPoint inside = room->mapToGlobal(QPoint(room->width() / 2, room->height() / 2));
            sendMouse(room.get(), QEvent::MouseButtonPress, inside, Qt::LeftButton);
            sendMouse(room.get(), QEvent::MouseButtonRelease, inside, Qt::NoButton);
        } else {
            child<MediaToolBar>(room.get())->button(MediaToolBar::BTN_TOOL)->click();
        }
        QCOMPARE(pages->currentWidget()->objectName(), QString("pageNormal"));
    }

    // The record button shows the recording bar centred 50 pixels below the top, and hides it again.
    void recordButtonTogglesTheBar() {
        auto room = openRoom("1");
        auto* bar = child<RecorderBar>(room.get());
        QVERIFY(bar->isHidden());
        QAbstractButton* record = child<MediaToolBar>(room.get())->button(MediaToolBar::BTN_RECORD);
        record->click();
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->pos(), QPoint((room->width() - bar->width()) / 2, 50));
        record->click();
        QVERIFY(bar->isHidden());
    }

    // The tools button shows the palette; a pen with the width and colour chosen in its popup reaches
    // the camera page on screen, and the button hides the palette again.
    void paletteToolReachesThePageShown() {
        auto room = openRoom("1");
        auto* palette = child<COvToolBarFloatDlg>(room.get());
        QAbstractButton* tools = child<MediaToolBar>(room.get())->button(MediaToolBar::BTN_TOOL);
        tools->click();
        QVERIFY(palette->isVisible());
        auto* page = qobject_cast<VideoWidgetView*>(mainPage(room.get()));
        QVERIFY(page);
        page->drawingScene()->clearCalls();
        palette->button(COvToolBarFloatDlg::TOOL_PEN)->click();
        QVERIFY(palette->popup()->isVisible());
        clickRow(palette->popup()->penList(), 2);
        clickRow(palette->popup()->colorGrid(), 3);
        const QList<QVariantList> calls = page->drawingScene()->calls();
        QVERIFY(!calls.isEmpty());
        QCOMPARE(calls.last(), (QVariantList{"setPenInfo", 3, QColor("#ff0000")}));
        palette->popup()->close();
        tools->click();
        QVERIFY(palette->isHidden());
    }

    // Two boards: this classroom's camera page "view1", driven through the palette and the window's
    // mouse, and the other side's page with the same id, played here by a camera page "mirror" that
    // gets every step the peer received, sent back by the peer. Each case: the steps, the drawing
    // types the other side received, what this board holds, and whether the boards end the same.
    void twoBoards_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QList<int>>("sent");
        QTest::addColumn<int>("ownItems");
        QTest::addColumn<bool>("same");
        QTest::newRow("pen, line, circle and text reach the other side")
            << "1" << QStringList{"pen A", "line", "circ", "text"} << QList<int>{0, 4, 5, 3} << 4 << true;
        // The eraser works on its press: the square below and right of it takes stroke A only.
        QTest::newRow("erase of one stroke removes only it, on both")
            << "1" << QStringList{"pen A", "pen B", "erase A"} << QList<int>{0, 0, 1} << 1 << true;
        QTest::newRow("confirmed clear empties both")
            << "1" << QStringList{"pen A", "line", "clear yes"} << QList<int>{0, 4, 2} << 0 << true;
        QTest::newRow("declined clear changes nothing")
            << "1" << QStringList{"pen A", "clear no"} << QList<int>{0} << 1 << true;
        QTest::newRow("a student's clear empties only its own board")
            << "2" << QStringList{"pen A", "clear yes"} << QList<int>{0} << 0 << false;
    }
    void twoBoards() {
        QFETCH(QString, role);
        QFETCH(QStringList, steps);
        QFETCH(QList<int>, sent);
        QFETCH(int, ownItems);
        QFETCH(bool, same);
        VideoWidgetView mirror;
        mirror.setPageId("mirror", &mirror);
        auto room = openRoom(role);
        room->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(room.get()));
        child<CtrToolbar>(room.get())->button(CtrToolbar::BTN_WRITE)->click();
        auto* page = qobject_cast<VideoWidgetView*>(mainPage(room.get()));
        QCOMPARE(page->pageId(), QString("view1"));
        child<MediaToolBar>(room.get())->button(MediaToolBar::BTN_TOOL)->click();
        auto* palette = child<COvToolBarFloatDlg>(room.get());
        test_scene* scene = page->drawingScene();
        const int from = peerLines.size();
        // A tool chosen opens its popup; the first press on the board closes it and draws.
        const auto choose = [&](int tool) {
            palette->button(tool)->click();
            QVERIFY(palette->popup()->isVisible());
        };
        for (const QString& step : steps) {
            if (step == "pen A" || step == "pen B") {
                choose(COvToolBarFloatDlg::TOOL_PEN);
                const qreal y = step == "pen A" ? 200 : 300;
                gesture(room.get(), page, {{300, y}, {350, y}, {400, y}, {450, y}, {500, y}});
                QVERIFY(!palette->popup()->isVisible());
            } else if (step == "line") {
                choose(COvToolBarFloatDlg::TOOL_LINE);
                gesture(room.get(), page, {{150, 100}, {200, 120}, {250, 150}});
            } else if (step == "circ") {
                choose(COvToolBarFloatDlg::TOOL_CIRCLE);
                gesture(room.get(), page, {{300, 60}, {350, 90}, {420, 120}});
            } else if (step == "text") {
                choose(COvToolBarFloatDlg::TOOL_TEXT);
                gesture(room.get(), page, {{450, 420}});
                QTest::keyClicks(drawingView(page), "hi");
                // Another tool places the text: no editor stays on the board.
                palette->button(COvToolBarFloatDlg::TOOL_PEN)->click();
                palette->popup()->close();
                for (QGraphicsItem* item : scene->items())
                    if (auto* text = dynamic_cast<wbd_graphics_text_item*>(item)) {
                        QCOMPARE(text->toPlainText(), QString("hi"));
                        QCOMPARE(text->textInteractionFlags(), Qt::NoTextInteraction);
                    }
            } else if (step == "erase A") {
                palette->button(COvToolBarFloatDlg::TOOL_ERASER)->click();
                gesture(room.get(), page, {{400, 190}});
            } else if (step.startsWith("clear")) {
                QTimer::singleShot(0, [yes = step == "clear yes"] {
                    QWidget* dialog = QApplication::activeModalWidget();
                    if (dialog) dialog->findChild<QAbstractButton*>(yes ? "buttonOK" : "buttonClose")->click();
                });
                palette->button(COvToolBarFloatDlg::TOOL_CLEAR)->click();
            }
        }
        QCOMPARE(scene->items().size(), ownItems);
        // A step of this process's own after the case's: once the peer has it, it has every step before.
        OpDocPainter::sendVPainterInfo({{"itemid", "fence"}, {"type", 2}});
        QTRY_VERIFY_WITH_TIMEOUT(
            !callsSince(from, 104).isEmpty() && callsSince(from, 104).last().value("itemid").toString() == "fence",
            kWaitMs);
        QList<QVariantMap> received = callsSince(from, 104);
        received.removeLast();
        QList<int> types;
        for (const QVariantMap& action : received) types << action.value("type").toInt();
        QCOMPARE(types, sent);
        // The other side's page applies them, the fence last.
        QSignalSpy arrived(OpDocPainter::instance(), &OpDocPainter::vPainterInfoReceive);
        for (QVariantMap action : received + QList<QVariantMap>{{{"itemid", "fence"}, {"type", 2}}}) {
            if (action.value("itemid") == "view1") action.insert("itemid", "mirror");
            command("rpc 104 " + QString::fromUtf8(QJsonDocument::fromVariant(action).toJson(QJsonDocument::Compact)));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!arrived.isEmpty() && arrived.last().first().toString() == "fence", kWaitMs);
        if (same)
            QCOMPARE(contentOf(*mirror.drawingScene()), contentOf(*scene));
        else
            QCOMPARE(mirror.drawingScene()->items().size(), 1);
    }

    // A tool chosen on one camera page draws on the page shown after a switch, with no second choice.
    void toolHoldsAcrossPageSwitch() {
        auto room = openRoom("1");
        auto* bar = child<CtrToolbar>(room.get());
        bar->button(CtrToolbar::BTN_WRITE)->click();
        child<MediaToolBar>(room.get())->button(MediaToolBar::BTN_TOOL)->click();
        auto* palette = child<COvToolBarFloatDlg>(room.get());
        palette->button(COvToolBarFloatDlg::TOOL_PEN)->click();
        palette->popup()->close();
        bar->button(CtrToolbar::BTN_PPT)->click();
        auto* page = qobject_cast<VideoWidgetView*>(mainPage(room.get()));
        QCOMPARE(page->pageId(), QString("view3"));
        const int from = peerLines.size();
        gesture(room.get(), page, {{300, 250}, {350, 250}, {400, 250}, {450, 250}});
        QTRY_COMPARE_WITH_TIMEOUT(callsSince(from, 104).size(), 1, kWaitMs);
        QCOMPARE(callsSince(from, 104).first().value("itemid").toString(), QString("view3"));
        QCOMPARE(callsSince(from, 104).first().value("type").toInt(), 0);
    }

    // The open-page list stays open while the pointer goes from the document button to its rows in a
    // straight line, 20 ms a step, and while it rests on a row, far longer than the list's period; it
    // closes once the pointer leaves it.
    void openPageListStaysOnTheWay() {
        auto room = openRoom("1");
        QWindow* window = room->windowHandle();
        QAbstractButton* media = child<CtrToolbar>(room.get())->button(CtrToolbar::BTN_MEDIA);
        auto* list = child<PptList>(room.get());
        QTest::mouseMove(window, room->rect().center());
        const QPoint start = media->mapTo(room.get(), media->rect().center());
        QTest::mouseMove(window, start);
        QTRY_VERIFY_WITH_TIMEOUT(list->isVisible(), kWaitMs);
        QVERIFY(!list->rows().isEmpty());
        PptName* row = list->rows().first();
        const QPoint end = row->mapTo(room.get(), row->rect().center());
        const int steps = qMax(1, (end - start).manhattanLength() / 6);
        for (int i = 1; i <= steps; ++i) {
            QTest::mouseMove(window, start + (end - start) * i / steps);
            QTest::qWait(20);
            QVERIFY2(list->isVisible(), qPrintable(QString("closed at step %1 of %2").arg(i).arg(steps)));
        }
        QTest::qWait(6 * shortTimings().pptListMs);
        QVERIFY(list->isVisible());
        QTest::mouseMove(window, room->rect().center());
        QTRY_VERIFY_WITH_TIMEOUT(!list->isVisible(), kWaitMs);
    }

    // Full screen and back: the saved position comes back, a saved (0, 0) moves nothing.
    void fullScreenAndBack_data() {
        QTest::addColumn<QPoint>("saved");
        QTest::addColumn<QPoint>("back");
        QTest::newRow("saved (40, 30)") << QPoint(40, 30) << QPoint(40, 30);
        QTest::newRow("saved (0, 0)") << QPoint(0, 0) << QPoint(7, 7);
    }
    void fullScreenAndBack() {
        QFETCH(QPoint, saved);
        QFETCH(QPoint, back);
        auto room = openRoom("1");
        click(room.get(), TitleBar::ExitFull);
        room->move(saved);
        click(room.get(), TitleBar::Full);
        QVERIFY(room->isFullScreenState());
        checkTip(room.get(), "Press ESC to exit full screen mode", ClassRoom::kEscapeTipMs);
        room->move(7, 7);
        click(room.get(), TitleBar::ExitFull);
        QVERIFY(!room->isFullScreenState());
        QCOMPARE(room->pos(), back);
    }

    // Escape leaves full screen only while the exit button shows and the lock allows it.
    void escape_data() {
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("full");
        QTest::addColumn<bool>("fullAfter");
        QTest::newRow("unlocked, full") << false << true << false;
        QTest::newRow("locked, full") << true << true << true;
        QTest::newRow("unlocked, normal") << false << false << false;
    }
    void escape() {
        QFETCH(bool, locked);
        QFETCH(bool, full);
        QFETCH(bool, fullAfter);
        auto room = openRoom("1");
        room->m_bLock = locked;
        room->clientLock();
        if (!full) click(room.get(), TitleBar::ExitFull);
        room->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(room.get()));
        QTest::keyClick(room.get(), Qt::Key_Escape);
        QCOMPARE(room->isFullScreenState(), fullAfter);
    }

    // A floating window dragged past an edge comes back flush with it.
    void floatingWindowsStayInside_data() {
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<QString>("expected");
        QTest::newRow("left") << QPoint(-50, 100) << "0,100";
        QTest::newRow("top") << QPoint(100, -50) << "100,0";
        QTest::newRow("right") << QPoint(5000, 100) << "W,100";
        QTest::newRow("bottom") << QPoint(100, 5000) << "100,H";
    }
    void floatingWindowsStayInside() {
        QFETCH(QPoint, to);
        QFETCH(QString, expected);
        auto room = openRoom("1");
        click(room.get(), TitleBar::ExitFull);
        room->move(0, 0);
        for (QWidget* floating :
             QList<QWidget*>{child<StuFaceWidget>(room.get()), child<VideoInteractionRightTopWidget>(room.get())}) {
            floating->show();
            floating->move(to);
            QString x = expected.section(',', 0, 0);
            QString y = expected.section(',', 1, 1);
            x.replace("W", QString::number(room->width() - floating->width()));
            y.replace("H", QString::number(room->height() - floating->height()));
            QCOMPARE(floating->pos(), QPoint(x.toInt(), y.toInt()));
        }
    }

    // The title bar drags the window only out of full screen.
    void titleDrag() {
        auto room = openRoom("1");
        QWidget* title = child<TitleBar>(room.get());
        const QPoint start = room->pos();
        const QPoint grip = title->mapToGlobal(QPoint(300, 10));
        sendMouse(title, QEvent::MouseButtonPress, grip, Qt::LeftButton);
        sendMouse(title, QEvent::MouseMove, grip + QPoint(30, 20), Qt::LeftButton);
        sendMouse(title, QEvent::MouseButtonRelease, grip + QPoint(30, 20), Qt::NoButton);
        QCOMPARE(room->pos(), start);
        click(room.get(), TitleBar::ExitFull);
        room->move(100, 100);
        const QPoint grip2 = title->mapToGlobal(QPoint(300, 10));
        sendMouse(title, QEvent::MouseButtonPress, grip2, Qt::LeftButton);
        sendMouse(title, QEvent::MouseMove, grip2 + QPoint(30, 20), Qt::LeftButton);
        sendMouse(title, QEvent::MouseButtonRelease, grip2 + QPoint(30, 20), Qt::NoButton);
        QCOMPARE(room->pos(), QPoint(130, 120));
    }

    // The snapshot is the window rendering itself, and nothing while minimised.
    void snapshot() {
        auto room = openRoom("1");
        const QPixmap shot = room->snapshot();
        QVERIFY(!shot.isNull());
        QCOMPARE(shot.size(), room->size() * shot.devicePixelRatio());
        room->showMinimized();
        QVERIFY(room->snapshot().isNull());
    }

    // A failed publish of a camera is told with its prefix and the error for 5000 ms.
    void publishFailureTips_data() {
        QTest::addColumn<QString>("userType");
        QTest::addColumn<bool>("face");
        QTest::addColumn<QString>("text");
        QTest::newRow("teacher, face") << "1" << true << QString::fromUtf8("面部摄像头推流失败：E");
        QTest::newRow("student, writing pad") << "2" << false << QString::fromUtf8("写字板摄像头推流失败：E");
    }
    void publishFailureTips() {
        QFETCH(QString, userType);
        QFETCH(bool, face);
        QFETCH(QString, text);
        auto room = openRoom(userType);
        ZvMediaWrapper* media = ZvMediaWrapper::instance();
        const bool teacher = userType == "1";
        if (face)
            emit(teacher ? media->teacherFaceResult(false, "E", 1) : media->studentFaceResult(false, "E", 1));
        else
            emit(teacher ? media->teacherMainResult(false, "E", 1) : media->studentMainResult(false, "E", 1));
        QTRY_VERIFY(tip(room.get())->isVisible() && tip(room.get())->tipText() == text);
        checkTip(room.get(), text, ClassRoom::kPublishTipMs);
    }

    // The student's recording is set up only with "Record" "1" and a class id other than "1".
    void recording_data() {
        QTest::addColumn<QString>("userType");
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("octId");
        QTest::addColumn<bool>("built");
        QTest::newRow("student, on") << "2"
                                     << "1"
                                     << "7" << true;
        QTest::newRow("student, off") << "2"
                                      << "0"
                                      << "7" << false;
        QTest::newRow("student, class 1") << "2"
                                          << "1"
                                          << "1" << false;
        QTest::newRow("teacher") << "1"
                                 << "1"
                                 << "7" << false;
    }
    void recording() {
        QFETCH(QString, userType);
        QFETCH(QString, record);
        QFETCH(QString, octId);
        QFETCH(bool, built);
        MOption::instance()->setOption(record, "Record", "system");
        logInAs(userType, octId);
        ClassRoom room(nullptr, shortTimings());
        MOption::instance()->setOption(QVariant(), "Record", "system");
        ZvObsWrapper* recorder = room.findChild<ZvObsWrapper*>();
        QCOMPARE(recorder != nullptr, built);
        if (!built) return;
        // Its recordings go below the folder the uploader empties.
        recorder->startRecord();
        QVERIFY2(recorder->lastRecordFile().startsWith(getAppDataPathV2() + "/record/"),
                 qPrintable(recorder->lastRecordFile()));
        emit recorder->successed();
        QTimer* timer = nullptr;
        for (QTimer* t : room.findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly))
            if (t->interval() == shortTimings().recordMs && t->isActive()) timer = t;
        QVERIFY(timer);
        QTRY_VERIFY(!timer->isActive());
    }

    // At the real periods: publishing and the class-start event 5 s after startClass(), the lock
    // button disabled for 1 s. The snapshot and recording periods are checked as defaults.
    void startAndLockRealtime() {
        QCOMPARE(ClassRoom::Timings{}.snapshotMs, 300000);
        QCOMPARE(ClassRoom::Timings{}.recordMs, 600000);
        logInAs("1");
        ClassRoom room;
        room.m_bLock = false;
        room.show();
        room.clientLock();
        QSignalSpy reported(ApiWrapper::instance(), &ApiWrapper::reportClientLogResult);
        QElapsedTimer sinceStart;
        sinceStart.start();
        room.startClass();
        QAbstractButton* lock = child<MediaToolBar>(&room)->button(MediaToolBar::BTN_LOCK);
        lock->click();
        QElapsedTimer sinceLock;
        sinceLock.start();
        QTRY_VERIFY_WITH_TIMEOUT(lock->isEnabled(), kWaitMs);
        // Coarse timers may fire up to 5 % early.
        QVERIFY2(sinceLock.elapsed() >= 940, qPrintable(QString::number(sinceLock.elapsed())));
        QTRY_VERIFY_WITH_TIMEOUT(!reported.isEmpty(), kWaitMs);
        QVERIFY2(sinceStart.elapsed() >= 4740, qPrintable(QString::number(sinceStart.elapsed())));
    }

    // Leaving: the gate closes, the peer sees this member go, one logout() however often id 6 is
    // pressed, also when the class-log result never comes. Last: this member has left the room.
    void leave() {
        auto room = openRoom("1");
        QSignalSpy logout(room.get(), &ClassRoom::logout);
        const int from = peerLines.size();
        click(room.get(), TitleBar::Close);
        QVERIFY(!SignalOpBase::IsReceiveLock);
        QVERIFY(!child<TitleBar>(room.get())->button(TitleBar::Close)->isEnabled());
        room->logoutClass();
        QTRY_COMPARE_WITH_TIMEOUT(logout.count(), 1, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(peerLines.mid(from).contains("OUT"), kWaitMs);
        QTest::qWait(2 * shortTimings().leaveLimitMs);
        QCOMPARE(logout.count(), 1);
    }

    // Leaving when the class-log call fails (a refused connection) or never answers (a host that takes
    // the request and stays silent): one logout(), on the failure or at the leave limit.
    void leaveWhenTheClassLogFails_data() {
        QTest::addColumn<bool>("refused");
        QTest::newRow("refused") << true;
        QTest::newRow("silent") << false;
    }
    void leaveWhenTheClassLogFails() {
        QFETCH(bool, refused);
        QTcpServer silentHost;
        QVERIFY(silentHost.listen(QHostAddress::LocalHost));
        const int port = refused ? LocalWebServer::closedPort() : silentHost.serverPort();
        MOption* options = MOption::instance();
        const QVariant apiUrl = options->option(ServerConfig::kApiUrl, ServerConfig::kGroup);
        options->setOption(QString("http://127.0.0.1:%1").arg(port), ServerConfig::kApiUrl, ServerConfig::kGroup);
        logInAs("1");
        ClassRoom::Timings timings = shortTimings();
        timings.leaveLimitMs = 2000;
        ClassRoom room(nullptr, timings);
        QSignalSpy reported(ApiWrapper::instance(), &ApiWrapper::reportClientLogResult);
        QSignalSpy logout(&room, &ClassRoom::logout);
        int reportsAtLogout = -1;
        connect(&room, &ClassRoom::logout, this, [&] { reportsAtLogout = reported.count(); });
        QElapsedTimer sinceClose;
        sinceClose.start();
        room.logoutClass();
        QTRY_COMPARE_WITH_TIMEOUT(logout.count(), 1, kWaitMs);
        const qint64 took = sinceClose.elapsed();
        options->setOption(apiUrl, ServerConfig::kApiUrl, ServerConfig::kGroup);
        if (refused) {
            // On the failed result, not at the limit.
            QCOMPARE(reportsAtLogout, 1);
            QCOMPARE(reported.at(0).at(0).toBool(), false);
        } else {
            QCOMPARE(reportsAtLogout, 0);
            // Coarse timers may fire up to 5 % early.
            QVERIFY2(took >= timings.leaveLimitMs * 95 / 100, qPrintable(QString::number(took)));
        }
        // Past the limit (and the result, where one came): still one.
        QTRY_VERIFY_WITH_TIMEOUT(sinceClose.elapsed() > 2 * timings.leaveLimitMs, kWaitMs);
        QCOMPARE(logout.count(), 1);
    }

    // The student's quick-note button opens the popup, the same one each time; leaving with a new block
    // in it asks first and leaves only after the answer ("no": at once).
    void studentQuickNoteAsksBeforeLeaving() {
        auto room = openRoom("2");
        child<MediaToolBar>(room.get())->button(MediaToolBar::BTN_SCREENSHOT)->click();
        auto* popup = child<NotePupup>(room.get());
        QVERIFY(popup && popup->isVisible());
        QPixmap grab(64, 36);
        grab.fill(Qt::darkGreen);
        popup->note()->addPixmap(grab);
        // Closed and opened again: the same popup.
        QPointer<NotePupup> first = popup;
        popup->findChild<QAbstractButton*>("pushButtonShrink")->click();
        QVERIFY(!popup->isVisible());
        child<MediaToolBar>(room.get())->button(MediaToolBar::BTN_SCREENSHOT)->click();
        QCOMPARE(room->findChildren<NotePupup*>().size(), 1);
        QCOMPARE(child<NotePupup>(room.get()), first.data());
        QVERIFY(popup->isVisible());
        QSignalSpy logout(room.get(), &ClassRoom::logout);
        bool asked = false;
        int logoutsAtQuestion = -1;
        answerDialog<ConfirmDialog>(this, &asked, [&](ConfirmDialog* question) {
            logoutsAtQuestion = logout.count();
            question->findChild<QAbstractButton*>("buttonClose")->click();
        });
        click(room.get(), TitleBar::Close);
        QTRY_VERIFY_WITH_TIMEOUT(asked, kWaitMs);
        QCOMPARE(logoutsAtQuestion, 0);
        QTRY_COMPARE_WITH_TIMEOUT(logout.count(), 1, kWaitMs);
    }
};

ZV_QTEST_MAIN(ClassRoomTest)
#include "tst_classroom.moc"
