// The document view model in a room: this process is a teacher signed on at the local web services
// and in a room of their signalling service, the peer program is another teacher of the room; the
// web log-in switches to a student for the student's cases. The peer prints what it receives.
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>

#include "../../wapper/signaltestlogin.h"
#include "../../widgets/demoschoolsession.h"
#include "../roompeer.h"
#include "Sdk/zvsignalsdk.h"
#include "clientlogcapture.h"
#include "clienttestmain.h"
#include "room/ppt/documentmanager.h"
#include "room/ppt/documentmanagerprivate.h"
#include "room/ppt/documentviewmodel.h"
#include "wapper/signalopbase.h"
#include "wapper/signalsettings.h"
#include "wapper/zvsignalwrapper.h"

namespace {

constexpr int kWaitMs = 20000;
const QString kRoom = "room65";

ZvSignalWrapper* bridge() { return ZvSignalWrapper::instance(); }

// Counts the ends of room entries: the library hands out the join reply's snapshots after the entry's
// result and before its end, so an end is the point by which every replayed snapshot has arrived.
struct JoinEnds : zuva::UserListener {
    void onLoginEnd() override { ++count; }
    std::atomic<int> count{0};
};

}  // namespace

class TestDocumentRoom : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void teacherAddsReachThePeer();
    void peerTeacherRecordArrivesAndStudentSendsNothing();
    void onlyTheTeacherWithdrawsTheSnapshot();
    void teacherDoesNotSendOnAReceivedRecord();

private:
    // Web log-in as `account` (the signalling membership stays the teacher's).
    void webLogIn(const QString& account, const QString& password);
    // The type-103 payloads the peer received since `from`, once `atLeast` arrived and then a later
    // chat of this member did (the chat is a barrier only for payloads that must not come).
    QList<QVariantMap> pageRecordsAtPeerSince(int from, int atLeast = 0);
    int snapshotsOnReentry();
    // Returns once every remote call this member made before has had its reply: the calls go out
    // one after another, so a later broadcast the peer hears is the barrier.
    bool earlierCallsAnswered();

    LocalWebServer server;
    SignalTestLogin self{"teacher1", 1};
    RoomPeer peer{kWaitMs};
    QJsonObject teacherReply;
    JoinEnds joinEnds;
};

void TestDocumentRoom::initTestCase() {
    const QString error = startAndSignOn(server, "teacher1", "orvaneTeach1");
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Started before the SDKs' threads are: forking a process of many threads is slow under the
    // thread sanitizer.
    QVERIFY(peer.start(server.selectUrl()));
    SignalSettings::setForTests({server.selectUrl(), QString(32, 'a'), {"127.0.0.1"}});
    initAllSignalOps();
    SignalOpBase::IsReceiveLock = true;
    const QString entered = enterRoomAsTeacher(&self, kRoom, kWaitMs);
    QVERIFY2(entered.isEmpty(), qPrintable(entered));
    zuva::ZvSignalSdk::getInstance()->addUserListener(&joinEnds);  // the library runs from the entry on
    QVERIFY(peer.join("teacher2", "1", kRoom));
    QVERIFY(ApiWrapper::instance()->isLoginAsTeacher());
}

void TestDocumentRoom::cleanupTestCase() {
    zuva::ZvSignalSdk::getInstance()->removeUserListener(&joinEnds);
    peer.stop();
}

void TestDocumentRoom::webLogIn(const QString& account, const QString& password) {
    QVERIFY(signOnAndLogIn(*ApiWrapper::instance(), account, password));
}

QList<QVariantMap> TestDocumentRoom::pageRecordsAtPeerSince(int from, int atLeast) {
    QTest::qWaitFor([&] { return peer.rpcsSince(from, 103).size() >= atLeast; }, kWaitMs);
    const int chats = peer.count("CHAT ");
    bridge()->sendChatMsg("marker");
    if (!QTest::qWaitFor([&] { return peer.count("CHAT ") > chats; }, kWaitMs)) return {{{"error", "no marker"}}};
    QList<QVariantMap> payloads;
    for (const QByteArray& message : peer.rpcsSince(from, 103))
        payloads << QJsonDocument::fromJson(message).object().toVariantMap().value("data").toMap();
    return payloads;
}

bool TestDocumentRoom::earlierCallsAnswered() {
    const int from = peer.lineCount();
    bridge()->sendRpc(101, {{"n", "barrier"}});
    return QTest::qWaitFor([&] { return !peer.rpcsSince(from, 101).isEmpty(); }, kWaitMs);
}

int TestDocumentRoom::snapshotsOnReentry() {
    // The snapshots a later joiner gets: this member enters again with the gate closed and counts
    // what the room replays once the entry has ended.
    const int from = peer.lineCount();
    const int ends = joinEnds.count;
    bridge()->leaveRoom();
    SignalOpBase::IsReceiveLock = false;
    QSignalSpy joined(bridge(), &ZvSignalWrapper::loginRoomResult);
    bridge()->joinRoom(
        {{"nickname", "Teacher"}, {"userId", "teacher1"}, {"role", 1}, {"roomId", kRoom}, {"roomName", "1"}});
    if (!QTest::qWaitFor(
            [&] { return !joined.isEmpty() && joinEnds.count > ends && peer.since(from, "IN").size() > 0; }, kWaitMs))
        return -1;
    const int count = SignalOpBase::IsReceiveLock.snapshotCount();
    SignalOpBase::IsReceiveLock = true;
    return count;
}

void TestDocumentRoom::teacherAddsReachThePeer() {
    DocumentManager* list = DocumentManager::instance();
    DocumentViewModel* model = DocumentViewModel::instance();
    const QString docId = "http://127.0.0.1/files/lesson.pptx";
    list->privatePart()->onGetDocList(QString(), {QVariantMap{{"courseware_url", docId},
                                                              {"courseware_name", "Lesson"},
                                                              {"change_url", QStringList{"http://h/page", "a.jpg"}},
                                                              {"urls", QStringList{"p/2.jpg", "p/1.jpg"}}}});
    QSignalSpy added(model, &DocumentViewModel::docAdded);
    const int from = peer.lineCount();
    list->open(0);              // feed 1
    list->makeThumList(docId);  // feed 2
    QCOMPARE(added.size(), 2);
    QCOMPARE(model->h5Url(docId), QString("http://h/page"));
    QCOMPARE(model->title(docId), QString("Lesson"));
    const QList<QVariantMap> records = pageRecordsAtPeerSince(from, 2);
    QCOMPARE(records.size(), 2);
    const QVariantMap record = records.first();
    QCOMPARE(record.value("docName").toString(), QString("Lesson"));
    QCOMPARE(record.value("doxExtension").toString(), QString("pptx"));
    QCOMPARE(record.value("docUrl").toString(), docId);
    QCOMPARE(record.value("docToHtml").toString(), QString("http://h/page"));
    QCOMPARE(record.value("docToPic").toStringList(), (QStringList{"p/2.jpg", "p/1.jpg"}));
    QVERIFY(record.value("docPagerEntity").toMap().contains("slide"));
}

void TestDocumentRoom::peerTeacherRecordArrivesAndStudentSendsNothing() {
    webLogIn("student1", "orvaneLearn1");
    DocumentViewModel* model = DocumentViewModel::instance();
    QSignalSpy added(model, &DocumentViewModel::docAdded);
    QSignalSpy changed(model, &DocumentViewModel::docChanged);
    const int from = peer.lineCount();
    const QString record = R"({"docId":"http://h/peer.pdf","h5Url":"http://h/peerpage","title":"Peer",)"
                           R"("thumbUrls":"x/1.jpg|x/2.jpg","page":4,"step":2,"count":9})";
    QVERIFY(peer.command("pageInfo " + record));
    QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 1, kWaitMs);
    QCOMPARE(added.size(), 1);
    int page = 0, step = 0;
    QVERIFY(model->getPageInfo("http://h/peer.pdf", page, step));
    QCOMPARE(page, 4);
    QCOMPARE(step, 2);
    QCOMPARE(model->thumbUrls("http://h/peer.pdf"), (QStringList{"x/1.jpg", "x/2.jpg"}));
    // A student's add goes nowhere.
    model->add("http://h/student.pdf", {{"docId", "http://h/student.pdf"}});
    QCOMPARE(pageRecordsAtPeerSince(from).size(), 0);
    webLogIn("teacher1", "orvaneTeach1");
}

void TestDocumentRoom::onlyTheTeacherWithdrawsTheSnapshot() {
    DocumentViewModel* model = DocumentViewModel::instance();
    const QString docId = "http://h/kept.pdf";
    model->add(docId, {{"docId", docId}, {"title", "Kept"}});
    const int from = peer.lineCount();
    QCOMPARE(pageRecordsAtPeerSince(from, 1).size(), 1);
    // A re-entry before the add's reply would leave the add out of the replay, as not yet confirmed.
    QVERIFY(earlierCallsAnswered());
    const int kept = snapshotsOnReentry();  // this one among the room's others
    QVERIFY(kept >= 1);
    webLogIn("student1", "orvaneLearn1");
    model->remove(docId);  // a student closing the view
    QCOMPARE(snapshotsOnReentry(), kept);

    webLogIn("teacher1", "orvaneTeach1");
    model->remove(docId);
    // The withdrawal is a call of its own to the server. A re-entry that came first would replay the
    // record, which a teacher's view sends again.
    QVERIFY(earlierCallsAnswered());
    QCOMPARE(snapshotsOnReentry(), kept - 1);
}

void TestDocumentRoom::teacherDoesNotSendOnAReceivedRecord() {
    // Another teacher's record is shown, not sent back: two teachers would echo each other for ever.
    QVERIFY(ApiWrapper::instance()->isLoginAsTeacher());
    DocumentViewModel* model = DocumentViewModel::instance();
    QSignalSpy changed(model, &DocumentViewModel::docChanged);
    const int from = peer.lineCount();
    const QString record = R"({"docId":"http://h/echo.pdf","title":"Echo","page":2,"step":0})";
    QVERIFY(peer.command("pageInfo " + record));
    QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 1, kWaitMs);
    QCOMPARE(model->title("http://h/echo.pdf"), QString("Echo"));
    QCOMPARE(pageRecordsAtPeerSince(from).size(), 0);
}

int main(int argc, char** argv) {
    ClientLogCapture log;
    QCoreApplication app(argc, argv);
    if (!log.install()) return 1;
    TestDocumentRoom tests;
    return execTestsThenEndSdks(&tests, argc, argv);
}

#include "tst_documentroom.moc"
