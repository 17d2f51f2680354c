// Uploads one large file through ApiWrapper::uploadDocument to the local upload store (a child
// orvane-localserver) and prints the throughput and the client's peak memory.
//
//   upload_bench [MiB]   (default 100, the store's limit)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include "clienttestmain.h"
#include "localwebserver.h"
#include "procfigures.h"
#include "wapper/apiwrapper.h"
#include "webtestlogin.h"

namespace {

// 64-bit, so that mib * kMiB is computed in 64 bits: 4096 MiB is 4294967296 bytes, more than an
// int holds.
constexpr qint64 kMiB = 1024 * 1024;
constexpr int kDefaultMiB = 100;

// Reuses a single 1 MiB block, so making the file needs little memory however large it is. Zero
// bytes leaves an empty file and returns true.
bool writeFile(const QString& path, qint64 bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    QByteArray block(int(kMiB), Qt::Uninitialized);
    // Byte values run 3, 10, 17 and so on, wrapping at 256; 7 is odd, so the pattern repeats every
    // 256 bytes.
    for (int i = 0; i < block.size(); ++i) block[i] = char(i * 7 + 3);
    for (qint64 written = 0; written < bytes; written += block.size()) {
        if (file.write(block.constData(), qMin<qint64>(block.size(), bytes - written)) < 0) return false;
    }
    return true;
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

    const QString path = testApplicationFolder() + "/lesson.mp4";
    const qint64 bytes = mib * kMiB;
    if (!writeFile(path, bytes)) return 1;

    // VmHWM is the high-water mark of resident memory. It is read after the file is written, so
    // the growth shows only how far the upload pushed the peak beyond setup; an upload that stays
    // under the earlier peak shows 0.
    const qint64 peakBefore = zvproc::statusKiB(0, "VmHWM");
    QString url;
    QString md5;
    // Connected before the upload starts. The handler's quit() is what ends app.exec() below, and
    // a url left empty marks failure.
    QObject::connect(&wrapper, &ApiWrapper::uploadFinished, &app,
                     [&](const QString&, const QString& fileUrl, const QString& digest) {
                         url = fileUrl;
                         md5 = digest;
                         app.quit();
                     });
    // Started after the file exists, so generating it is not part of the measured time.
    QElapsedTimer clock;
    clock.start();
    wrapper.uploadDocument(path, QString(), false);
    app.exec();
    const double seconds = clock.nsecsElapsed() / 1e9;
    const qint64 peakAfter = zvproc::statusKiB(0, "VmHWM");

    QTextStream out(stdout);
    out << "file: " << mib << " MiB, upload " << (url.isEmpty() ? "FAILED" : "stored") << ", md5 " << md5 << "\n";
    out << "time: " << QString::number(seconds, 'f', 2) << " s (address call, PUT, digest)\n";
    // The integer division is exact because bytes is a whole number of MiB: 100 MiB in 2.5 s
    // prints 40.0.
    out << "throughput: " << QString::number(bytes / kMiB / seconds, 'f', 1) << " MiB/s\n";
    // Each figure is rounded down separately, so they may differ by one: 51199 and 61440 KiB print
    // as 49 and 60 MiB with a growth of 10.
    out << "client peak resident: " << peakBefore / 1024 << " MiB before, " << peakAfter / 1024 << " MiB after (growth "
        << (peakAfter - peakBefore) / 1024 << " MiB)\n";
    return url.isEmpty() ? 1 : 0;
}
