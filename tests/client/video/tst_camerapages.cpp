// Camera pages and floating windows with the local services as their peer: drawing actions through the
// real signalling bridge and server, with the signalling tests' peer program as the other member (a
// student), and the floating windows' role table for a teacher and a student of the demo school.
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>
#include <thread>

#include "../wapper/signaltestlogin.h"
#include "clienttestmain.h"
#include "localwebserver.h"
#include "ovuicommon/test_scene.h"
#include "room/video/videohoverwidget.h"
#include "room/video/videowidgetthumb.h"
#include "room/video/videowidgetview.h"
#include "roomlist/stufacewidget.h"
#include "roomlist/videointeractionrighttopwidget.h"
#include "solidframe.h"
#include "wapper/apiwrapper.h"
#include "wapper/signalopbase.h"
#include "wapper/signalsettings.h"
#include "wapper/zvmediawrapper.h"
#include "wapper/zvsignalwrapper.h"
#include "webtestlogin.h"

namespace {

// Upper bound for each wait. The QTRY macros return as soon as their condition holds, so the full
// 20 seconds are spent only on a failure.
constexpr int kWaitMs = 20000;
const QString kRoom = "room57";
// The cover colours expected on the thumbnail while no stream is shown: one for a student's face,
// one for a teacher's.
const QColor kStudentCover("#2f6f5e");
const QColor kTeacherCover("#3b4f7a");

using FrameSignal = void (ZvMediaWrapper::*)(VideoFrame);
using EndSignal = void (ZvMediaWrapper::*)();

// Renders the widget and reads one pixel of the result, so covers and video frames are both judged
// by what is painted.
QColor thumbPixel(VideoWidgetThumb* thumb) { return thumb->grab().toImage().pixelColor(20, 20); }

// The calls of `scene` that received an action.
QList<QVariantMap> receivedActions(test_scene* scene) {
    QList<QVariantMap> actions;
    // A recorded call is a list with the method name at index 0 and its first argument at index 1.
    // value() returns an invalid QVariant for a missing index, so an empty entry is skipped.
    for (const QVariantList& call : scene->calls())
        if (call.value(0) == "receiveDrawAction") actions << call.value(1).toMap();
    return actions;
}

}  // namespace

// Lets the signal pointers travel through QVariant, which the test data columns and QFETCH need.
Q_DECLARE_METATYPE(FrameSignal)
Q_DECLARE_METATYPE(EndSignal)

class CameraPagesTest : public QObject {
    Q_OBJECT
private:
    LocalWebServer m_server;
    QProcess m_peer;
    // Holds the trimmed output lines of the peer in order of arrival. It is never cleared, so
    // readers compare counts or start from a remembered index.
    QStringList m_peerLines;
    SignalTestLogin m_self{"teacher1", 1};

    ZvSignalWrapper* bridge() const { return ZvSignalWrapper::instance(); }
    // Sends one line to the peer and waits until it has printed one more DONE line. The count is
    // taken before the write because DONE lines of earlier commands stay in the list. The wait
    // runs the event loop, which is what lets the output handler fill m_peerLines.
    void command(const QString& line) {
        const int before = m_peerLines.filter(QRegularExpression("^DONE ")).size();
        m_peer.write((line + '\n').toUtf8());
        QTRY_VERIFY_WITH_TIMEOUT(m_peerLines.filter(QRegularExpression("^DONE ")).size() > before, kWaitMs);
    }
    // Returns the first line at or after index `from` that starts with `prefix`, or a null string
    // when there is none yet, so it can be polled inside a QTRY macro.
    QString peerLine(const QString& prefix, int from = 0) const {
        for (int i = from; i < m_peerLines.size(); ++i)
            if (m_peerLines[i].startsWith(prefix)) return m_peerLines[i];
        return QString();
    }
    void signOn(const QString& account, const QString& password) {
        QVERIFY2(signOnAndLogIn(*ApiWrapper::instance(), account, password), qPrintable(account));
    }

private slots:
    void initTestCase();
    void cleanupTestCase();

    void actionsReachOnlyTheirPage();
    void ownActionReachesThePeerUnchanged();
    void floatingWindowRoles_data();
    void floatingWindowRoles();
};

// Brings up both members in a fixed order: the web services first, since their select address goes
// into the settings and the peer's arguments, then the teacher's login and room entry in this
// process, and last the peer. The teacher is thus already in the room and can see the student come
// in.
void CameraPagesTest::initTestCase() {
    QVERIFY(useShortSignalTimings());
    QVERIFY(startWebServicesForProgram(m_server));
    SignalSettings::setForTests({m_server.selectUrl(), QString(32, 'a'), {"127.0.0.1"}});
    initAllSignalOps();

    // The spy exists before the call it watches, so a result that comes at once is not missed.
    QSignalSpy login(bridge(), &ZvSignalWrapper::loginResult);
    bridge()->login(&m_self);
    QTRY_VERIFY_WITH_TIMEOUT(!login.isEmpty(), kWaitMs);
    QVERIFY2(login.at(0).at(0).toBool(), qPrintable(login.at(0).at(1).toString()));
    QSignalSpy joined(bridge(), &ZvSignalWrapper::loginRoomResult);
    bridge()->joinRoom(
        {{"nickname", "Teacher"}, {"userId", "teacher1"}, {"role", 1}, {"roomId", kRoom}, {"roomName", "1"}});
    QTRY_VERIFY_WITH_TIMEOUT(!joined.isEmpty(), kWaitMs);
    QVERIFY(joined.at(0).at(0).toBool());
    SignalOpBase::IsReceiveLock = true;

    m_peer.setProgram(SIGNAL_PEER_PATH);
    m_peer.setArguments(QStringList{m_server.selectUrl()} + peerSignalTimingsArguments());
    m_peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Connected before the start so that no output is missed. One signal may bring several lines
    // or part of one: the loop takes the complete lines and leaves a partial one buffered until
    // the rest arrives.
    connect(&m_peer, &QProcess::readyReadStandardOutput, this, [this] {
        while (m_peer.canReadLine()) m_peerLines << QString::fromUtf8(m_peer.readLine()).trimmed();
    });
    m_peer.start();
    QVERIFY(m_peer.waitForStarted(kWaitMs));
    // Set up before the command, because the student's entry may be signalled while command() is
    // still running the event loop.
    QSignalSpy in(bridge(), &ZvSignalWrapper::otherUserIn);
    command(QString("login student1 2 %1").arg(kRoom));
    QTRY_COMPARE_WITH_TIMEOUT(peerLine("JOINED"), QString("JOINED 1"), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!in.isEmpty(), kWaitMs);
}

void CameraPagesTest::cleanupTestCase() {
    // Closing the channel gives the peer end of input on its stdin; it is killed only if it has
    // not finished within the wait.
    m_peer.closeWriteChannel();
    if (!m_peer.waitForFinished(kWaitMs)) m_peer.kill();
}

// Opens three pages and has the peer address two of them by `itemid`. The third, view1, must stay
// empty, which shows that an action is not handed to all open pages.
void CameraPagesTest::actionsReachOnlyTheirPage() {
    VideoWidgetView view2, view3, view1;
    view2.setPageId("view2", &view2);
    view3.setPageId("view3", &view3);
    view1.setPageId("view1", &view1);
    command(R"(rpc 104 {"itemid":"view3","type":0,"version":"V4","width":800,"height":600})");
    command(R"(rpc 104 {"itemid":"view2","type":5,"left":1,"top":2,"width":3,"height":4,"penw":2})");
    // Actions of one sender arrive in order: once view2 has its own, view3's was decided too.
    QTRY_COMPARE_WITH_TIMEOUT(receivedActions(view2.drawingScene()).size(), 1, kWaitMs);
    // Read without a wait, which holds only because view3's action was sent first; with the two
    // commands swapped it could still be on its way here.
    const QList<QVariantMap> onView3 = receivedActions(view3.drawingScene());
    QCOMPARE(onView3.size(), 1);
    QCOMPARE(onView3.at(0).value("itemid").toString(), QString("view3"));
    QCOMPARE(onView3.at(0).value("width").toInt(), 800);
    // The two actions differ in type, 0 for view3 and 5 for view2, so a swapped delivery would
    // fail even though each page received one.
    QCOMPARE(receivedActions(view2.drawingScene()).at(0).value("type").toInt(), 5);
    QVERIFY(receivedActions(view1.drawingScene()).isEmpty());
}

void CameraPagesTest::ownActionReachesThePeerUnchanged() {
    VideoWidgetView view1;
    view1.setPageId("view1", &view1);
    const QVariantMap action{
        {"type", 0},     {"itemid", "view1"},  {"version", "V4"}, {"width", 800},
        {"height", 600}, {"color", "#ff0000"}, {"penWidth", 3},   {"points", QVariantList{10, 20, 30, 40}}};
    // Taken before the emit, so that the search below skips RPC lines the peer printed earlier.
    const int from = m_peerLines.size();
    emit view1.drawingScene()->newPaintAction(action);
    QTRY_VERIFY_WITH_TIMEOUT(!peerLine("RPC 104 ", from).isEmpty(), kWaitMs);
    // The peer prints "RPC 104 " and then the message in Base64. Split at spaces, sections 0 and 1
    // are the two words and section 2 onwards is the payload.
    const QByteArray message = QByteArray::fromBase64(peerLine("RPC 104 ", from).section(' ', 2).toLatin1());
    const QJsonObject envelope = QJsonDocument::fromJson(message).object();
    // Compares whole objects, so a field that was added, lost or changed in type on the way fails
    // as well as a changed value.
    QCOMPARE(envelope.value("data").toObject(), QJsonObject::fromVariantMap(action));
    QCOMPARE(envelope.value("sendUserAccount").toString(), QString("teacher1"));
}

// Each row names the stream the window must show (`frames`), the one it must ignore
// (`otherFrames`) and the signal that ends the shown one. The face window shows the other role,
// the top-right window the account's own.
void CameraPagesTest::floatingWindowRoles_data() {
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("faceWindow");
    QTest::addColumn<QColor>("cover");
    QTest::addColumn<FrameSignal>("frames");
    QTest::addColumn<FrameSignal>("otherFrames");
    QTest::addColumn<EndSignal>("end");
    QTest::addColumn<QString>("text");
    const FrameSignal student = &ZvMediaWrapper::studentFaceFrame, teacher = &ZvMediaWrapper::teacherFaceFrame;
    const EndSignal studentEnd = &ZvMediaWrapper::studentFaceDestroy, teacherEnd = &ZvMediaWrapper::teacherFaceDestroy;
    const QString pupil = QString::fromUtf8("学生"), master = QString::fromUtf8("教师");
    QTest::newRow("teacher, face window: the student")
        << "teacher1"
        << "orvaneTeach1" << true << kStudentCover << student << teacher << studentEnd << pupil;
    QTest::newRow("student, face window: the teacher")
        << "student1"
        << "orvaneLearn1" << true << kTeacherCover << teacher << student << teacherEnd << master;
    QTest::newRow("teacher, top-right window: own face")
        << "teacher1"
        << "orvaneTeach1" << false << kTeacherCover << teacher << student << teacherEnd << master;
    QTest::newRow("student, top-right window: own face")
        << "student1"
        << "orvaneLearn1" << false << kStudentCover << student << teacher << studentEnd << pupil;
}

void CameraPagesTest::floatingWindowRoles() {
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(bool, faceWindow);
    QFETCH(QColor, cover);
    QFETCH(FrameSignal, frames);
    QFETCH(FrameSignal, otherFrames);
    QFETCH(EndSignal, end);
    QFETCH(QString, text);
    // Comes before the window is built, as the label and cover checked below, before any frame,
    // depend on who is signed on.
    signOn(account, password);
    QWidget room;
    room.resize(600, 400);
    // The window is a child of `room`, which deletes it when the test function returns, early
    // returns included.
    QWidget* window = faceWindow ? static_cast<QWidget*>(new StuFaceWidget(&room))
                                 : static_cast<QWidget*>(new VideoInteractionRightTopWidget(&room));
    room.show();
    QVERIFY(QTest::qWaitForWindowExposed(&room));
    auto* thumb = window->findChild<VideoWidgetThumb*>("widgetBg");
    QCOMPARE(thumb->overlay()->text(), text);
    QVERIFY(thumb->overlay()->isHidden());
    QVERIFY(SolidFrame::near(thumbPixel(thumb), cover));

    ZvMediaWrapper* media = ZvMediaWrapper::instance();
    // The blue frame of the stream to be ignored goes first. Had the window taken it, it would
    // show up in the drawn or dropped count by the time red is drawn; sent second, it could arrive
    // after the checks.
    emit(media->*otherFrames)(SolidFrame::frame(320, 180, SolidFrame::kBlue));
    emit(media->*frames)(SolidFrame::frame(320, 180, SolidFrame::kRed));
    QTRY_COMPARE_WITH_TIMEOUT(thumb->framesDrawn(), std::uint64_t(1), kWaitMs);
    // The other stream's frame never reached the thumbnail.
    QCOMPARE(thumb->framesDropped(), std::uint64_t(0));
    QVERIFY(SolidFrame::near(thumbPixel(thumb), Qt::red));
    // The stream ends on a library thread; the cover comes back on the GUI thread.
    std::thread([media, end] { emit(media->*end)(); }).join();
    // join() only guarantees that the signal was emitted. The repaint needs this thread's event
    // loop, so the pixel is polled rather than read once.
    QTRY_VERIFY_WITH_TIMEOUT(SolidFrame::near(thumbPixel(thumb), cover), kWaitMs);
}

ZV_QTEST_MAIN(CameraPagesTest)
#include "tst_camerapages.moc"
