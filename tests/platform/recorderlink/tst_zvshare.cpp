// The shared-memory audio channel: the client's writer and the recorder's reader, in this process and,
// for a killed writer, in a child process. Semaphore values are read from the system objects of the
// channel's names.
#include <sys/sem.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

#include "recorderlink/zvsharechannel.h"
#include "recorderlink/zvsharereadthread.h"
#include "recorderlink/zvsharesegment.h"
#include "recorderlink/zvsharewirtethread.h"

namespace {

constexpr int kDeliveryLimitMs = 30000;

int timeScale() { return qMax(1, qEnvironmentVariableIntValue("ZV_TEST_TIME_SCALE")); }

QString freshKey() {
    static int count = 0;
    return QStringLiteral("zvRecordeShare%1_%2_%3")
        .arg(QDateTime::currentSecsSinceEpoch())
        .arg(QCoreApplication::applicationPid())
        .arg(++count);
}

// The value of the semaphore of that name, -1 when there is none.
int semaphoreValue(const QString& name) {
    const int id = semget(ZvShareChannel::systemKey(name), 1, 0);
    return id == -1 ? -1 : semctl(id, 0, GETVAL);
}

bool segmentExists(const QString& key) { return ZvShareSegment::exists(key); }

// The packets a reader hands on, collected on the test's thread.
class Packets : public QObject {
public:
    explicit Packets(ZvShareReadThread& reader) {
        connect(&reader, &ZvShareReadThread::readReady, this, [this](const QByteArray& data) { received << data; });
        connect(&reader, &ZvShareReadThread::failed, this, [this] { ++failures; });
    }
    QList<QByteArray> received;
    int failures = 0;
};

}  // namespace

class TestZvShare : public QObject {
    Q_OBJECT

private slots:
    // The writer makes "zvlockSrc" with 1 and "zvlockDst" with 0, so its first entry goes in without
    // a reader; the second waits until a reader has taken the first.
    void firstEntryNeedsNoReaderTheSecondWaits() {
        const QString key = freshKey();
        ZvShareWirteThread writer;
        writer.startShare(key);
        const QString source = ZvShareChannel::sourceLockName(key);
        const QString destination = ZvShareChannel::destinationLockName(key);
        QTRY_VERIFY_WITH_TIMEOUT(writer.isWriting(), kDeliveryLimitMs);
        QVERIFY(segmentExists(key));
        QCOMPARE(semaphoreValue(source), 1);
        QCOMPARE(semaphoreValue(destination), 0);

        writer.pushData("first");
        QTRY_COMPARE_WITH_TIMEOUT(semaphoreValue(destination), 1, kDeliveryLimitMs);
        QCOMPARE(semaphoreValue(source), 0);
        writer.pushData("second");
        QTRY_COMPARE_WITH_TIMEOUT(writer.queuedCount(), 0, kDeliveryLimitMs);
        QCOMPARE(semaphoreValue(destination), 1);  // still the first entry

        ZvShareReadThread reader;
        Packets packets(reader);
        reader.startShare(key);
        QTRY_COMPARE_WITH_TIMEOUT(packets.received.size(), 2, kDeliveryLimitMs);
        QCOMPARE(packets.received, (QList<QByteArray>{"first", "second"}));
        QTRY_COMPARE_WITH_TIMEOUT(semaphoreValue(source), 1, kDeliveryLimitMs);
        QCOMPARE(semaphoreValue(destination), 0);

        writer.stopShare();
        QVERIFY(!writer.isRunning());
        reader.stopShare();
        QVERIFY(!reader.isRunning());
        QVERIFY(!segmentExists(key));
        QCOMPARE(packets.received.size(), 2);  // nothing again when the writer ended
    }

    // With more than ten packets waiting (a recorder that stopped reading), a push drops them all.
    void elevenWaitingAndAPushLeaveOne() {
        ZvShareWirteThread writer;
        writer.pushData("not sharing");
        QCOMPARE(writer.queuedCount(), 0);
        writer.startShare(freshKey());
        writer.pushData("written");
        writer.pushData("waits for a reader");
        QTRY_COMPARE_WITH_TIMEOUT(writer.queuedCount(), 0, kDeliveryLimitMs);
        for (int i = 0; i < 11; ++i) writer.pushData(QByteArray::number(i));
        QCOMPARE(writer.queuedCount(), 11);
        QTest::ignoreMessage(QtWarningMsg, "data size 11");
        writer.pushData("after the drop");
        QCOMPARE(writer.queuedCount(), 1);
        writer.stopShare();
        QCOMPARE(writer.queuedCount(), 0);
    }

    // A writer blocked until a reader takes its entry is woken by its stop.
    void aWaitingWriterStopsWithin100Ms() {
        ZvShareWirteThread writer;
        writer.startShare(freshKey());
        writer.pushData("written");
        writer.pushData("waits for a reader");
        QTRY_COMPARE_WITH_TIMEOUT(writer.queuedCount(), 0, kDeliveryLimitMs);
        QElapsedTimer clock;
        clock.start();
        writer.stopShare();
        QVERIFY2(clock.elapsed() < 100 * timeScale(), qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!writer.isRunning());
        QVERIFY(!writer.isSharing());
    }

    // A reader on a writer that sends nothing wakes itself when stopped; one with no segment fails.
    void aWaitingReaderStopsByItself() {
        const QString key = freshKey();
        ZvShareReadThread orphan;
        Packets orphanPackets(orphan);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Unable to attach to shared memory segment\\."));
        orphan.startShare(key);
        QTRY_COMPARE_WITH_TIMEOUT(orphanPackets.failures, 1, kDeliveryLimitMs);

        ZvShareWirteThread writer;
        writer.startShare(key);
        QTRY_VERIFY_WITH_TIMEOUT(writer.isWriting(), kDeliveryLimitMs);
        ZvShareReadThread reader;
        Packets packets(reader);
        reader.startShare(key);
        writer.pushData("one");
        QTRY_COMPARE_WITH_TIMEOUT(packets.received.size(), 1, kDeliveryLimitMs);
        // Back waiting for the next entry, which never comes.
        QElapsedTimer clock;
        clock.start();
        reader.stopShare();
        QVERIFY2(clock.elapsed() < 1000 * timeScale(), qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!reader.isRunning());
        QVERIFY(writer.isWriting());
    }

    // Packets up to 102396 bytes fill the segment; a longer one is dropped, never written past its end.
    void packetsLongerThanTheSegmentAreDropped() {
        const QString key = freshKey();
        ZvShareWirteThread writer;
        ZvShareReadThread reader;
        Packets packets(reader);
        writer.startShare(key);
        QTRY_VERIFY_WITH_TIMEOUT(writer.isWriting(), kDeliveryLimitMs);
        reader.startShare(key);
        const QByteArray largest(ZvShareChannel::kMaxPacketSize, 'a');
        QCOMPARE(largest.size(), 102396);
        QTest::ignoreMessage(QtWarningMsg, "share packet dropped: 102397 bytes do not fit the segment");
        writer.pushData(largest + 'b');
        writer.pushData(largest);
        writer.pushData("last");
        QTRY_COMPARE_WITH_TIMEOUT(packets.received.size(), 2, kDeliveryLimitMs);
        QCOMPARE(packets.received.at(0), largest);
        QCOMPARE(packets.received.at(1), QByteArray("last"));
    }

    // A run of packets, each pushed once the one before has arrived, comes through whole and in order.
    void packetsArriveInOrder() {
        const QString key = freshKey();
        ZvShareWirteThread writer;
        ZvShareReadThread reader;
        Packets packets(reader);
        writer.startShare(key);
        QTRY_VERIFY_WITH_TIMEOUT(writer.isWriting(), kDeliveryLimitMs);
        reader.startShare(key);
        QList<QByteArray> sent;
        for (int i = 0; i < 20; ++i) {
            sent << QByteArray(100 + i * 37, char('a' + i % 26));
            writer.pushData(sent.last());
            QTRY_COMPARE_WITH_TIMEOUT(packets.received.size(), sent.size(), kDeliveryLimitMs);
        }
        QCOMPARE(packets.received, sent);
        // A new key restarts the writer on a new segment.
        const QString next = freshKey();
        writer.startShare(next);
        QTRY_VERIFY_WITH_TIMEOUT(writer.isWriting(), kDeliveryLimitMs);
        QVERIFY(segmentExists(next));
        QCOMPARE(writer.key(), next);
    }

    // A writer in another process hands over more packets than a semaphore's undo count can hold
    // (32767), as a long recording does.
    void manyPacketsFromAnotherProcess() {
        const QString key = freshKey();
        constexpr int kPackets = 40000;
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QStringLiteral(ZV_SHARE_CHILD), {key, QString::number(kPackets)});
        QVERIFY(child.waitForStarted(kDeliveryLimitMs));
        ZvShareReadThread reader;
        int received = 0;
        QByteArray last;
        connect(&reader, &ZvShareReadThread::readReady, this, [&](const QByteArray& data) {
            ++received;
            last = data;
        });
        QTRY_VERIFY_WITH_TIMEOUT(segmentExists(key), kDeliveryLimitMs);
        reader.startShare(key);
        // 40000 hand-overs took 79 s under the thread sanitizer on a loaded machine.
        constexpr int kManyPacketsLimitMs = 240000;
        QTRY_COMPARE_WITH_TIMEOUT(received, kPackets, kManyPacketsLimitMs);
        QCOMPARE(last, QByteArray::number(kPackets - 1));
        child.kill();
        child.waitForFinished();
        reader.stopShare();
        // The killed child's segment and semaphores stay in the system until the key's next writer.
        ZvShareWirteThread next;
        next.startShare(key);
        QTRY_VERIFY_WITH_TIMEOUT(next.isWriting(), kDeliveryLimitMs);
        next.stopShare();
        QVERIFY(!segmentExists(key));
        QCOMPARE(semaphoreValue(ZvShareChannel::destinationLockName(key)), -1);
    }

    // A writer killed with its segment leaves segment and semaphores behind; the next writer of the
    // key removes the segment, resets the semaphores and works.
    void aKilledWritersSegmentIsCleaned() {
        const QString key = freshKey();
        QProcess child;
        QByteArray output;
        connect(&child, &QProcess::readyRead, &child, [&] { output += child.readAll(); });
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QStringLiteral(ZV_SHARE_CHILD), {key});
        QVERIFY(child.waitForStarted(kDeliveryLimitMs));
        QTRY_VERIFY_WITH_TIMEOUT(output.contains("ready") || child.state() == QProcess::NotRunning, kDeliveryLimitMs);
        QVERIFY2(child.state() == QProcess::Running, output.constData());
        QTRY_COMPARE_WITH_TIMEOUT(semaphoreValue(ZvShareChannel::destinationLockName(key)), 1, kDeliveryLimitMs);
        child.kill();
        QVERIFY(child.waitForFinished(kDeliveryLimitMs));
        QVERIFY(segmentExists(key));

        ZvShareWirteThread writer;
        ZvShareReadThread reader;
        Packets packets(reader);
        writer.startShare(key);
        QTRY_VERIFY_WITH_TIMEOUT(writer.isWriting(), kDeliveryLimitMs);
        QCOMPARE(semaphoreValue(ZvShareChannel::sourceLockName(key)), 1);
        QCOMPARE(semaphoreValue(ZvShareChannel::destinationLockName(key)), 0);
        reader.startShare(key);
        writer.pushData("after the kill");
        QTRY_COMPARE_WITH_TIMEOUT(packets.received.size(), 1, kDeliveryLimitMs);
        QCOMPARE(packets.received.first(), QByteArray("after the kill"));
        writer.stopShare();
        reader.stopShare();
        QVERIFY(!segmentExists(key));
    }
};

QTEST_GUILESS_MAIN(TestZvShare)
#include "tst_zvshare.moc"
