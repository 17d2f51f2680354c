// The signalling bridge through the real SDK against the local signalling server: this process is
// one member of the room (a teacher), the peer program the other, joining with the account and role
// each case gives it.
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "Sdk/v3/entity/chat.h"
#include "Sdk/zvsignalsdk.h"
#include "clienttestmain.h"
#include "localwebserver.h"
#include "signaltestlogin.h"
#include "wapper/opaddwidgetpage.h"
#include "wapper/opchangecurrentwidget.h"
#include "wapper/opdocpage.h"
#include "wapper/opflower.h"
#include "wapper/opgetclasstime.h"
#include "wapper/oplockclient.h"
#include "wapper/opsaddplay.h"
#include "wapper/roomopenvelope.h"
#include "wapper/signallistener.h"
#include "wapper/signalsettings.h"
#include "wapper/zvsignalwrapper.h"

namespace {

constexpr int kWaitMs = 20000;
const QString kRoom = "room34";
const QString kTeacher = "teacher1";
// Addresses go into raw strings through arguments: moc reads "//" in a raw string as a comment.
const QString kDocument = "http://files.test/a.b/lesson.final.pptx";
const QString kVideo = "http://files.test/v.mp4";
const QRegularExpression kLeaveMarker("^(\\d)~{17}`$");

// What this process logged, from whichever thread logged it; the previous handler still writes.
// Kept for the whole process: the library's threads still log while static objects are destroyed.
class LoggedLines {
public:
    static void install() { state().previous = qInstallMessageHandler(&LoggedLines::handle); }
    static bool contains(const QString& text) {
        QMutexLocker lock(&state().mutex);
        return state().lines.contains(text);
    }
    // The digits of the leaving markers logged since `from` lines.
    static QString leaveMarkersSince(int from) {
        QMutexLocker lock(&state().mutex);
        QString digits;
        for (int i = from; i < state().lines.size(); ++i) {
            const QRegularExpressionMatch match = kLeaveMarker.match(state().lines[i]);
            if (match.hasMatch()) digits += match.captured(1);
        }
        return digits;
    }
    static int count() {
        QMutexLocker lock(&state().mutex);
        return state().lines.size();
    }

private:
    struct State {
        QtMessageHandler previous = nullptr;
        QMutex mutex;
        QStringList lines;
    };
    static State& state() {
        static State* const kept = new State;
        return *kept;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        {
            QMutexLocker lock(&state().mutex);
            state().lines << text;
        }
        if (state().previous) state().previous(type, context, text);
    }
};

QJsonObject jsonOf(const QByteArray& text) { return QJsonDocument::fromJson(text).object(); }

}  // namespace

class SignalBridgeTest : public QObject {
    Q_OBJECT
private:
    LocalWebServer server{LocalWebServer::Services::SignallingOnly};
    QProcess peer;
    QStringList peerLines;
    SignalTestLogin self{kTeacher, 1};
    // Bridge signals heard on a thread other than the bridge's: there must be none.
    QAtomicInt offThreadSignals;

    ZvSignalWrapper* bridge() const { return ZvSignalWrapper::instance(); }

    void command(const QString& line) {
        const int before = peerLines.filter(QRegularExpression("^DONE ")).size();
        peer.write((line + '\n').toUtf8());
        QTRY_VERIFY_WITH_TIMEOUT(peerLines.filter(QRegularExpression("^DONE ")).size() > before, kWaitMs);
    }
    // The first line the peer printed since `from` that starts with `prefix`.
    QString peerLine(const QString& prefix, int from = 0) const {
        for (int i = from; i < peerLines.size(); ++i) {
            if (peerLines[i].startsWith(prefix)) return peerLines[i];
        }
        return QString();
    }
    QByteArray peerRpc(qint64 type, int from) const {
        const QString line = peerLine(QString("RPC %1 ").arg(type), from);
        return QByteArray::fromBase64(line.section(' ', 2).toLatin1());
    }
    void peerJoins(const QString& account, const QString& role) {
        const int from = peerLines.size();
        QSignalSpy in(bridge(), &ZvSignalWrapper::otherUserIn);
        command(QString("login %1 %2 %3").arg(account, role, kRoom));
        QTRY_COMPARE_WITH_TIMEOUT(peerLine("JOINED", from), QString("JOINED 1"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(in.count() >= 1, kWaitMs);
    }
    // The peer leaves the room.
    void peerLeaves() {
        QSignalSpy out(bridge(), &ZvSignalWrapper::otherUserOut);
        command("leave");
        QTRY_VERIFY_WITH_TIMEOUT(out.count() >= 1, kWaitMs);
    }
    // The digits of the leaving markers the peer wrote since `from` lines.
    QString peerLeaveMarkersSince(int from) const {
        QString digits;
        for (int i = from; i < peerLines.size(); ++i) {
            if (peerLines[i].startsWith("MARK ")) digits += peerLines[i].section(' ', 1);
        }
        return digits;
    }
    void ensurePeerIn(const QString& account, const QString& role) {
        if (bridge()->isOtherUserOnline() && bridge()->peerName() == "Nick " + account) return;
        if (bridge()->isOtherUserOnline()) peerLeaves();
        peerJoins(account, role);
    }
    QVariantList joinOwnRoom() {
        QSignalSpy room(bridge(), &ZvSignalWrapper::loginRoomResult);
        bridge()->joinRoom(
            {{"nickname", "Teacher"}, {"userId", kTeacher}, {"role", 1}, {"roomId", kRoom}, {"roomName", "1"}});
        if (room.isEmpty()) room.wait(kWaitMs);
        return room.value(0);
    }
    // A classroom ends and the next begins in the same room: leave, close the gate, enter again.
    void reenterWithGateClosed() {
        const int from = peerLines.size();
        bridge()->leaveRoom();
        SignalOpBase::IsReceiveLock = false;
        QTRY_VERIFY_WITH_TIMEOUT(!peerLine("OUT", from).isEmpty(), kWaitMs);
        QCOMPARE(joinOwnRoom().value(0).toBool(), true);
        QTRY_VERIFY_WITH_TIMEOUT(!peerLine("IN", from).isEmpty(), kWaitMs);
    }
    template <typename Signal>
    void watchThreadOf(Signal signal) {
        connect(
            bridge(), signal, this,
            [this] {
                if (QThread::currentThread() != thread()) offThreadSignals.fetchAndAddOrdered(1);
            },
            Qt::DirectConnection);
    }
    void startPeer() {
        peer.setProgram(SIGNAL_PEER_PATH);
        peer.setArguments(QStringList{server.selectUrl()} + peerSignalTimingsArguments());
        peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        connect(&peer, &QProcess::readyReadStandardOutput, this, [this] {
            while (peer.canReadLine()) peerLines << QString::fromUtf8(peer.readLine()).trimmed();
        });
        peer.start();
        QVERIFY(peer.waitForStarted(kWaitMs));
    }
    QJsonObject admin(const QString& path, const QJsonObject& body) const { return server.post(path, body); }

private slots:
    void initTestCase() {
        QVERIFY(useShortSignalTimings());
        LoggedLines::install();
        QString error;
        QVERIFY2(server.start(error), qPrintable(error));
        SignalSettings::setForTests({server.selectUrl(), QString(32, 'a'), {"127.0.0.1"}});
        initAllSignalOps();
        // The library loads its server list as it starts: that load and the first log-in find none.
        QVERIFY(admin("/admin/select", {{"servers", QJsonArray()}, {"udp", false}}).contains("errorcode"));

        watchThreadOf(&ZvSignalWrapper::connected);
        watchThreadOf(&ZvSignalWrapper::disconnected);
        watchThreadOf(&ZvSignalWrapper::kickOff);
        watchThreadOf(&ZvSignalWrapper::loginResult);
        watchThreadOf(&ZvSignalWrapper::loginRoomResult);
        watchThreadOf(&ZvSignalWrapper::chatMsgArrived);
        watchThreadOf(&ZvSignalWrapper::userDisconnected);
        watchThreadOf(&ZvSignalWrapper::otherUserOut);
        watchThreadOf(&ZvSignalWrapper::otherUserIn);
    }

    // Every signal of the bridge reached its receivers on the bridge's (GUI) thread.
    void cleanup() { QCOMPARE(offThreadSignals.loadAcquire(), 0); }

    void cleanupTestCase() {
        peer.closeWriteChannel();
        const bool ended = peer.waitForFinished(kWaitMs);
        if (!ended) peer.kill();
        QVERIFY(ended);
        // The library's shutdown at exit must not log into the peer's message handler, gone by then
        // (the sanitizers' own exit codes are their passes' business).
        QCOMPARE(peer.exitStatus(), QProcess::NormalExit);
    }

    void logInWithoutServersFails() {
        QSignalSpy login(bridge(), &ZvSignalWrapper::loginResult);
        bridge()->login(&self);
        QTRY_VERIFY_WITH_TIMEOUT(login.count() >= 1, kWaitMs);
        const QVariantList result = login.at(0);
        // Servers again from here on; the peer starts with them.
        admin("/admin/select", {{"udp", false}});
        startPeer();
        QCOMPARE(result.at(0).toBool(), false);
        QCOMPARE(result.at(1).toString(), QString("necode"));
    }

    void logInAndEnterTheRoom() {
        QSignalSpy login(bridge(), &ZvSignalWrapper::loginResult);
        bridge()->login(&self);
        // Failures of the attempt before may still be on their way; the success comes with no text.
        auto succeeded = [&] {
            for (const QVariantList& result : login)
                if (result.at(0).toBool()) return result.at(1).toString() == "";
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(succeeded(), kWaitMs);

        // A refused join reports the library's own text.
        const QJsonObject rule{
            {"user_id", kTeacher}, {"mode", "errorcode"}, {"errorcode", 1}, {"path", "room/user/add.do"}, {"count", 1}};
        QVERIFY(admin("/admin/fault", rule).contains("rule"));
        const QVariantList refused = joinOwnRoom();
        QCOMPARE(refused.value(0).toBool(), false);
        QVERIFY2(refused.value(1).toString().startsWith("UserManager:join room failed"),
                 qPrintable(refused.value(1).toString()));

        const QVariantList joined = joinOwnRoom();
        QCOMPARE(joined.value(0).toBool(), true);
        QCOMPARE(joined.value(1).toString(), QString(""));
        SignalOpBase::IsReceiveLock = true;
    }

    // Per role of the peer: which operations of its get through, what it does to the peer name,
    // the role its chat carries and the markers of its leaving.
    void membersByRole_data() {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("role");  // "-": no "role" in the room map
        QTest::addColumn<bool>("teacherOnlyTaken");
        QTest::addColumn<bool>("namesThePeer");
        QTest::addColumn<QString>("chatRole");
        QTest::addColumn<QString>("leaveMarkers");
        QTest::newRow("student") << "student1"
                                 << "2" << false << true << "2"
                                 << "12456";
        QTest::newRow("teacher") << "teacher2"
                                 << "1" << true << true << "1"
                                 << "123456";
        QTest::newRow("assistant") << "assist1"
                                   << "11" << true << false << "11"
                                   << "123456";
        QTest::newRow("supervisor") << "super1"
                                    << "3" << true << false << "3"
                                    << "123456";
        QTest::newRow("no role") << "guest1"
                                 << "-" << false << false << "0"
                                 << "12456";
    }
    void membersByRole() {
        QFETCH(QString, account);
        QFETCH(QString, role);
        QFETCH(bool, teacherOnlyTaken);
        QFETCH(bool, namesThePeer);
        QFETCH(QString, chatRole);
        QFETCH(QString, leaveMarkers);
        if (bridge()->isOtherUserOnline()) peerLeaves();
        const QString nameBefore = bridge()->peerName();
        peerJoins(account, role);
        QVERIFY(bridge()->isOtherUserOnline());
        QCOMPARE(bridge()->peerName(), namesThePeer ? "Nick " + account : nameBefore);

        QSignalSpy locked(OpLockClient::instance(), &OpLockClient::locked);
        QSignalSpy changed(OpChangeCurrentWidget::instance(), &OpChangeCurrentWidget::changeRequest);
        QSignalSpy page(OpDocPage::instance(), &OpDocPage::pageChanged);
        QSignalSpy flower(OpFlower::instance(), &OpFlower::flowerPlayed);
        QSignalSpy video(opsAddPlay::instance(), &opsAddPlay::pageAddPlayRequest);
        QSignalSpy reply(OpGetClassTime::instance(), &OpGetClassTime::replyClassTime);
        QSignalSpy request(OpGetClassTime::instance(), &OpGetClassTime::requestClassTime);
        QSignalSpy added(OpAddWidgetPage::instance(), &OpAddWidgetPage::pageAddRequest);
        command("lock 1");
        command("changeTo view0");
        command(QString(R"(pageInfo {"docId":"%1","thumbUrls":"x||y","page":2,"step":1,"count":5})").arg(kDocument));
        command("rpc 108 {}");
        command(QString(R"(rpc 110 {"type":"1","VideoUrl":"%1","VideoName":"v"})").arg(kVideo));
        command(R"(rpc 102 {"type":"reply","elasped":5000,"datetime":1700000000000})");
        // Another member's account in the envelope: dropped whatever the role.
        command(QString(R"(raw 101 {"data":{"n":"forged"},"sendDeviceType":2,"sendUserAccount":"%1","sendUserRole":1})")
                    .arg(kTeacher));
        command(R"(rpc 101 {"n":"last","extra":[1,2]})");
        // A class-time request is taken from every role, and calls of one sender arrive in send
        // order: once it is here, every other one was decided.
        command(R"(rpc 102 {"type":"request"})");
        QTRY_COMPARE_WITH_TIMEOUT(request.count(), 1, kWaitMs);
        const int taken = teacherOnlyTaken ? 1 : 0;
        QCOMPARE(added.count(), taken);
        if (teacherOnlyTaken) {
            QCOMPARE(added.at(0).at(0).toMap().value("n").toString(), QString("last"));
            QCOMPARE(added.at(0).at(0).toMap().value("extra").toList().size(), 2);
        }
        QCOMPARE(locked.count(), taken);
        QCOMPARE(changed.count(), taken);
        QCOMPARE(page.count(), taken);
        QCOMPARE(flower.count(), taken);
        QCOMPARE(video.count(), taken);
        QCOMPARE(reply.count(), taken);
        if (teacherOnlyTaken) {
            QCOMPARE(locked.at(0).at(0).toBool(), true);
            QCOMPARE(changed.at(0).at(0).toString(), QString("view2"));
            QCOMPARE(page.at(0).at(0).toMap().value("docId").toString(), kDocument);
            QCOMPARE(page.at(0).at(0).toMap().value("thumbUrls").toString(), QString("x||y"));
            QCOMPARE(page.at(0).at(0).toMap().value("page").toInt(), 2);
            QCOMPARE(video.at(0).at(0).toMap().value("VideoUrl").toString(), kVideo);
            QCOMPARE(reply.at(0).at(0).toInt(), 5);
        }

        QSignalSpy chat(bridge(), &ZvSignalWrapper::chatMsgArrived);
        command("chat hello there");
        QTRY_COMPARE_WITH_TIMEOUT(chat.count(), 1, kWaitMs);
        const QJsonObject record = chat.at(0).at(0).toJsonObject();
        QCOMPARE(record.value("msg_text").toString(), QString("hello there"));
        QCOMPARE(record.value("msg_source").toInt(), 0);
        QCOMPARE(record.value("msg_nickname").toString(), "Nick " + account);
        QCOMPARE(record.value("role").toString(), chatRole);

        const QString name = bridge()->peerName();
        const int from = peerLines.size();
        peerLeaves();
        QCOMPARE(peerLeaveMarkersSince(from), leaveMarkers);
        QVERIFY(!bridge()->isOtherUserOnline());
        QCOMPARE(bridge()->peerName(), name);
    }

    void sentEnvelopeIsExact() {
        ensurePeerIn("student1", "2");
        const int from = peerLines.size();
        OpChangeCurrentWidget::changeTo("view0");
        QTRY_VERIFY_WITH_TIMEOUT(!peerLine("RPC 106 ", from).isEmpty(), kWaitMs);
        QCOMPARE(
            peerRpc(106, from),
            QByteArray("{\n    \"data\": {\n        \"pageId\": \"StudentHead\"\n    },\n    \"sendDeviceType\": 2,\n"
                       "    \"sendUserAccount\": \"teacher1\",\n    \"sendUserRole\": 1\n}\n"));
        bridge()->sendRpc(108, {});
        QTRY_VERIFY_WITH_TIMEOUT(!peerLine("RPC 108 ", from).isEmpty(), kWaitMs);
        QVERIFY(peerRpc(108, from).contains("\"data\": {\n    }"));
    }

    void documentPageOnTheWire_data() {
        QTest::addColumn<QString>("docId");
        QTest::addColumn<QString>("thumbUrls");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QStringList>("pictures");
        QTest::newRow("dots in folders") << kDocument << "x||y"
                                         << "pptx" << QStringList{"x", "", "y"};
        QTest::newRow("case kept") << "http://files.test/Deck.PPTX"
                                   << "p1|p2"
                                   << "PPTX" << QStringList{"p1", "p2"};
        QTest::newRow("no dot") << "lesson"
                                << ""
                                << "" << QStringList{""};
    }
    void documentPageOnTheWire() {
        QFETCH(QString, docId);
        QFETCH(QString, thumbUrls);
        QFETCH(QString, extension);
        QFETCH(QStringList, pictures);
        ensurePeerIn("student1", "2");
        const int from = peerLines.size();
        OpDocPage::sendPageInfo({{"docId", docId},
                                 {"title", "Deck"},
                                 {"h5Url", "http://files.test/deck.html"},
                                 {"thumbUrls", thumbUrls},
                                 {"page", 3},
                                 {"step", 1},
                                 {"count", 9}});
        QTRY_VERIFY_WITH_TIMEOUT(!peerLine("RPC 103 ", from).isEmpty(), kWaitMs);
        const QJsonObject data = jsonOf(peerRpc(103, from)).value("data").toObject();
        QCOMPARE(data.value("doxExtension").toString(), extension);
        QCOMPARE(data.value("docUrl").toString(), docId);
        QCOMPARE(data.value("docName").toString(), QString("Deck"));
        QCOMPARE(data.value("docToHtml").toString(), QString("http://files.test/deck.html"));
        QCOMPARE(data.value("docToPic").toVariant().toStringList(), pictures);
        const QJsonObject pager = data.value("docPagerEntity").toObject();
        QCOMPARE(pager.value("slide").toInt(), 3);
        QCOMPARE(pager.value("step").toInt(), 1);
        QCOMPARE(pager.value("slideCount").toInt(), 9);
        OpDocPage::removePageInfo(docId);
    }

    // A call or chat whose sender has this member's own account: the own session sends it here.
    void ownAccountAsSender() {
        ensurePeerIn("student1", "2");
        zuva::ZvSignalSdk* sdk = zuva::ZvSignalSdk::getInstance();
        const std::string selfSession = sdk->getSelfSessionId();
        QSignalSpy added(OpAddWidgetPage::instance(), &OpAddWidgetPage::pageAddRequest);
        QSignalSpy chat(bridge(), &ZvSignalWrapper::chatMsgArrived);
        const QByteArray envelope = RoomOpEnvelope::toJson(RoomOpEnvelope::build(kTeacher, 1, {{"n", "own"}}));
        sdk->sendUnicastRpc(envelope.toStdString(), 101, selfSession, 0, nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(LoggedLines::contains("Rpc send from myself!"), kWaitMs);
        sdk->sendUnicastChat("note to self", selfSession, nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(chat.count(), 1, kWaitMs);
        QCOMPARE(chat.at(0).at(0).toJsonObject().value("msg_source").toInt(), 1);
        QCOMPARE(chat.at(0).at(0).toJsonObject().value("msg_text").toString(), QString("note to self"));
        // The peer's call after it arrives; the own one never does.
        QSignalSpy request(OpGetClassTime::instance(), &OpGetClassTime::requestClassTime);
        command(R"(rpc 102 {"type":"request"})");
        QTRY_COMPARE_WITH_TIMEOUT(request.count(), 1, kWaitMs);
        QCOMPARE(added.count(), 0);
    }

    void droppedMemberIsReported() {
        ensurePeerIn("student1", "2");
        QSignalSpy disconnected(bridge(), &ZvSignalWrapper::userDisconnected);
        QSignalSpy out(bridge(), &ZvSignalWrapper::otherUserOut);
        QSignalSpy in(bridge(), &ZvSignalWrapper::otherUserIn);
        QVERIFY(admin("/admin/fault", {{"user_id", "student1"}, {"mode", "drop"}}).value("sessions").toInt() >= 1);
        QTRY_VERIFY_WITH_TIMEOUT(disconnected.count() >= 1, kWaitMs);
        // The room took the member out: for the lesson it has left.
        QTRY_VERIFY_WITH_TIMEOUT(out.count() >= 1, kWaitMs);
        // The peer's library restores its session and enters again by itself.
        QTRY_VERIFY_WITH_TIMEOUT(in.count() >= 1, kWaitMs);
    }

    // Snapshots stored by the room and calls sent between entering and opening arrive on opening:
    // snapshots first, then the calls in order; a teacher's own leaving writes every marker.
    void gateReplaysAfterEntry() {
        ensurePeerIn("teacher2", "1");
        QSignalSpy locked(OpLockClient::instance(), &OpLockClient::locked);
        QSignalSpy page(OpDocPage::instance(), &OpDocPage::pageChanged);
        command("lock 1");
        command(QString(R"(pageInfo {"docId":"%1","thumbUrls":"a|b","page":4,"step":0,"count":5})").arg(kDocument));
        QTRY_COMPARE_WITH_TIMEOUT(page.count(), 1, kWaitMs);
        QCOMPARE(locked.count(), 1);

        const int logFrom = LoggedLines::count();
        reenterWithGateClosed();
        if (QTest::currentTestFailed()) return;
        QCOMPARE(LoggedLines::leaveMarkersSince(logFrom), QString("123456"));
        QTRY_COMPARE_WITH_TIMEOUT(SignalOpBase::IsReceiveLock.snapshotCount(), 2, kWaitMs);
        command(R"(rpc 101 {"n":1})");
        command(R"(rpc 101 {"n":2})");
        QTRY_COMPARE_WITH_TIMEOUT(SignalOpBase::IsReceiveLock.queuedCount(), 2, kWaitMs);

        QStringList order;
        QObject listening;
        connect(OpLockClient::instance(), &OpLockClient::locked, &listening, [&] { order << "lock"; });
        connect(OpDocPage::instance(), &OpDocPage::pageChanged, &listening,
                [&](const QVariantMap& info) { order << "page " + info.value("page").toString(); });
        connect(OpAddWidgetPage::instance(), &OpAddWidgetPage::pageAddRequest, &listening,
                [&](const QVariantMap& data) { order << "add " + data.value("n").toString(); });
        QCoreApplication::processEvents();
        QVERIFY(order.isEmpty());
        SignalOpBase::IsReceiveLock = true;
        QTRY_COMPARE_WITH_TIMEOUT(order.size(), 4, kWaitMs);
        QCOMPARE(QSet<QString>(order.begin(), order.begin() + 2), (QSet<QString>{"lock", "page 4"}));
        QCOMPARE(order.mid(2), (QStringList{"add 1", "add 2"}));
    }

    void removedSnapshotIsNotReplayed() {
        ensurePeerIn("teacher2", "1");
        QSignalSpy added(OpAddWidgetPage::instance(), &OpAddWidgetPage::pageAddRequest);
        command("removePageInfo " + kDocument);
        // The peer's calls go out in order: once this one is here, the snapshot is gone.
        command(R"(rpc 101 {"n":"removed"})");
        QTRY_COMPARE_WITH_TIMEOUT(added.count(), 1, kWaitMs);

        reenterWithGateClosed();
        // The room's snapshots come with the join's answer, which the library hands out after it
        // reports the entry: on a loaded machine a call sent after the entry can come first. The gate
        // keeps both and replays the snapshots first.
        command(R"(rpc 101 {"n":"after"})");
        QTRY_COMPARE_WITH_TIMEOUT(SignalOpBase::IsReceiveLock.queuedCount(), 1, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(SignalOpBase::IsReceiveLock.snapshotCount(), 1, kWaitMs);
        QSignalSpy locked(OpLockClient::instance(), &OpLockClient::locked);
        QSignalSpy page(OpDocPage::instance(), &OpDocPage::pageChanged);
        SignalOpBase::IsReceiveLock = true;
        QTRY_COMPARE_WITH_TIMEOUT(added.count(), 2, kWaitMs);
        QCOMPARE(locked.count(), 1);
        QCOMPARE(page.count(), 0);
    }

    // The room's snapshots are replayed in the order they were made, whatever their keys: a member
    // entering later is left with the newest.
    void snapshotsReplayInTheOrderTheyWereMade() {
        ensurePeerIn("teacher2", "1");
        QSignalSpy page(OpDocPage::instance(), &OpDocPage::pageChanged);
        const QString record = R"(pageInfo {"docId":"%1","page":1,"step":0})";
        command(record.arg("http://h/z-first.pdf"));
        QTRY_COMPARE_WITH_TIMEOUT(page.count(), 1, kWaitMs);
        command(record.arg("http://h/a-second.pdf"));
        QTRY_COMPARE_WITH_TIMEOUT(page.count(), 2, kWaitMs);

        reenterWithGateClosed();
        if (QTest::currentTestFailed()) return;
        QTRY_VERIFY_WITH_TIMEOUT(SignalOpBase::IsReceiveLock.snapshotCount() >= 2, kWaitMs);
        QStringList order;
        QObject listening;
        connect(OpDocPage::instance(), &OpDocPage::pageChanged, &listening,
                [&](const QVariantMap& info) { order << info.value("docId").toString(); });
        SignalOpBase::IsReceiveLock = true;
        QTRY_VERIFY_WITH_TIMEOUT(order.filter("http://h/").size() >= 2, kWaitMs);
        QCOMPARE(order.filter("http://h/"), (QStringList{"http://h/z-first.pdf", "http://h/a-second.pdf"}));
    }

    // A burst from the peer while the gate opens: every call once, in send order.
    void burstWhileOpening() {
        ensurePeerIn("teacher2", "1");
        reenterWithGateClosed();
        if (QTest::currentTestFailed()) return;
        constexpr int kBurst = 200;  // below the queue's bound: nothing may be dropped for it
        static_assert(kBurst < SignalReceiveGate::kMaxQueuedCalls, "the burst must fit the queue");
        QVector<int> seen;
        QObject listening;
        connect(OpAddWidgetPage::instance(), &OpAddWidgetPage::pageAddRequest, &listening,
                [&](const QVariantMap& data) { seen << data.value("n").toInt(); });
        command(QString("burst 101 %1").arg(kBurst));
        QTRY_VERIFY_WITH_TIMEOUT(SignalOpBase::IsReceiveLock.queuedCount() >= 10, kWaitMs);
        SignalOpBase::IsReceiveLock = true;
        QTRY_VERIFY_WITH_TIMEOUT(seen.size() >= kBurst, kWaitMs);
        QCOMPARE(seen.size(), kBurst);
        for (int i = 0; i < kBurst; ++i) QCOMPARE(seen[i], i);
    }

    // The record of a chat the library delivers on its own thread, read on the bridge's thread.
    void chatRecordOfAConstructedChat_data() {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<qint64>("addedNs");
        QTest::addColumn<QString>("timestamp");
        QTest::addColumn<int>("source");
        QTest::newRow("short of two seconds") << "student1" << qint64(1999999999) << "1" << 0;
        QTest::newRow("own account") << kTeacher << qint64(2000000000) << "2" << 1;
    }
    void chatRecordOfAConstructedChat() {
        QFETCH(QString, sender);
        QFETCH(qint64, addedNs);
        QFETCH(QString, timestamp);
        QFETCH(int, source);
        zuva::Chat chat;
        chat.setUserId(sender.toStdString());
        chat.setUserNickName("Nick");
        chat.setRole(2);
        chat.setMessage("hi");
        chat.setAdd_time(addedNs);
        QSignalSpy arrived(bridge(), &ZvSignalWrapper::chatMsgArrived);
        std::thread libraryThread([&chat] { SignalListener::instance()->onChatReceive(chat); });
        libraryThread.join();
        QTRY_COMPARE_WITH_TIMEOUT(arrived.count(), 1, kWaitMs);
        const QJsonObject record = arrived.at(0).at(0).toJsonObject();
        QCOMPARE(record.value("msg_timestamp").toString(), timestamp);
        QCOMPARE(record.value("msg_source").toInt(), source);
        QCOMPARE(record.value("msg_type").toInt(), 1);
        QCOMPARE(record.value("role").toString(), QString("2"));
    }

    // Chats the library delivers on its own thread while this member logs in again and again, by
    // turns with two log-ins of one account: each record's source is right, and the thread
    // sanitizer pass sees no log-in read on the library's thread while a log-in replaces it.
    void chatsDuringRepeatedLogIns() {
        SignalTestLogin again{kTeacher, 1};
        constexpr int kLogIns = 4;  // even: the last one is `self` again, which outlives this case
        constexpr int kMaxChats = 300;
        QSignalSpy arrived(bridge(), &ZvSignalWrapper::chatMsgArrived);
        QSignalSpy login(bridge(), &ZvSignalWrapper::loginResult);
        std::atomic<bool> done{false};
        int sent = 0;
        std::thread libraryThread([&] {
            for (; sent < kMaxChats && !done.load(); ++sent) {
                zuva::Chat chat;
                chat.setUserId(sent % 2 ? kTeacher.toStdString() : "student1");
                chat.setUserNickName("Nick");
                chat.setMessage(std::to_string(sent));
                SignalListener::instance()->onChatReceive(chat);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        // Joined on every way out, a failed check included.
        const std::unique_ptr<void, std::function<void(void*)>> joined(&done, [&](void*) {
            done = true;
            if (libraryThread.joinable()) libraryThread.join();
        });
        for (int n = 1; n <= kLogIns; ++n) {
            // Each log-in is answered; one sent while the previous connection is still being set up
            // is refused, which replaces the log-in all the same.
            const int results = login.count();
            bridge()->login(n % 2 ? &again : &self);
            QTRY_VERIFY_WITH_TIMEOUT(login.count() > results, kWaitMs);
        }
        done = true;
        libraryThread.join();
        QTRY_VERIFY_WITH_TIMEOUT(arrived.count() > 0 && arrived.count() == sent, kWaitMs);
        for (const QVariantList& signal : arrived) {
            const QJsonObject record = signal.at(0).toJsonObject();
            const int number = record.value("msg_text").toString().toInt();
            QCOMPARE(record.value("msg_source").toInt(), number % 2);
        }
        QCOMPARE(bridge()->getLoginInfo(), &self);
    }

    // Last: the server's session-off ends this member's session.
    void sessionOffIsAKickOff() {
        QSignalSpy kicked(bridge(), &ZvSignalWrapper::kickOff);
        // The repeated log-ins before may still be bringing the last session up: "off" finds no
        // session until it is, and is asked again until it ends one.
        int ended = 0;
        auto endSession = [&] {
            if (ended == 0)
                ended = admin("/admin/fault", {{"user_id", kTeacher}, {"mode", "off"}}).value("sessions").toInt();
            return ended;
        };
        QTRY_COMPARE_WITH_TIMEOUT(endSession(), 1, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(kicked.count(), 1, kWaitMs);
    }
};

ZV_QTEST_GUILESS_MAIN(SignalBridgeTest)
#include "tst_signalbridge.moc"
