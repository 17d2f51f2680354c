// The local socket classes: framing on a real loopback connection, a server and a client each on
// connection threads of their own, datagrams, and the refusal of addresses off this machine.
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include "clienttestmain.h"
#include "zvobs/socket/zvserverthread.h"
#include "zvobs/socket/zvsocket.h"
#include "zvobs/socket/zvtcpclient.h"
#include "zvobs/socket/zvtcpserver.h"
#include "zvobs/socket/zvtcpsocket.h"
#include "zvobs/socket/zvudpsocket.h"

namespace {

constexpr int kDeliveryLimitMs = 30000;

QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

// An address of this machine that is not a loopback address, when it has one.
QString outsideAddress() {
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (!address.isLoopback() && address.protocol() == QAbstractSocket::IPv4Protocol) return address.toString();
    }
    return QStringLiteral("192.0.2.1");
}

}  // namespace

class TestZvSockets : public QObject {
    Q_OBJECT

private slots:
    // A 3-byte payload is 11 bytes on the wire: its length twice, then the payload.
    void aThreeBytePayloadTravelsAsElevenBytes() {
        QCOMPARE(ZvSocket::frame("abc"), hex("00000003"
                                             "00000003"
                                             "616263"));
        QCOMPARE(ZvSocket::frame(QByteArray()), hex("00000000"
                                                    "ffffffff"));

        ZvTcpSocket server;
        QVERIFY(server.startServer(QStringLiteral("127.0.0.1"), 0));
        QTcpSocket peer;
        peer.connectToHost(QHostAddress::LocalHost, server.server()->serverPort());
        QTRY_VERIFY_WITH_TIMEOUT(
            server.server()->currentConnection() && server.server()->currentConnection()->isConnected(),
            kDeliveryLimitMs);
        server.sendData("abc");
        QTRY_COMPARE_WITH_TIMEOUT(peer.bytesAvailable(), qint64(11), kDeliveryLimitMs);
        QCOMPARE(peer.readAll(), hex("00000003"
                                     "00000003"
                                     "616263"));
    }

    // Frames are cut from the byte stream however it arrives: a frame in pieces is emitted once,
    // after its last piece; bytes after a frame are the start of the next.
    void framesAreCutFromTheStream_data() {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<QList<QByteArray>>("expected");
        const QByteArray one = ZvSocket::frame("first");
        const QByteArray two = ZvSocket::frame("second");
        QTest::newRow("one frame in two pieces")
            << QList<QByteArray>{one.left(6), one.mid(6)} << QList<QByteArray>{"first"};
        QTest::newRow("two frames in one piece")
            << QList<QByteArray>{one + two} << QList<QByteArray>{"first", "second"};
        QTest::newRow("a frame and a half, then the rest")
            << QList<QByteArray>{one + two.left(9), two.mid(9)} << QList<QByteArray>{"first", "second"};
        QTest::newRow("a header in three pieces")
            << QList<QByteArray>{one.left(3), one.mid(3, 3), one.mid(6)} << QList<QByteArray>{"first"};
    }
    void framesAreCutFromTheStream() {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(QList<QByteArray>, expected);
        QTcpServer listener;
        QVERIFY(listener.listen(QHostAddress::LocalHost));
        ZvSocket socket(QStringLiteral("127.0.0.1"), listener.serverPort());
        QList<QByteArray> received;
        connect(&socket, &ZvSocket::revData, &socket, [&received](const QByteArray& data) { received << data; });
        QTRY_VERIFY_WITH_TIMEOUT(listener.hasPendingConnections(), kDeliveryLimitMs);
        QTcpSocket* sender = listener.nextPendingConnection();
        int sent = 0;
        for (const QByteArray& piece : pieces) {
            sender->write(piece);
            sent += piece.size();
            const int complete = [&] {
                int count = 0;
                for (int size = 0; count < expected.size(); ++count) {
                    size += ZvSocket::frame(expected.at(count)).size();
                    if (size > sent) break;
                }
                return count;
            }();
            // Everything sent so far has been read: the whole frames emitted, the rest kept.
            QTRY_COMPARE_WITH_TIMEOUT(received.size(), complete, kDeliveryLimitMs);
            int framed = 0;
            for (int i = 0; i < complete; ++i) framed += ZvSocket::frame(expected.at(i)).size();
            QTRY_COMPARE_WITH_TIMEOUT(socket.bufferedBytes(), sent - framed, kDeliveryLimitMs);
        }
        QCOMPARE(received, expected);
    }

    // A header announcing more than 1 MiB, or two lengths that disagree, ends the connection.
    void aBadHeaderEndsTheConnection_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("over 1 MiB") << hex(
            "00100001"
            "00100001");
        QTest::newRow("lengths disagree")
            << hex("00000003"
                   "00000004"
                   "616263");
    }
    void aBadHeaderEndsTheConnection() {
        QFETCH(QByteArray, bytes);
        QTcpServer listener;
        QVERIFY(listener.listen(QHostAddress::LocalHost));
        ZvSocket socket(QStringLiteral("127.0.0.1"), listener.serverPort());
        int received = 0;
        connect(&socket, &ZvSocket::revData, &socket, [&received] { ++received; });
        QTRY_VERIFY_WITH_TIMEOUT(listener.hasPendingConnections(), kDeliveryLimitMs);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^socket: bad frame header"));
        listener.nextPendingConnection()->write(bytes);
        QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::UnconnectedState, kDeliveryLimitMs);
        QCOMPARE(received, 0);
        QCOMPARE(socket.bufferedBytes(), 0);
    }

    // A server and a client, each connection on a thread of its own, exchange payloads both ways; a
    // send before the connection is up goes once it is.
    void serverAndClientExchangePayloads() {
        ZvTcpSocket server;
        QVERIFY(server.startServer(QStringLiteral("127.0.0.1"), 0));
        ZvTcpSocket client;
        QList<QByteArray> atServer;
        QList<QByteArray> atClient;
        connect(&server, &ZvTcpSocket::sigRecvData, this, [&atServer](const QByteArray& data) { atServer << data; });
        connect(&client, &ZvTcpSocket::sigRecvData, this, [&atClient](const QByteArray& data) { atClient << data; });
        QVERIFY(client.startClient(QStringLiteral("127.0.0.1"), server.server()->serverPort()));
        client.sendData("sent at once");
        client.sendData(QByteArray());  // not sent
        QTRY_COMPARE_WITH_TIMEOUT(atServer, QList<QByteArray>{"sent at once"}, kDeliveryLimitMs);
        for (int i = 0; i < 20; ++i) {
            server.sendData("to client " + QByteArray::number(i));
            client.sendData("to server " + QByteArray::number(i));
        }
        QTRY_COMPARE_WITH_TIMEOUT(atClient.size(), 20, kDeliveryLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(atServer.size(), 21, kDeliveryLimitMs);
        QCOMPARE(atClient.last(), QByteArray("to client 19"));
        QCOMPARE(atServer.last(), QByteArray("to server 19"));

        // The client going away ends the server's connection thread.
        QSignalSpy gone(server.server(), &ZvTcpServer::disconnectTCP);
        client.client()->connection()->stop();
        QTRY_COMPARE_WITH_TIMEOUT(gone.size(), 1, kDeliveryLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!server.server()->currentConnection(), kDeliveryLimitMs);
    }

    // Only loopback addresses: listening or connecting anywhere else is refused.
    void addressesOffThisMachineAreRefused_data() {
        QTest::addColumn<QString>("address");
        QTest::newRow("any IPv4") << QStringLiteral("0.0.0.0");
        QTest::newRow("any IPv6") << QStringLiteral("::");
        QTest::newRow("this machine's network address") << outsideAddress();
        QTest::newRow("a name") << QStringLiteral("localhost");
    }
    void addressesOffThisMachineAreRefused() {
        QFETCH(QString, address);
        ZvTcpSocket server;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^socket: refused to listen on"));
        QVERIFY(!server.startServer(address, 0));
        QVERIFY(!server.server()->isListening());
        ZvTcpSocket client;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^socket: refused to connect to"));
        QVERIFY(!client.startClient(address, 80));
        QVERIFY(!client.client()->connection());
    }

    // Datagrams go to the loopback address at the remote port and arrive whole.
    void datagramsTravelOnLoopback() {
        ZvUdpSocket receiver;
        QVERIFY(receiver.startUdp(0, 0));
        QVERIFY(receiver.localPort() != 0);
        ZvUdpSocket sender;
        QVERIFY(sender.startUdp(0, receiver.localPort()));
        QList<QByteArray> received;
        connect(&receiver, &ZvUdpSocket::sigRecvData, this, [&received](const QByteArray& data) { received << data; });
        sender.sendData("ping");
        sender.sendData(QByteArray());  // not sent
        sender.pushData(QByteArray(1000, 'x'));
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), 2, kDeliveryLimitMs);
        QCOMPARE(received.at(0), QByteArray("ping"));
        QCOMPARE(received.at(1), QByteArray(1000, 'x'));
    }
};

ZV_QTEST_GUILESS_MAIN(TestZvSockets)
#include "tst_zvsockets.moc"
