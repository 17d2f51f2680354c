// The signalling bridge through the real SDK against the local signalling server: this process is
// one member of the room, the peer program the other.
#include <QCoreApplication>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include "signaltestlogin.h"
#include "wapper/opaddwidgetpage.h"
#include "wapper/opchangecurrentwidget.h"
#include "wapper/oplockclient.h"
#include "wapper/signalsettings.h"
#include "wapper/zvsignalwrapper.h"

namespace {

constexpr int kWaitMs = 20000;
const QString kRoom = "room34";

}  // namespace

class SignalBridgeTest : public QObject {
    Q_OBJECT
private:
    QProcess server;
    QProcess peer;
    QStringList peerLines;
    SignalTestLogin self{"teacher1", 1};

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
    void peerJoins(const QString& account, int role) {
        const int from = peerLines.size();
        QSignalSpy in(ZvSignalWrapper::instance(), &ZvSignalWrapper::otherUserIn);
        command(QString("login %1 %2 %3").arg(account).arg(role).arg(kRoom));
        QTRY_COMPARE_WITH_TIMEOUT(peerLine("JOINED", from), QString("JOINED 1"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(in.count() >= 1, kWaitMs);
    }
    QByteArray lastPeerRpc(qint64 type, int from) const {
        const QString line = peerLine(QString("RPC %1 ").arg(type), from);
        return QByteArray::fromBase64(line.section(' ', 2).toLatin1());
    }

private slots:
    void initTestCase() {
        server.setProgram(ORVANE_LOCALSERVER_PATH);
        server.setArguments({"--http-port", "0", "--tcp-port", "0", "--udp-port", "0", "--tcp-only", "--select-path",
                             "/server/select.do", "--quiet"});
        server.start();
        QTRY_VERIFY_WITH_TIMEOUT(server.canReadLine(), kWaitMs);
        const QString listening = QString::fromUtf8(server.readLine());
        const QString port = QRegularExpression("http_port=(\\d+)").match(listening).captured(1);
        QVERIFY2(!port.isEmpty(), qPrintable(listening));
        const QString selectUrl = QString("http://127.0.0.1:%1/server/select.do").arg(port);
        SignalSettings::setForTests({selectUrl, QString(32, 'a'), {"127.0.0.1"}});
        initAllSignalOps();

        peer.setProgram(SIGNAL_PEER_PATH);
        peer.setArguments({selectUrl});
        connect(&peer, &QProcess::readyReadStandardOutput, this, [this] {
            while (peer.canReadLine()) peerLines << QString::fromUtf8(peer.readLine()).trimmed();
        });
        peer.start();
        QVERIFY(peer.waitForStarted(kWaitMs));

        ZvSignalWrapper* bridge = ZvSignalWrapper::instance();
        QSignalSpy login(bridge, &ZvSignalWrapper::loginResult);
        bridge->login(&self);
        QTRY_COMPARE_WITH_TIMEOUT(login.count(), 1, kWaitMs);
        QCOMPARE(login.at(0).at(0).toBool(), true);
        QCOMPARE(login.at(0).at(1).toString(), QString(""));
        QSignalSpy room(bridge, &ZvSignalWrapper::loginRoomResult);
        bridge->joinRoom(
            {{"nickname", "Teacher"}, {"userId", "teacher1"}, {"role", 1}, {"roomId", kRoom}, {"roomName", "1"}});
        QTRY_COMPARE_WITH_TIMEOUT(room.count(), 1, kWaitMs);
        QCOMPARE(room.at(0).at(0).toBool(), true);
        SignalOpBase::IsReceiveLock = true;
    }

    void cleanupTestCase() {
        peer.closeWriteChannel();
        if (!peer.waitForFinished(5000)) peer.kill();
        server.terminate();
        server.waitForFinished(5000);
    }

    void studentCallsAndChat() {
        peerJoins("student1", 2);
        ZvSignalWrapper* bridge = ZvSignalWrapper::instance();
        QCOMPARE(bridge->peerName(), QString("Nick student1"));
        QVERIFY(bridge->isOtherUserOnline());

        QSignalSpy added(OpAddWidgetPage::instance(), &OpAddWidgetPage::pageAddRequest);
        QSignalSpy locked(OpLockClient::instance(), &OpLockClient::locked);
        QSignalSpy chat(bridge, &ZvSignalWrapper::chatMsgArrived);
        // Teacher-only from a student, and a forged account: both dropped; the marker call arrives.
        command(R"(rpc 109 {"lock":1})");
        command(R"(raw 101 {"data":{"n":"forged"},"sendDeviceType":2,"sendUserAccount":"teacher1","sendUserRole":1})");
        command(R"(rpc 101 {"n":"real","extra":[1,2]})");
        QTRY_COMPARE_WITH_TIMEOUT(added.count(), 1, kWaitMs);
        QCOMPARE(added.at(0).at(0).toMap().value("n").toString(), QString("real"));
        QCOMPARE(added.at(0).at(0).toMap().value("extra").toList().size(), 2);
        QCOMPARE(locked.count(), 0);

        command("chat hello there");
        QTRY_COMPARE_WITH_TIMEOUT(chat.count(), 1, kWaitMs);
        const QJsonObject record = chat.at(0).at(0).toJsonObject();
        QCOMPARE(record.value("msg_text").toString(), QString("hello there"));
        QCOMPARE(record.value("msg_source").toInt(), 0);
        QCOMPARE(record.value("msg_nickname").toString(), QString("Nick student1"));
        QCOMPARE(record.value("role").toString(), QString("2"));
    }

    void sentEnvelopeIsExact() {
        const int from = peerLines.size();
        OpChangeCurrentWidget::changeTo("view0");
        QTRY_VERIFY_WITH_TIMEOUT(!peerLine("RPC 106 ", from).isEmpty(), kWaitMs);
        QCOMPARE(
            lastPeerRpc(106, from),
            QByteArray("{\n    \"data\": {\n        \"pageId\": \"StudentHead\"\n    },\n    \"sendDeviceType\": 2,\n"
                       "    \"sendUserAccount\": \"teacher1\",\n    \"sendUserRole\": 1\n}\n"));
        ZvSignalWrapper::instance()->sendRpc(108, {});
        QTRY_VERIFY_WITH_TIMEOUT(!peerLine("RPC 108 ", from).isEmpty(), kWaitMs);
        QVERIFY(lastPeerRpc(108, from).contains("\"data\": {\n    }"));
    }

    void peerLeavingKeepsTheName() {
        QSignalSpy out(ZvSignalWrapper::instance(), &ZvSignalWrapper::otherUserOut);
        command("leave");
        QTRY_VERIFY_WITH_TIMEOUT(out.count() >= 1, kWaitMs);
        QVERIFY(!ZvSignalWrapper::instance()->isOtherUserOnline());
        QCOMPARE(ZvSignalWrapper::instance()->peerName(), QString("Nick student1"));
    }
};

QTEST_GUILESS_MAIN(SignalBridgeTest)
#include "tst_signalbridge.moc"
