// How a program on the client's base library ends: the signalling tests' peer program (the real
// local server, the real engine with synthetic devices) quits its event loop in the middle of its
// media work; the SDKs end on aboutToQuit and the program exits 0 within 5 s, with no sanitizer report
// and no refused call.
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include "../../../sdk/support/waitfor.h"
#include "clienttestmain.h"
#include "localwebserver.h"

namespace {

const int kWaitMs = int(zvtest::scaledMs(30000));
const int kExitMs = int(zvtest::scaledMs(5000));

}  // namespace

class PeerQuitTest : public QObject {
    Q_OBJECT
private:
    LocalWebServer server{LocalWebServer::Services::SignallingAndMedia};
    int nextRoom = 1;

    bool setRelays(const QString& mode) {
        return server.post("/admin/media/host", {{"all", true}, {"relay", mode}}).value("errorcode").toInt() == 0;
    }

private slots:
    void initTestCase();
    void init();
    void quitsCleanlyWhatever_data();
    void quitsCleanlyWhatever();
};

void PeerQuitTest::initTestCase() {
    QString error;
    QVERIFY2(server.start(error), qPrintable(error));
}

void PeerQuitTest::init() { QVERIFY(setRelays("forward")); }

void PeerQuitTest::quitsCleanlyWhatever_data() {
    QTest::addColumn<QString>("relays");
    QTest::addColumn<QStringList>("commands");
    // The line that shows the state was reached ("DONE n": the peer has made its n-th call; the log-in is
    // the first, a publish is done only once it has every result).
    QTest::addColumn<QString>("reached");
    QTest::newRow("in a room") << "forward" << QStringList{} << "DONE 1";
    QTest::newRow("publishing, the relays silent") << "drop" << QStringList{"devices 0 1 0", "publish"} << "DONE 2";
    QTest::newRow("starting a play, the relays refusing") << "refuse" << QStringList{"play 4001_4002"} << "DONE 2";
    QTest::newRow("microphone test") << "forward" << QStringList{"mictest"} << "MICTEST 1";
}

void PeerQuitTest::quitsCleanlyWhatever() {
    QFETCH(QString, relays);
    QFETCH(QStringList, commands);
    QFETCH(QString, reached);
    QVERIFY(setRelays(relays));

    QProcess peer;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ZV_RTC_SYNTHETIC_CAMERAS", "2");
    environment.insert("ZV_RTC_SYNTHETIC_MICROPHONES", "1");
    environment.insert("ZV_RTC_REAL_DEVICES", "0");
    peer.setProcessEnvironment(environment);
    peer.start(SIGNAL_PEER_PATH, {server.selectUrl(), server.apiUrl(), "320x180"});
    QVERIFY(peer.waitForStarted(kWaitMs));
    QString out;
    const auto readOut = [&] { out += QString::fromUtf8(peer.readAllStandardOutput()); };
    QObject::connect(&peer, &QProcess::readyReadStandardOutput, readOut);

    peer.write(QString("login teacher%1 1 quitroom%1\n").arg(nextRoom++).toUtf8());
    QTRY_VERIFY_WITH_TIMEOUT(out.contains("JOINED 1"), kWaitMs);
    for (const QString& command : commands) peer.write((command + '\n').toUtf8());
    QTRY_VERIFY_WITH_TIMEOUT(out.contains(reached), kWaitMs);

    QElapsedTimer clock;
    clock.start();
    peer.write("quit\n");
    QVERIFY2(peer.waitForFinished(kExitMs), qPrintable(QString("still running after %1 ms").arg(kExitMs)));
    const QString errors = QString::fromUtf8(peer.readAllStandardError());
    QCOMPARE(peer.exitStatus(), QProcess::NormalExit);
    QVERIFY2(peer.exitCode() == 0, qPrintable(errors.right(3000)));
    const QRegularExpression refused(".*refused.*");
    QVERIFY2(!errors.contains(refused), qPrintable(refused.match(errors).captured(0)));
    QVERIFY2(!errors.contains("Sanitizer"), qPrintable(errors.right(3000)));
    qInfo() << "exited" << clock.elapsed() << "ms after quit";
}

int main(int argc, char** argv) { return runTestClassInFolders<QCoreApplication, PeerQuitTest>(argc, argv); }

#include "tst_peerquit.moc"
