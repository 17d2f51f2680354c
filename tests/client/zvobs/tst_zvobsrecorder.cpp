// The recorder facade driving the real ZuVa_Recorder on an Xvfb screen: what reaches the recorder is
// read from the recorder's journal of packets taken from the shared-memory channel. Every case has a
// fresh folder, so its channel names are its own.
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "../../sdk/support/waitfor.h"
#include "clienttestmain.h"
#include "recordertestsetup.h"
#include "zvobs/zvobsrecorder.h"

namespace {

// Longer under the sanitizers (ZV_TEST_TIME_SCALE): the engine and the recorder program start
// several times slower there.
const int kLimitMs = int(zvtest::scaledMs(45000));

struct Packet {
    QString name;
    int rate = 0;
    int size = 0;
    quint64 stamp = 0;
};

// One case: its folder, its facade on that folder's channel with the recorder's journal on.
struct Case {
    explicit Case(const ZvObsRecorderTimings& timings = longSilence(),
                  const QProcessEnvironment& extra = QProcessEnvironment())
        : facade(new ZvObsRecorder(nullptr, setup(timings, extra))),
          success(facade.get(), &ZvObsRecorder::recordeSuccess),
          failed(facade.get(), &ZvObsRecorder::recordeFailed),
          ended(facade.get(), &ZvObsRecorder::recordUpload) {}

    // No end marker unless a case waits for one.
    static ZvObsRecorderTimings longSilence() {
        ZvObsRecorderTimings timings;
        timings.silenceMs = 60000;
        return timings;
    }

    ZvObsRecorderSetup setup(const ZvObsRecorderTimings& timings, const QProcessEnvironment& extra) {
        return recorderTestSetup(QStringLiteral(ZV_RECORDER_PROGRAM), folder.path(), extra, timings);
    }

    bool startDesktop() {
        return facade->startRecord(folder.filePath(QStringLiteral("out%1.flv").arg(++starts)), nullptr, QString(),
                                   QSize(1280, 720), 1, true, 0);
    }

    // The journal's packets of `name` so far.
    QList<Packet> packets(const QString& name) const {
        QFile journal(folder.filePath("journal"));
        QList<Packet> found;
        if (!journal.open(QIODevice::ReadOnly)) return found;
        for (const QByteArray& line : journal.readAll().split('\n')) {
            const QJsonObject entry = QJsonDocument::fromJson(line).object();
            if (entry.value("name").toString() != name) continue;
            found << Packet{name, entry.value("rate").toInt(), entry.value("size").toInt(),
                            entry.value("stamp").toString().toULongLong()};
        }
        return found;
    }

    QList<quint64> stamps(const QString& name) const {
        QList<quint64> result;
        for (const Packet& packet : packets(name))
            if (packet.size > 0) result << packet.stamp;
        return result;
    }

    int endMarkers(const QString& name) const {
        int count = 0;
        for (const Packet& packet : packets(name)) count += packet.size == 0 && packet.rate == 0;
        return count;
    }

    QTemporaryDir folder;
    std::unique_ptr<ZvObsRecorder> facade;
    QSignalSpy success, failed, ended;
    int starts = 0;
};

// `ms` of 16-bit stereo silence at 48 kHz.
QByteArray block(int ms) { return QByteArray(48 * ms * 4, '\0'); }

}  // namespace

class TestZvObsRecorder : public QObject {
    Q_OBJECT
private slots:
    void stampsFollowEachBlocksLength();
    void silentSourceEndsRealtime();
    void stampsRestartAfterTheLastStop();
    void recorderErrorClearsTheRecording();
    void facadesOfOneFolderKeepTheirOwnChannels();
};

// Blocks before the success are dropped; afterwards each block follows the one before it by that
// one's length, per source, whenever it arrives.
void TestZvObsRecorder::stampsFollowEachBlocksLength() {
    Case c;
    QVERIFY(c.startDesktop());
    c.facade->setAudioData("earlyAudio", block(10), 48000, 2, 0, nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(c.success.count(), 1, kLimitMs);
    struct Row {
        const char* source;
        int ms;
    };
    const Row rows[] = {{"localeAudio", 10}, {"remoteAudio", 20}};
    for (int n = 0; n < 3; ++n)
        for (const Row& row : rows) c.facade->setAudioData(row.source, block(row.ms), 48000, 2, 0, nullptr);
    for (const Row& row : rows) {
        const quint64 step = quint64(row.ms) * 1000000;
        QTRY_COMPARE_WITH_TIMEOUT(c.stamps(row.source), (QList<quint64>{0, step, 2 * step}), kLimitMs);
        QCOMPARE(c.packets(row.source).first().size, row.ms * 48 * 4);
    }
    c.facade->stopRecorde();
    QTRY_COMPARE_WITH_TIMEOUT(c.ended.count(), 1, kLimitMs);
    QVERIFY(c.packets("earlyAudio").isEmpty());
    QVERIFY(c.failed.isEmpty());
}

// At the product's periods: more than 200 ms without a block ends the source once; the next block
// starts the watch again.
void TestZvObsRecorder::silentSourceEndsRealtime() {
    Case c{ZvObsRecorderTimings()};
    QVERIFY(c.startDesktop());
    QTRY_COMPARE_WITH_TIMEOUT(c.success.count(), 1, kLimitMs);
    for (int round = 1; round <= 2; ++round) {
        QElapsedTimer silence;
        silence.start();
        c.facade->setAudioData("localeAudio", block(10), 48000, 2, 0, nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(c.endMarkers("localeAudio"), round, kLimitMs);
        QVERIFY2(silence.elapsed() >= 200, qPrintable(QString::number(silence.elapsed())));
        // Three more ticks of silence bring no second marker.
        QTRY_VERIFY(silence.elapsed() >= 600);
        QCOMPARE(c.endMarkers("localeAudio"), round);
    }
    QCOMPARE(c.endMarkers("remoteAudio"), 0);
    c.facade->stopRecorde();
    QTRY_COMPARE_WITH_TIMEOUT(c.ended.count(), 1, kLimitMs);
}

// The last job's stop forgets the stamps: the next recording starts again at 0.
void TestZvObsRecorder::stampsRestartAfterTheLastStop() {
    Case c;
    for (int round = 1; round <= 2; ++round) {
        QVERIFY(c.startDesktop());
        QTRY_COMPARE_WITH_TIMEOUT(c.success.count(), round, kLimitMs);
        c.facade->setAudioData("localeAudio", block(10), 48000, 2, 0, nullptr);
        c.facade->setAudioData("localeAudio", block(10), 48000, 2, 0, nullptr);
        // The blocks travel through shared memory, the stop through the socket: at the test's short
        // periods the stop could overtake them.
        QTRY_COMPARE_WITH_TIMEOUT(c.stamps("localeAudio").size(), 2 * round, kLimitMs);
        c.facade->stopRecorde();
        QTRY_COMPARE_WITH_TIMEOUT(c.ended.count(), round, kLimitMs);
    }
    QCOMPARE(c.stamps("localeAudio"), (QList<quint64>{0, 10000000, 0, 10000000}));
}

// A refused start reaches the facade's failure with the recorder's text and leaves it idle: blocks
// are dropped and a stop sends nothing new.
void TestZvObsRecorder::recorderErrorClearsTheRecording() {
    QProcessEnvironment refuse;
    refuse.insert("ZUVA_RECORDER_TEST_REPLY", "error");
    Case c(Case::longSilence(), refuse);
    QVERIFY(c.startDesktop());
    QVERIFY(c.facade->isRecording());
    QTRY_COMPARE_WITH_TIMEOUT(c.failed.count(), 1, kLimitMs);
    QCOMPARE(c.failed.first().value(0).toString(), QStringLiteral("test error"));
    QVERIFY(!c.facade->isRecording());
    c.facade->setAudioData("localeAudio", block(10), 48000, 2, 0, nullptr);
    QVERIFY(c.packets("localeAudio").isEmpty());
    QCOMPARE(c.success.count(), 0);
}

// Two facades on one folder (the recording bar's and a student's automatic recording in one
// classroom): each hears its own recorder.
void TestZvObsRecorder::facadesOfOneFolderKeepTheirOwnChannels() {
    Case first;
    ZvObsRecorder second(nullptr, first.setup(Case::longSilence(), QProcessEnvironment()));
    QSignalSpy secondSuccess(&second, &ZvObsRecorder::recordeSuccess);
    QSignalSpy secondEnded(&second, &ZvObsRecorder::recordUpload);
    QVERIFY(first.startDesktop());
    QTRY_COMPARE_WITH_TIMEOUT(first.success.count(), 1, kLimitMs);
    QVERIFY(second.startRecord(first.folder.filePath("second.flv"), nullptr, QString(), QSize(1280, 720), 1, true, 0));
    QTRY_COMPARE_WITH_TIMEOUT(secondSuccess.count(), 1, kLimitMs);
    QVERIFY(first.facade->isRecordActive());
    second.stopRecorde();
    first.facade->stopRecorde();
    QTRY_COMPARE_WITH_TIMEOUT(secondEnded.count(), 1, kLimitMs);
    QTRY_COMPARE_WITH_TIMEOUT(first.ended.count(), 1, kLimitMs);
    QVERIFY(first.failed.isEmpty());
}

int main(int argc, char** argv) { return runTestClassInFolders<QCoreApplication, TestZvObsRecorder>(argc, argv); }

#include "tst_zvobsrecorder.moc"
