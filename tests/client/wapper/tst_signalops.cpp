/*
 * Drives the room operations from the receiving side: a call is wrapped in an envelope, given to
 * SignalOpBase::dispatchRpcData, and its effect is read from the signals of the singleton
 * operation objects. Further tests cover the checks that decide whether a sender may make a call,
 * and the gate that drops, keeps or passes calls. The gate, IsReceiveLock, is static and shared,
 * so init puts it back to closed and not entered before a test runs, and a test that needs
 * delivery opens it by assigning true. Tests that change the gate's queue bound set it back at
 * their end.
 */
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <thread>

#include "clienttestmain.h"
#include "login/zvsdklogininfo.h"
#include "wapper/opaddwidgetpage.h"
#include "wapper/opchangecurrentwidget.h"
#include "wapper/opdocpage.h"
#include "wapper/opdocpainter.h"
#include "wapper/opflower.h"
#include "wapper/opgetclasstime.h"
#include "wapper/oplockclient.h"
#include "wapper/opremovewidgetpage.h"
#include "wapper/opsaddplay.h"
#include "wapper/opsendfile.h"
#include "wapper/roomopenvelope.h"
#include "wapper/roomopsendercheck.h"
#include "wapper/signalsettings.h"

namespace {

// The account and role given here are what the envelope claims about its sender. The sender checks
// compare them with a separate record built by member, so a test can make the two disagree.
QVariantMap envelopeOf(const QVariantMap& data, const QString& account = "teacher1", int role = 1) {
    return RoomOpEnvelope::build(account, role, data);
}

// Stands for the SDK's own record of a room member; role 1 is used for teachers and 2 for students
// in the tests below.
zuva::User member(const std::string& id, int role) {
    zuva::User user;
    user.setUserId(id);
    user.setRole(role);
    return user;
}

// Hands a received call to the operations as the listener does once the sender passed its check.
void receive(qint64 type, const QVariantMap& data) { SignalOpBase::dispatchRpcData(type, envelopeOf(data)); }

}  // namespace

// The operation objects are singletons that live on between tests, so a test creates its own spies
// and counts from zero.
class SignalOpsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // The last setting lists the hosts a received file may come from, one by bare name and one
        // with its port. The receipts test depends on both entries: URLs on these two hosts are
        // reported, one on another host is not.
        SignalSettings::setForTests(
            {"http://127.0.0.1:1/server/select.do", QString(32, 'a'), {"upload.test", "127.0.0.1:8080"}});
        initAllSignalOps();
    }
    // Closing alone would leave open whether a room was entered before. With roomLeft as well,
    // calls are dropped instead of queued until a test opens the gate or calls roomEntered.
    void init() {
        SignalOpBase::IsReceiveLock = false;
        SignalOpBase::IsReceiveLock.roomLeft();
    }

    void registryHoldsTheTenOperations() {
        const QList<qint64> types = {101, 102, 103, 104, 105, 106, 107, 108, 109, 110};
        for (qint64 type : types)
            QVERIFY2(SignalOpBase::rpcTypeObjectHash.value(type), qPrintable(QString::number(type)));
        // Ties one class to its number; the loop above only proves that some object is registered
        // for a type.
        QCOMPARE(OpLockClient::instance()->type(), 109);
    }

    // The exact bytes matter here: keys in sorted order, four spaces of indent, an empty map
    // spread over two lines and a newline at the end.
    void envelopeIsQtsIndentedForm() {
        QCOMPARE(
            RoomOpEnvelope::toJson(RoomOpEnvelope::build("stu", 2, {})),
            QByteArray("{\n    \"data\": {\n    },\n    \"sendDeviceType\": 2,\n    \"sendUserAccount\": \"stu\",\n"
                       "    \"sendUserRole\": 2\n}\n"));
        // Valid JSON that is not an object gives the same empty map as text that is not JSON, so a
        // caller has one failure case to handle.
        QCOMPARE(RoomOpEnvelope::parse("[1,2]"), QVariantMap());
        QCOMPARE(RoomOpEnvelope::parse("not json"), QVariantMap());
    }

    // The way back needs its own column because the mapping cannot be reversed for each name:
    // view0 goes out as StudentHead, but StudentHead comes back as view2, just as TeacherHead
    // does.
    void wireNamesOfViews_data() {
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("wire");
        QTest::addColumn<QString>("back");
        QTest::newRow("view0") << "view0"
                               << "StudentHead"
                               << "view2";
        QTest::newRow("view2") << "view2"
                               << "TeacherHead"
                               << "view2";
        QTest::newRow("view1") << "view1"
                               << "StudentTablet"
                               << "view1";
        QTest::newRow("view3") << "view3"
                               << "TeacherTablet"
                               << "view3";
        QTest::newRow("whiteBoard") << "whiteBoard"
                                    << "DrawBoard"
                                    << "whiteBoard";
        // A name outside the fixed set, such as a document's URL, passes through unchanged in both
        // directions.
        QTest::newRow("document") << "http://x/a.pptx"
                                  << "http://x/a.pptx"
                                  << "http://x/a.pptx";
        // Matching is case-sensitive, so View0 is treated as an unknown name and is not turned
        // into StudentHead.
        QTest::newRow("case differs") << "View0"
                                      << "View0"
                                      << "View0";
    }
    void wireNamesOfViews() {
        QFETCH(QString, local);
        QFETCH(QString, wire);
        QFETCH(QString, back);
        QCOMPARE(OpChangeCurrentWidget::toWireName(local), wire);
        QCOMPARE(OpChangeCurrentWidget::fromWireName(wire), back);
    }

    // Sends one mixed run of calls through the open gate and counts the signals afterwards. The
    // expected counts are therefore sums over the whole run, and adding a receipt means adjusting
    // the count of its signal below.
    void receipts() {
        // init left the gate closed and the room not entered, so without this the receipts would
        // be dropped.
        SignalOpBase::IsReceiveLock = true;
        QSignalSpy change(OpChangeCurrentWidget::instance(), &OpChangeCurrentWidget::changeRequest);
        QSignalSpy request(OpGetClassTime::instance(), &OpGetClassTime::requestClassTime);
        QSignalSpy reply(OpGetClassTime::instance(), &OpGetClassTime::replyClassTime);
        QSignalSpy painter(OpDocPainter::instance(), &OpDocPainter::painterInfoReceive);
        QSignalSpy vpainter(OpDocPainter::instance(), &OpDocPainter::vPainterInfoReceive);
        QSignalSpy file(OpSendFile::instance(), &OpSendFile::fileRecieved);
        QSignalSpy ack(OpSendFile::instance(), &OpSendFile::replyRecieved);
        QSignalSpy locked(OpLockClient::instance(), &OpLockClient::locked);
        QSignalSpy play(opsAddPlay::instance(), &opsAddPlay::pageAddPlayRequest);
        QSignalSpy pause(opsAddPlay::instance(), &opsAddPlay::IsPlayRequest);
        QSignalSpy time(opsAddPlay::instance(), &opsAddPlay::sendtime);
        QSignalSpy page(OpDocPage::instance(), &OpDocPage::pageChanged);
        QSignalSpy flower(OpFlower::instance(), &OpFlower::flowerPlayed);
        QSignalSpy removed(OpRemoveWidgetPage::instance(), &OpRemoveWidgetPage::pageRemoveRequest);

        // The wire name is translated, the lower-case spelling passes through as it is, and a
        // missing pageId still emits the signal, with an empty name.
        receive(106, {{"pageId", "StudentHead"}});
        receive(106, {{"pageId", "studenthead"}});
        receive(106, {});
        // Only the exact text "reply" makes this a reply. "Reply" and a missing type both count as
        // requests, which gives one reply and two requests. The 1999 sent here arrives as 1, so
        // the division by 1000 cuts instead of rounding.
        receive(102, {{"type", "reply"}, {"elasped", 1999}, {"datetime", 1700000000123LL}});
        receive(102, {{"type", "Reply"}});
        receive(102, {});
        // For DrawBoard the docUrl is ignored and whiteBoard is reported; for CourseWare the
        // docUrl itself becomes the name. The third call uses other keys, and its data arrives as
        // the signal's second argument.
        receive(104, {{"drawType", "DrawBoard"}, {"docUrl", "http://other"}, {"drawStr", "s1"}});
        receive(104, {{"drawType", "CourseWare"}, {"docUrl", "doc.pdf"}, {"drawStr", "s2"}});
        receive(104, {{"type", "painter"}, {"id", "own"}, {"data", "s3"}});
        // A stroke is passed on with its whole map, but it needs an itemid: the second one has
        // none and emits nothing, so vpainter counts one.
        receive(104, {{"type", "stroke"}, {"itemid", "view2"}, {"x", 1}});
        receive(104, {{"type", "stroke"}});
        // Without a url the call is an acknowledgement and goes to replyRecieved. With a url it is
        // a file, even when name and size are missing; they then arrive as an empty string and 0.
        receive(107, {});
        receive(107, {{"url", "https://upload.test/f"}});
        // The folders in the name are cut off, leaving "passwd", so a sender cannot choose where
        // the file lands. The next call names a host outside the configured list and emits
        // nothing, which leaves two files in the count.
        receive(107, {{"name", "../../etc/passwd"}, {"url", "http://127.0.0.1:8080/x"}, {"size", 5}});
        receive(107, {{"name", "a.txt"}, {"url", "https://evil.test/x"}, {"size", 5}});
        // The number 2 and a missing value both report unlocked; only true here, and 1 in the gate
        // test, lock the client.
        receive(109, {{"lock", true}});
        receive(109, {{"lock", 2}});
        receive(109, {});
        // The type may come as a number or as text: 1 plays, "2" pauses and "3" sends a time. "4"
        // and a missing type emit none of the three signals.
        receive(110, {{"type", 1}, {"VideoUrl", "v"}});
        receive(110, {{"type", "2"}, {"isSuspend", true}});
        receive(110, {{"type", "3"}, {"durationF", 5}});
        receive(110, {{"type", "4"}});
        receive(110, {});
        // The picture list is joined with a bar and keeps empty entries, so x, empty, y becomes
        // "x||y" and positions still match page numbers. An absent page stays an invalid variant
        // instead of turning into 0.
        receive(103, {{"docUrl", "d.pptx"}, {"docToPic", QStringList{"x", "", "y"}}});
        receive(108, {{"anything", 1}});
        receive(105, {});
        // 105 was sent last, so once its signal is here the earlier receipts have had their turn
        // and the plain counts below can be read without waiting.
        QTRY_COMPARE(removed.count(), 1);

        QCOMPARE(change.count(), 3);
        QCOMPARE(change.at(0).at(0).toString(), QString("view2"));
        QCOMPARE(change.at(1).at(0).toString(), QString("studenthead"));
        QCOMPARE(change.at(2).at(0).toString(), QString());
        QCOMPARE(reply.count(), 1);
        QCOMPARE(reply.at(0).at(0).toInt(), 1);
        QCOMPARE(reply.at(0).at(1).toDateTime().toMSecsSinceEpoch(), 1700000000123LL);
        QCOMPARE(request.count(), 2);
        QCOMPARE(painter.count(), 3);
        QCOMPARE(painter.at(0).at(0).toString(), QString("whiteBoard"));
        QCOMPARE(painter.at(1).at(0).toString(), QString("doc.pdf"));
        QCOMPARE(painter.at(2).at(1).toString(), QString("s3"));
        QCOMPARE(vpainter.count(), 1);
        QCOMPARE(vpainter.at(0).at(1).toMap().value("x").toInt(), 1);
        QCOMPARE(ack.count(), 1);
        QCOMPARE(file.count(), 2);
        QCOMPARE(file.at(0).at(0).toString(), QString());
        QCOMPARE(file.at(0).at(2).toInt(), 0);
        QCOMPARE(file.at(1).at(0).toString(), QString("passwd"));
        QCOMPARE(locked.count(), 3);
        QCOMPARE(locked.at(0).at(0).toBool(), true);
        QCOMPARE(locked.at(1).at(0).toBool(), false);
        QCOMPARE(locked.at(2).at(0).toBool(), false);
        QCOMPARE(play.count(), 1);
        QCOMPARE(play.at(0).at(0).toMap().value("VideoUrl").toString(), QString("v"));
        QCOMPARE(pause.count(), 1);
        QCOMPARE(time.count(), 1);
        QCOMPARE(page.count(), 1);
        QCOMPARE(page.at(0).at(0).toMap().value("thumbUrls").toString(), QString("x||y"));
        QVERIFY(!page.at(0).at(0).toMap().value("page").isValid());
        QCOMPARE(flower.count(), 1);
    }

    // Both slash directions count as separators, whatever the platform, because the name was
    // written on the sender's machine.
    void plainFileNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("plain");
        QTest::newRow("plain") << "notes.pdf"
                               << "notes.pdf";
        QTest::newRow("folders") << "a/b/notes.pdf"
                                 << "notes.pdf";
        QTest::newRow("backslashes") << "C:\\x\\notes.pdf"
                                     << "notes.pdf";
        // ".." names a folder and not a file, so nothing usable remains and the result is empty.
        QTest::newRow("dotdot") << ".."
                                << "";
        QTest::newRow("absolute") << "/etc/passwd"
                                  << "passwd";
    }
    void plainFileNames() {
        QFETCH(QString, name);
        QFETCH(QString, plain);
        QCOMPARE(OpSendFile::plainFileName(name), plain);
    }

    // Two calls must vanish, one whose type is outside 101 to 110 and one whose envelope has no
    // data. The third is sent last and does arrive, so waiting for it shows that the first two
    // were not merely late.
    void dispatchDrops() {
        SignalOpBase::IsReceiveLock = true;
        QSignalSpy locked(OpLockClient::instance(), &OpLockClient::locked);
        QSignalSpy added(OpAddWidgetPage::instance(), &OpAddWidgetPage::pageAddRequest);
        SignalOpBase::dispatchRpcData(1033, envelopeOf({{"lock", 1}}));
        SignalOpBase::dispatchRpcData(109, {{"sendUserAccount", "t"}});
        QVariantMap arrayData = envelopeOf({});
        // A list in place of the data map does not drop the call; the operation receives an empty
        // map.
        arrayData.insert("data", QVariantList{1, 2});
        SignalOpBase::dispatchRpcData(101, arrayData);
        QTRY_COMPARE(added.count(), 1);
        QCOMPARE(added.at(0).at(0).toMap(), QVariantMap());
        QCOMPARE(locked.count(), 0);
    }

    // Registering a type twice is reported but allowed, and the later object receives the calls
    // from then on.
    void secondObjectTakesOverItsType() {
        // The inner quotes belong to the message because qDebug prints a QString with them. The
        // test also fails if this message does not appear.
        QTest::ignoreMessage(QtDebugMsg, "\"RPC 4242 is exist.\"");
        auto* first = new SignalOpBase(4242);
        auto* second = new SignalOpBase(4242);
        QCOMPARE(SignalOpBase::rpcTypeObjectHash.value(4242), second);
        // The entry goes first, so the shared hash does not keep a pointer to a deleted object.
        SignalOpBase::rpcTypeObjectHash.remove(4242);
        delete first;
        delete second;
    }

    void senderCheck_data() {
        QTest::addColumn<qint64>("type");
        QTest::addColumn<QVariantMap>("data");
        QTest::addColumn<int>("role");
        QTest::addColumn<bool>("accepted");
        // For these types the data does not matter, so the rows use an empty map: role 2 is
        // refused, while 1, 11 and 3 are accepted.
        const QList<qint64> teacherOnly = {101, 103, 105, 106, 108, 109, 110};
        for (qint64 type : teacherOnly) {
            QTest::addRow("%lld student", type) << type << QVariantMap() << 2 << false;
            for (int role : {1, 11, 3})
                QTest::addRow("%lld role %d", type, role) << type << QVariantMap() << role << true;
        }
        // For 102 the direction decides: students may ask for the class time, but only a teacher's
        // answer is taken.
        QTest::newRow("102 reply student") << qint64(102) << QVariantMap{{"type", "reply"}} << 2 << false;
        QTest::newRow("102 reply teacher") << qint64(102) << QVariantMap{{"type", "reply"}} << 1 << true;
        QTest::newRow("102 request student") << qint64(102) << QVariantMap{{"type", "request"}} << 2 << true;
        for (qint64 type : {104, 107}) QTest::addRow("%lld student", type) << type << QVariantMap() << 2 << true;
        // Drawing: eraser and clear (number or text) only from a teacher; every other step from anyone.
        for (const QVariant& kind : {QVariant(1), QVariant(2.0), QVariant("1"), QVariant("2")}) {
            const QVariantMap draw{{"type", kind}, {"itemid", "view1"}};
            // The type name is part of the row name because the number 1 and the text "1" print
            // alike and the rows could not be told apart.
            QTest::addRow("104 type %s %s student", kind.typeName(), qPrintable(kind.toString()))
                << qint64(104) << draw << 2 << false;
            QTest::addRow("104 type %s %s teacher", kind.typeName(), qPrintable(kind.toString()))
                << qint64(104) << draw << 1 << true;
        }
        for (const QVariant& kind : {QVariant(0), QVariant(3), QVariant(4), QVariant(5), QVariant("painter")})
            QTest::addRow("104 type %s student", qPrintable(kind.toString()))
                << qint64(104) << QVariantMap{{"type", kind}} << 2 << true;
    }
    // Account and role agree between envelope and member record, so the outcome depends on nothing
    // but the type, the data and the role.
    void senderCheck() {
        QFETCH(qint64, type);
        QFETCH(QVariantMap, data);
        QFETCH(int, role);
        QFETCH(bool, accepted);
        QCOMPARE(RoomOpSenderCheck::acceptCall(type, envelopeOf(data, "peer", role), member("peer", role)), accepted);
    }

    void forgedAccountIsRefused() {
        QVERIFY(!RoomOpSenderCheck::acceptCall(101, envelopeOf({}, "teacher1"), member("student1", 2)));
        // The envelope's role does not count, only the SDK's record.
        QVERIFY(!RoomOpSenderCheck::acceptCall(109, envelopeOf({}, "student1", 1), member("student1", 2)));
    }

    // An empty user stands for a sender the SDK no longer describes. The envelope's account is
    // then looked up in the member list: teacher1 is found with role 1 and accepted, student1 has
    // role 2 and is refused, and "gone" is not found and refused. With a sender record, as in the
    // last check, the list may be empty.
    void snapshotOfALeftSender() {
        const std::list<zuva::User> members = {member("teacher1", 1), member("student1", 2)};
        QVERIFY(RoomOpSenderCheck::acceptSnapshot(109, envelopeOf({}, "teacher1"), zuva::User(), members));
        QVERIFY(!RoomOpSenderCheck::acceptSnapshot(109, envelopeOf({}, "student1"), zuva::User(), members));
        QVERIFY(!RoomOpSenderCheck::acceptSnapshot(109, envelopeOf({}, "gone"), zuva::User(), members));
        QVERIFY(RoomOpSenderCheck::acceptSnapshot(109, envelopeOf({}, "teacher1"), member("teacher1", 1), {}));
    }

    // While the room is entered but the gate is closed, calls wait in a queue and snapshots are
    // kept by key. Opening must replay the snapshots, which describe the present state, before the
    // calls that build on it.
    void gateQueuesAfterEntryAndReplaysSnapshotsFirst() {
        QSignalSpy locked(OpLockClient::instance(), &OpLockClient::locked);
        QSignalSpy added(OpAddWidgetPage::instance(), &OpAddWidgetPage::pageAddRequest);
        QSignalSpy page(OpDocPage::instance(), &OpDocPage::pageChanged);
        receive(101, {{"n", 0}});  // before entry: dropped
        SignalOpBase::IsReceiveLock.roomEntered();
        SignalOpBase::dispatchSnapshot("lock", 109, envelopeOf({{"lock", 0}}));
        // The same key replaces the earlier snapshot. That is why three snapshots count as two
        // below and why the lock later arrives as true, from the 1, and not as false.
        SignalOpBase::dispatchSnapshot("lock", 109, envelopeOf({{"lock", 1}}));
        SignalOpBase::dispatchSnapshot("d.pdf", 103, envelopeOf({{"docUrl", "d.pdf"}}));
        receive(101, {{"n", 1}});
        receive(101, {{"n", 2}});
        QCOMPARE(SignalOpBase::IsReceiveLock.queuedCount(), 2);
        QCOMPARE(SignalOpBase::IsReceiveLock.snapshotCount(), 2);
        // Gives a wrongly delivered call the chance to show itself while the gate is still closed.
        QCoreApplication::processEvents();
        QCOMPARE(added.count(), 0);

        QVector<QString> order;
        auto connA = connect(OpLockClient::instance(), &OpLockClient::locked, this, [&] { order << "lock"; });
        auto connB = connect(OpDocPage::instance(), &OpDocPage::pageChanged, this, [&] { order << "doc"; });
        auto connC = connect(OpAddWidgetPage::instance(), &OpAddWidgetPage::pageAddRequest, this,
                             [&](const QVariantMap& m) { order << "add" + m.value("n").toString(); });
        // Four signals are due: two snapshots and the calls 1 and 2. Call 0 came before the entry
        // and must not turn up.
        SignalOpBase::IsReceiveLock = true;
        QTRY_COMPARE(order.size(), 4);
        QCOMPARE(order, (QVector<QString>{"lock", "doc", "add1", "add2"}));
        QCOMPARE(locked.at(0).at(0).toBool(), true);
        // The lambdas hold a reference to the local order, while their context object lives on
        // after this function, so they have to be disconnected before it ends.
        disconnect(connA);
        disconnect(connB);
        disconnect(connC);

        // Closing keeps nothing until the next entry; closing or leaving forgets what was kept.
        SignalOpBase::IsReceiveLock = false;
        receive(101, {{"n", 3}});
        QCOMPARE(SignalOpBase::IsReceiveLock.queuedCount(), 0);
        SignalOpBase::IsReceiveLock.roomEntered();
        receive(101, {{"n", 4}});
        QCOMPARE(SignalOpBase::IsReceiveLock.queuedCount(), 1);
        SignalOpBase::IsReceiveLock = false;
        QCOMPARE(SignalOpBase::IsReceiveLock.queuedCount(), 0);
        SignalOpBase::IsReceiveLock.roomEntered();
        receive(101, {{"n", 5}});
        SignalOpBase::IsReceiveLock.roomLeft();
        QCOMPARE(SignalOpBase::IsReceiveLock.queuedCount(), 0);
        receive(101, {{"n", 6}});
        QCOMPARE(SignalOpBase::IsReceiveLock.queuedCount(), 0);
    }

    // With room for three, the calls 0 to 4 push out the oldest two. The first one delivered is
    // therefore 2, which favours the latest state of the room over its beginning.
    void gateQueueIsBounded() {
        SignalOpBase::IsReceiveLock.roomEntered();
        SignalOpBase::IsReceiveLock.setMaxQueuedCallsForTests(3);
        QSignalSpy added(OpAddWidgetPage::instance(), &OpAddWidgetPage::pageAddRequest);
        for (int n = 0; n < 5; ++n) receive(101, {{"n", n}});
        QCOMPARE(SignalOpBase::IsReceiveLock.queuedCount(), 3);
        SignalOpBase::IsReceiveLock = true;
        QTRY_COMPARE(added.count(), 3);
        QCOMPARE(added.at(0).at(0).toMap().value("n").toInt(), 2);
        // The bound belongs to the shared gate and init does not reset it, so later tests rely on
        // this line.
        SignalOpBase::IsReceiveLock.setMaxQueuedCallsForTests(SignalReceiveGate::kMaxQueuedCalls);
    }

    // Opens the gate in the middle of a burst from another thread. Calls replayed from the queue
    // and calls that arrive during or after the opening must still form one sequence without gaps,
    // repeats or swaps.
    void burstWhileOpeningArrivesOnceInOrder() {
        SignalOpBase::IsReceiveLock.roomEntered();
        constexpr int kBurst = 2000;
        // Nothing may be dropped for the bound here: every call must arrive once.
        SignalOpBase::IsReceiveLock.setMaxQueuedCallsForTests(kBurst);
        QVector<int> seen;
        // With this as context the slot runs on the test's own thread, so seen needs no lock
        // although the calls come from the other thread.
        auto conn = connect(OpAddWidgetPage::instance(), &OpAddWidgetPage::pageAddRequest, this,
                            [&](const QVariantMap& m) { seen << m.value("n").toInt(); });
        std::thread sdkThread([] {
            for (int n = 0; n < kBurst; ++n) receive(101, {{"n", n}});
        });
        while (SignalOpBase::IsReceiveLock.queuedCount() < 10) std::this_thread::yield();
        // At least ten calls are waiting at this point, so the opening has a backlog to replay
        // while the thread may still be sending.
        SignalOpBase::IsReceiveLock = true;
        sdkThread.join();
        QTRY_COMPARE(seen.size(), kBurst);
        disconnect(conn);
        SignalOpBase::IsReceiveLock.setMaxQueuedCallsForTests(SignalReceiveGate::kMaxQueuedCalls);
        // The size was checked above, so an index equal to its value throughout proves both the
        // order and that no call came twice.
        for (int i = 0; i < seen.size(); ++i) QCOMPARE(seen[i], i);
    }
};

ZV_QTEST_GUILESS_MAIN(SignalOpsTest)
#include "tst_signalops.moc"
