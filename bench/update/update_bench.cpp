// Stores one large package in the local upload store (a child orvane-localserver), then downloads it
// with ZvUpdateDownloader into a private folder while a 1 ms timer on the GUI thread measures the
// longest stall, and checks the streamed SHA-256. Prints the stall and the transfer rate.
//
//   update_bench [MiB]   (default 100, the store's upload limit)
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include "clienttestmain.h"
#include "common/zvupdatedownloader.h"
#include "localwebserver.h"
#include "wapper/apiwrapper.h"
#include "webtestlogin.h"

namespace {

constexpr qint64 kMiB = 1024 * 1024;
constexpr int kDefaultMiB = 100;

// Writes `bytes` of a fixed pattern and returns their SHA-256 (hex), empty on failure.
QString writeFile(const QString& path, qint64 bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return QString();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray block(int(kMiB), Qt::Uninitialized);
    for (int i = 0; i < block.size(); ++i) block[i] = char(i * 7 + 3);
    for (qint64 written = 0; written < bytes; written += block.size()) {
        const QByteArray part = block.left(int(qMin<qint64>(block.size(), bytes - written)));
        if (file.write(part) != part.size()) return QString();
        hash.addData(part);
    }
    return QString::fromLatin1(hash.result().toHex());
}

}  // namespace

int main(int argc, char** argv) {
    ClientTestFolders folders(ClientTestFolders::OwnConfigHome);
    if (!folders.isValid()) return 1;
    QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    const int mib = argc > 1 ? QString(argv[1]).toInt() : kDefaultMiB;

    LocalWebServer server;
    if (!startWebServicesForProgram(server)) return 1;
    ApiWrapper wrapper;
    if (!signOnAndLogIn(wrapper, "teacher1", "orvaneTeach1")) return 1;

    const QString source = testApplicationFolder() + "/package.bin";
    const qint64 bytes = mib * kMiB;
    const QString expected = writeFile(source, bytes);
    if (expected.isEmpty()) return 1;
    QString url;
    QObject::connect(&wrapper, &ApiWrapper::uploadFinished, &app, [&](const QString&, const QString& fileUrl) {
        url = fileUrl;
        app.quit();
    });
    wrapper.uploadDocument(source, QString(), false);
    app.exec();
    QTextStream out(stdout);
    if (url.isEmpty()) {
        out << "the package could not be stored\n";
        return 1;
    }

    QTemporaryDir target;
    ZvUpdateDownloader downloader;
    QString error = "not finished";
    QObject::connect(&downloader, &ZvUpdateDownloader::finished, &app, [&](const QByteArray&, const QString& e) {
        error = e;
        app.quit();
    });
    // The longest gap between two ticks of a 1 ms timer is the longest the GUI thread was busy.
    QElapsedTimer clock;
    QElapsedTimer sinceTick;
    qint64 longestGapNs = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (sinceTick.nsecsElapsed() > longestGapNs) {
            longestGapNs = sinceTick.nsecsElapsed();
            if (qEnvironmentVariableIsSet("ZV_BENCH_TRACE")) {
                QTextStream(stderr) << "gap " << longestGapNs / 1000000 << " ms at " << clock.elapsed() << " ms, "
                                    << downloader.bytesWritten() / kMiB << " MiB written\n";
            }
        }
        sinceTick.restart();
    });
    clock.start();
    sinceTick.start();
    ticker.start(1);
    downloader.start_task(url, target.path() + "/package.bin", false);
    app.exec();
    ticker.stop();
    const double seconds = clock.nsecsElapsed() / 1e9;
    const bool verified = error.isEmpty() && downloader.bytesWritten() == bytes && downloader.sha256Hex() == expected;

    out << "package: " << mib << " MiB, download " << (error.isEmpty() ? "complete" : error) << ", "
        << (verified ? "verified" : "NOT verified") << "\n";
    out << "transfer rate: " << QString::number(bytes / kMiB / seconds, 'f', 1) << " MiB/s ("
        << QString::number(seconds, 'f', 2) << " s)\n";
    out << "longest GUI-thread stall: " << QString::number(longestGapNs / 1e6, 'f', 1) << " ms (target: 50 ms)\n";
    return verified ? 0 : 1;
}
