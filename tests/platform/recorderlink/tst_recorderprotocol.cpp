// What the client and its recorder program both speak: packets, frames, channel names, commands.
#include <QtTest>

#include "recorderlink/recorderprotocol.h"

using recorder::FrameReader;
using recorder::RecorderPacket;

// Qt Test runs each private slot as a test of its own. The class has no fields, so the slots share
// nothing and can run in any order or alone.
class TestRecorderProtocol : public QObject {
    Q_OBJECT

private slots:
    // The header is 32 bytes, six 4-byte integers and an 8-byte timestamp, all little-endian, then
    // the name and the payload follow without padding. 480 is 0x01e0 and so is written e0010000.
    void pcmPacketHasTheAgreedBytes() {
        const QByteArray pcm = QByteArray::fromHex("0102030405060708");
        const QByteArray packet = RecorderPacket::encode("localeAudio", pcm, 48000, 2, 480, 10000000);
        const QByteArray expected = QByteArray::fromHex(
                                        "0b000000"             // name length 11
                                        "04000000"             // bytes per channel
                                        "e0010000"             // third value 480
                                        "02000000"             // 2
                                        "02000000"             // channels
                                        "80bb0000"             // 48000 Hz
                                        "8096980000000000") +  // 10 ms in ns
                                    QByteArray("localeAudio") +
                                    pcm;
        QCOMPARE(packet, expected);

        // Decoding comes after the byte comparison, because a round trip alone would also pass if
        // both directions shared the same wrong layout.
        const auto decoded = RecorderPacket::decode(packet);
        QVERIFY(decoded);
        QCOMPARE(decoded->name, QString("localeAudio"));
        QCOMPARE(decoded->bytesPerChannel, 4);
        QCOMPARE(decoded->third, 480);
        QCOMPARE(decoded->channels, 2);
        QCOMPARE(decoded->sampleRate, 48000);
        QCOMPARE(decoded->timestamp, quint64(10000000));
        QCOMPARE(decoded->payload, pcm);
        QVERIFY(!decoded->isEndMarker());
    }

    // An end marker is a header and a name with no payload: 32 + 11 letters of "remoteAudio" = 43
    // bytes. Rate, timestamp and bytes per channel are zero, while the channel count stays 2.
    void endMarkerOfRemoteAudioIs43Bytes() {
        const QByteArray marker = RecorderPacket::endMarker("remoteAudio");
        QCOMPARE(marker.size(), 43);
        QCOMPARE(marker.left(32), QByteArray::fromHex("0b000000000000000000000002000000"
                                                      "02000000000000000000000000000000"));
        const auto decoded = RecorderPacket::decode(marker);
        QVERIFY(decoded && decoded->isEndMarker());
    }

    void brokenPacketsDoNotDecode() {
        // One byte short of the 32-byte header.
        QVERIFY(!RecorderPacket::decode(QByteArray(31, '\0')));
        QByteArray nameTooLong = RecorderPacket::encode("remoteAudio", QByteArray(), 0, 2, 0, 0);
        // The payload is empty, so the byte cut off belongs to the name: the header still says 11,
        // but only 10 bytes follow.
        nameTooLong.chop(1);
        QVERIFY(!RecorderPacket::decode(nameTooLong));
        QByteArray negative = RecorderPacket::endMarker("x");
        // Byte 3 is the top byte of the little-endian name length, so 0x80 turns the length 1 into
        // a negative number when read as signed. A check for lengths that are too large would miss
        // it.
        negative[3] = char(0x80);
        QVERIFY(!RecorderPacket::decode(negative));
    }

    void commandPacketCarriesItsJson() {
        const QByteArray json = recorder::compact(recorder::stopCommand("recorde"));
        const auto decoded = RecorderPacket::decode(RecorderPacket::command("action", json));
        QVERIFY(decoded);
        QCOMPARE(decoded->sampleRate, 16000);
        QCOMPARE(decoded->channels, 1);
        QCOMPARE(decoded->payload, json);
        // The journal line is itself a JSON object. The command sits in it as a string, not as a
        // nested object, so its text must come back byte for byte.
        const QJsonObject line = recorder::parseObject(recorder::journalLine(*decoded).trimmed());
        QCOMPARE(line.value("payload").toString(), QString::fromUtf8(json));
    }

    void framesAreReassembledAndBounded() {
        // Frames put a 4-byte big-endian length first, the opposite byte order to the packet
        // header.
        const QByteArray three = recorder::frameMessage("abc");
        QCOMPARE(three, QByteArray::fromHex("00000003") + "abc");

        FrameReader reader;
        // Five bytes are the whole length prefix and the "a", so nothing is handed out yet.
        reader.append(three.left(5));
        QVERIFY(!reader.next());
        QCOMPARE(reader.partialPayload(), QByteArray("a"));
        // One append can complete several frames: this one brings "bc", all of "{}" and half of a
        // third prefix. Callers have to repeat next() until it returns nothing.
        reader.append(three.mid(5) + recorder::frameMessage("{}") + recorder::frameMessage("").left(2));
        QCOMPARE(reader.next(), std::optional<QByteArray>("abc"));
        QCOMPARE(reader.next(), std::optional<QByteArray>("{}"));
        QVERIFY(!reader.next());
        QVERIFY(reader.hasPartial());

        FrameReader hostile;
        QByteArray huge(4, '\0');
        // Only the prefix arrives, one over the limit. The reader must fail on the announced
        // length at once instead of waiting for the bytes.
        qToBigEndian<quint32>(recorder::kMaxFrame + 1, huge.data());
        hostile.append(huge);
        QVERIFY(!hostile.next());
        QVERIFY(hostile.failed());
    }

    void channelNamesFollowTheFolder() {
        const QString base = recorder::channelBase("/opt/orvane");
        QCOMPARE(base.size(), 32);
        QCOMPARE(base, QString(QCryptographicHash::hash("/opt/orvane", QCryptographicHash::Md5).toHex()));
        QVERIFY(recorder::channelBase("/home/a/.orvane") != base);
        // The command name is a prefix of the reply name, so the two have to be compared in full.
        QCOMPARE(recorder::replyChannelName(base), base + "recordemain");
        QCOMPARE(recorder::commandChannelName(base), base + "recorde");
    }

    void startCommandsCarryTheirKeys() {
        recorder::StartSettings window;
        window.title = "Classroom";
        window.level = 2;
        const QJsonObject record = recorder::recordStartCommand(window, "/tmp/课堂 1.flv", "/opt/app");
        // An untouched desktop setting leaves the key out altogether, rather than sending a
        // default value.
        QVERIFY(!record.contains("desktop"));
        QCOMPARE(record.value("type").toString(), QString("recorde"));
        QCOMPARE(record.value("action").toString(), QString("start"));
        // The size was never set above, so 1280 by 720 comes from the defaults of the settings.
        QCOMPARE(record.value("width").toInt(), 1280);
        QCOMPARE(record.value("height").toInt(), 720);
        QCOMPARE(record.value("level").toInt(), 2);
        QCOMPARE(record.value("id").toString(), QString("[ZvClient]"));
        QCOMPARE(record.value("soft").toBool(), true);
        QCOMPARE(record.value("relative").toBool(), true);
        // Paths travel as Base64 of their UTF-8 bytes, which keeps the Chinese letters and the
        // space intact. Readers go through decodedPath to undo it.
        QCOMPARE(record.value("path").toString(), QString::fromLatin1(QString("/tmp/课堂 1.flv").toUtf8().toBase64()));
        QCOMPARE(recorder::decodedPath(record, "path"), QString("/tmp/课堂 1.flv"));
        QCOMPARE(recorder::decodedPath(record, "logoPath"), QString("/opt/app/config/ovlogo.png"));

        recorder::StartSettings desktop;
        desktop.desktop = 1;
        const QJsonObject stream = recorder::streamStartCommand(desktop, "rtmp://h/a", "k", true, "u", "p");
        QCOMPARE(stream.value("desktop").toInt(), 1);
        QCOMPARE(stream.value("type").toString(), QString("stream"));
        QVERIFY(!stream.contains("path") && !stream.contains("logoPath"));
        QCOMPARE(stream.value("passwd").toString(), QString("p"));
    }
};

QTEST_GUILESS_MAIN(TestRecorderProtocol)
#include "tst_recorderprotocol.moc"
