// The hardware report worker: facts read from fixture trees below a root folder, the GB18030 text
// report that wins for the fields it gives, one result per request on the worker thread, and the
// device report that reaches the local web services after a demo log-in.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QThread>
#include <QtTest>
#include <atomic>

#include "clientlogcapture.h"
#include "clienttestmain.h"
#include "common/moption.h"
#include "common/sysinfolinuximpl.h"
#include "common/zvsysinfo.h"
#include "dxdiag.h"
#include "dxdiagreport.h"
#include "hardwarefacts.h"
#include "localwebserver.h"
#include "wapper/apiwrapper.h"
#include "webtestlogin.h"

namespace {

// Generous bounds for a loaded machine under sanitizers.
const int kResultLimitMs = 30000;
// initTestCase stores this text in the process-wide options, and the expected results below begin
// with it, because the worker reports the stored version as its first field.
const char kVersion[] = "orvane_client_6.0.7";

// Creates the parent folders first, since QFile does not make them. A short write counts as
// failure. The local QFile closes on return, so the contents are on disk before a worker looks for
// them.
bool writeFile(const QString& path, const QByteArray& contents) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

// codecForName returns null when Qt has no such codec, so initTestCase checks for it before a test
// gets here.
QByteArray gb18030(const QString& text) { return QTextCodec::codecForName("GB18030")->fromUnicode(text); }

// The report lies in the data folder and not below a fixture root, so the tests share it and
// init() has to remove it between them.
QString reportPath() { return getDataPath() + DxDiag::kReportFileName; }

// Taken from the machine that runs the test, because the worker's OS field does not come from the
// fixture tree.
QString osText() { return QSysInfo::productType() + QSysInfo::productVersion(); }

// A machine as fixture files below a root folder.
class FixtureTree {
public:
    bool isValid() const { return m_root.isValid(); }
    QString root() const { return m_root.path(); }
    // The path begins with a slash and is appended to the root as it stands, so "/proc/cpuinfo"
    // lands below the temporary folder and not in the real /proc.
    bool add(const QString& path, const QByteArray& contents) { return writeFile(m_root.path() + path, contents); }
    bool addFolder(const QString& path) { return QDir().mkpath(m_root.path() + path); }

    // Two processors, 16 GB, an Intel card (card0, with a connector and a render node beside it and
    // a second card), its video memory, a PCI name list and an HDA sound card.
    bool addFullMachine() {
        // The numbers are chosen to divide evenly: 16318464 kB / 1024 gives 15936 MB, and
        // 4294967296 bytes give 4096 MB. The blanks after the first model name check trimming, and
        // the chain stops at the first file that cannot be written.
        return add("/proc/cpuinfo",
                   "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Core(TM) i5-9500 CPU @ 3.00GHz  "
                   "\n"
                   "\nprocessor\t: 1\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Core(TM) i5-9500 CPU @ "
                   "3.00GHz\n") &&
               add("/proc/meminfo", "MemTotal:       16318464 kB\nMemFree:         1000000 kB\n") &&
               add("/sys/class/drm/card0/device/uevent", "DRIVER=i915\nPCI_CLASS=30000\nPCI_ID=8086:3E92\n") &&
               add("/sys/class/drm/card0/device/mem_info_vram_total", "4294967296\n") &&
               addFolder("/sys/class/drm/card0-HDMI-A-1") && addFolder("/sys/class/drm/renderD128") &&
               add("/sys/class/drm/card1/device/uevent", "DRIVER=nouveau\nPCI_ID=10DE:1C82\n") &&
               add("/usr/share/misc/pci.ids",
                   "# comment\n10de  NVIDIA Corporation\n\t1c82  GP107 [GeForce GTX 1050 Ti]\n"
                   "8086  Intel Corporation\n\t3e91  CoffeeLake-S GT2 [UHD Graphics 630]\n"
                   "\t3e92  CoffeeLake-S GT2 [UHD Graphics 630]\n\t\t1028 0869  Vostro 3470\n"
                   "8088  Beijing Wangxun Technology Co., Ltd.\n") &&
               add("/proc/asound/cards",
                   " 0 [PCH            ]: HDA-Intel - HDA Intel PCH\n"
                   "                      HDA Intel PCH at 0xf7f10000 irq 32\n"
                   " 1 [NVidia         ]: HDA-Intel - HDA NVidia\n");
    }

private:
    // Deletes the tree when it is destroyed. Tests declare the tree before the worker, so that the
    // worker is gone before its files are.
    QTemporaryDir m_root;
};

// What a worker reported, taken on the GUI thread, and the thread its collection ran on.
class ResultRecorder : public QObject {
public:
    // Both connections hang on this object, so destroying it ends them. It has to be created
    // before requestInfo() is called, or an early result could be missed.
    explicit ResultRecorder(DxDiag& worker) {
        // Connected first, so it has returned before the result is posted to the GUI thread: a test
        // may destroy this object as soon as the result is there.
        connect(
            &worker, &DxDiag::callReady, this,
            [this](QString, QString, QString, QString, QString, QString, QString, QString) {
                // A direct connection runs in the thread that emits the signal, so the current
                // thread here is the one the collection ran on.
                emittingThread = QThread::currentThread();
            },
            Qt::DirectConnection);
        // The default connection type queues the call when the signal comes from another thread.
        // The list is therefore touched only by the thread that owns the recorder, and needs no
        // lock, but it grows only while that thread runs its event loop.
        connect(
            &worker, &DxDiag::callReady, this,
            [this](QString ver, QString os, QString cpu, QString memory, QString vCard, QString vmem, QString drvTime,
                   QString audio) { results << QStringList{ver, os, cpu, memory, vCard, vmem, drvTime, audio}; });
    }
    // One row of eight fields for each signal received, in the order of arrival.
    QList<QStringList> results;
    // Atomic because the worker's thread writes it while the test's thread reads it.
    std::atomic<QThread*> emittingThread{nullptr};
};

// One collection's result, or an empty list when none came.
QStringList collect(DxDiag& worker) {
    // The recorder is connected before the request is made, and is destroyed on return, so a later
    // result of the same worker does not reach it.
    ResultRecorder recorder(worker);
    worker.requestInfo();
    // qWaitFor processes events while it waits, which is what delivers the queued result; a plain
    // sleep would never see one. On a timeout the empty list differs from the eight expected
    // fields, so the caller's comparison fails.
    if (!QTest::qWaitFor([&] { return !recorder.results.isEmpty(); }, kResultLimitMs)) return {};
    return recorder.results.first();
}

}  // namespace

// Most tests build their own tree and worker, but the stored version, the report file, the log and
// the web server are shared. The last test is the one that needs the server, and it reads the log
// recorded since initTestCase.
class TestDxDiag : public QObject {
    Q_OBJECT
public:
    explicit TestDxDiag(ClientLogCapture& log) : m_log(log) {}

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void emptyTreeAndNoReportGiveOneResultPerRequest();
    void startRunsOnTheWorkerThread();
    void fixtureTreeGivesTheMachinesValues();
    void videoCardNames_data();
    void videoCardNames();
    void missingSourcesGiveEmptyFields();
    void reportLines_data();
    void reportLines();
    void reportInGb18030WinsOverTheTree();
    void memorySizeIsTheMeminfoTotal();
    void deviceReportReachesTheWebServices();

private:
    // Owned by main(), which declares it before this object, so the reference stays valid for the
    // whole run.
    ClientLogCapture& m_log;
    LocalWebServer m_server;
};

void TestDxDiag::initTestCase() {
    m_log.startRecording();
    QVERIFY(QTextCodec::codecForName("GB18030"));
    MOption::instance()->setOption(kVersion, "version", "version");
}

// Runs before each test function and each data row. A report left by an earlier test would win
// over the next tree's values. The result of remove() is ignored, because usually there is no
// file.
void TestDxDiag::init() { QFile::remove(reportPath()); }

// Runs once after the last test, also when tests failed or the server was never started.
void TestDxDiag::cleanupTestCase() {
    m_log.stopRecording();
    m_server.stop();
}

void TestDxDiag::emptyTreeAndNoReportGiveOneResultPerRequest() {
    FixtureTree empty;
    QVERIFY(empty.isValid());
    DxDiag worker(empty.root());
    ResultRecorder recorder(worker);
    // Both requests are made before the event loop runs, so the second is queued while the first
    // may still be in progress.
    worker.requestInfo();
    worker.requestInfo();
    // Requests run in order, so a doubled result of the first would show before the second's.
    QVERIFY(QTest::qWaitFor([&] { return recorder.results.size() >= 2; }, kResultLimitMs));
    // One more pass over the event queue, so that a surplus result already posted is counted by
    // the exact comparison that follows.
    QCoreApplication::processEvents();
    QCOMPARE(recorder.results.size(), 2);
    // Version and OS do not depend on the tree. The other six fields are empty texts, so missing
    // sources still produce a full row and not a missing result.
    const QStringList expected = {kVersion, osText(), "", "", "", "", "", ""};
    QCOMPARE(recorder.results.at(0), expected);
    QCOMPARE(recorder.results.at(1), expected);
}

void TestDxDiag::startRunsOnTheWorkerThread() {
    FixtureTree empty;
    DxDiag worker(empty.root());
    ResultRecorder recorder(worker);
    worker.requestInfo();
    QVERIFY(QTest::qWaitFor([&] { return !recorder.results.isEmpty(); }, kResultLimitMs));
    QVERIFY(recorder.emittingThread != nullptr);
    QVERIFY(recorder.emittingThread != QThread::currentThread());
    // The worker object itself belongs to the thread it collects on, so thread() names that thread
    // and not the one that created the worker.
    QCOMPARE(recorder.emittingThread.load(), worker.thread());
    // The next line checks isFinished() without waiting, so stopThread() must return only after
    // the thread has ended.
    worker.stopThread();
    QVERIFY(worker.thread()->isFinished());
}

void TestDxDiag::fixtureTreeGivesTheMachinesValues() {
    FixtureTree machine;
    QVERIFY(machine.addFullMachine());
    DxDiag worker(machine.root());
    // The CPU count comes from the two processor entries. The upper-case 3E92 finds the lower-case
    // list entry, and the subsystem line below it, with two tabs, is not taken. card0 wins over
    // card1, and the first sound card gives the text after " - ". The driver time has no source in
    // the tree and stays empty.
    const QStringList expected = {kVersion,
                                  osText(),
                                  "Intel(R) Core(TM) i5-9500 CPU @ 3.00GHz (2 CPUs)",
                                  "15936MB RAM",
                                  "Intel Corporation CoffeeLake-S GT2 [UHD Graphics 630]",
                                  "4096 MB",
                                  "",
                                  "HDA Intel PCH"};
    QCOMPARE(collect(worker), expected);
}

void TestDxDiag::videoCardNames_data() {
    QTest::addColumn<QByteArray>("uevent");
    QTest::addColumn<QString>("pciIdsPath");
    QTest::addColumn<QByteArray>("pciIds");
    QTest::addColumn<QString>("expected");
    const QByteArray intel = "DRIVER=i915\nPCI_ID=8086:3E92\n";
    const QByteArray names = "8086  Intel Corporation\n\t3e92  UHD Graphics 630\n";
    // Without a name list the card is shown as its ID in lower case: 8086:3E92 becomes 8086:3e92.
    QTest::newRow("no name list") << intel << QString() << QByteArray() << "8086:3e92";
    QTest::newRow("name list in hwdata") << intel << "/usr/share/hwdata/pci.ids" << names
                                         << "Intel Corporation UHD Graphics 630";
    // The vendor name alone is still useful, so the unknown device is added as "Device" with its
    // lower-case ID.
    QTest::newRow("vendor known, device not")
        << QByteArray("PCI_ID=8086:9BC8\n") << "/usr/share/misc/pci.ids" << names << "Intel Corporation Device 9bc8";
    QTest::newRow("vendor unknown") << QByteArray("PCI_ID=1AF4:1050\n") << "/usr/share/misc/pci.ids" << names
                                    << "1af4:1050";
    // 1111 exists in the list, but under 8087. The search for a device of 8086 has to end at the
    // next vendor line, or this card would be given another vendor's name.
    QTest::newRow("device of the next vendor is not taken")
        << QByteArray("PCI_ID=8086:1111\n") << "/usr/share/misc/pci.ids"
        << QByteArray("8086  Intel Corporation\n\t3e92  UHD\n8087  Intel Corp.\n\t1111  Other\n")
        << "Intel Corporation Device 1111";
    // Without a PCI_ID line there is nothing to look up, so the driver's name stands in for the
    // card.
    QTest::newRow("not a PCI card") << QByteArray("DRIVER=vc4\nOF_NAME=gpu\n") << QString() << QByteArray() << "vc4";
}

void TestDxDiag::videoCardNames() {
    QFETCH(QByteArray, uevent);
    QFETCH(QString, pciIdsPath);
    QFETCH(QByteArray, pciIds);
    QFETCH(QString, expected);
    FixtureTree machine;
    // card2 is the only card here, so the lookup cannot depend on a fixed card0.
    QVERIFY(machine.add("/sys/class/drm/card2/device/uevent", uevent));
    // An empty path marks the rows that need no name list.
    if (!pciIdsPath.isEmpty()) QVERIFY(machine.add(pciIdsPath, pciIds));
    // HardwareFacts is used directly, without a worker, so the values are read on the test's own
    // thread.
    const HardwareFacts facts(machine.root());
    QCOMPARE(facts.videoCard(), expected);
    QCOMPARE(facts.videoMemory(), QString());  // the driver gives none
}

void TestDxDiag::missingSourcesGiveEmptyFields() {
    FixtureTree machine;
    // A processor without a model name (as on some ARM machines), no MemTotal, no card, no sound.
    QVERIFY(machine.add("/proc/cpuinfo", "processor\t: 0\nBogoMIPS\t: 50.00\n"));
    QVERIFY(machine.add("/proc/meminfo", "MemFree: 100 kB\n"));
    // A render node sits beside the cards in the same folder but must not be taken for one.
    QVERIFY(machine.addFolder("/sys/class/drm/renderD128"));
    QVERIFY(machine.add("/proc/asound/cards", "--- no soundcards ---\n"));
    const HardwareFacts facts(machine.root());
    QCOMPARE(facts.cpu(), QString());
    QCOMPARE(facts.memory(), QString());
    QCOMPARE(facts.videoCard(), QString());
    QCOMPARE(facts.videoMemory(), QString());
    QCOMPARE(facts.audio(), QString());
}

// Each prefix constant is both the text searched for and the key in the parsed result.
void TestDxDiag::reportLines_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QVariant>("expected");  // invalid: not found
    // Blanks before the prefix and the carriage return after the value are both removed.
    QTest::newRow("value trimmed") << QStringList{"   Processor: Intel(R) Core(TM) i7   \r"} << DxDiagReport::kProcessor
                                   << QVariant("Intel(R) Core(TM) i7");
    QTest::newRow("first of two card names")
        << QStringList{"Card name: First", "Card name: Second"} << DxDiagReport::kCardName << QVariant("First");
    // The prefix includes the blank after the colon, so "Memory:8192MB RAM" gives no entry at all.
    QTest::newRow("no blank after the colon")
        << QStringList{"Memory:8192MB RAM"} << DxDiagReport::kMemory << QVariant();
    // Removing "Description: " in both places leaves "Speakers (Realtek)"; cutting only the
    // leading one would keep the second in the value.
    QTest::newRow("every occurrence of the prefix removed")
        << QStringList{"Description: Speakers Description: (Realtek)"} << DxDiagReport::kDescription
        << QVariant("Speakers (Realtek)");
    QTest::newRow("prefix inside a line does not match")
        << QStringList{"Main Processor: x"} << DxDiagReport::kProcessor << QVariant();
    // Matching starts at the beginning of the trimmed line. A search anywhere in it would take
    // 2048 MB of video memory for the main memory.
    QTest::newRow("display memory is not memory")
        << QStringList{"Display Memory: 2048 MB"} << DxDiagReport::kMemory << QVariant();
    QTest::newRow("display memory") << QStringList{"Display Memory: 2048 MB"} << DxDiagReport::kDisplayMemory
                                    << QVariant("2048 MB");
    QTest::newRow("driver date") << QStringList{"Driver Date/Size: 2019/5/1 0:00:00, 123 bytes"}
                                 << DxDiagReport::kDriverDate << QVariant("2019/5/1 0:00:00, 123 bytes");
}

void TestDxDiag::reportLines() {
    QFETCH(QStringList, lines);
    QFETCH(QString, prefix);
    QFETCH(QVariant, expected);
    const QHash<QString, QString> values = DxDiagReport::parse(lines);
    // Presence is checked by itself, because value() returns an empty text for a missing key and
    // could not be told from an empty value.
    QCOMPARE(values.contains(prefix), expected.isValid());
    if (expected.isValid()) QCOMPARE(values.value(prefix), expected.toString());
}

void TestDxDiag::reportInGb18030WinsOverTheTree() {
    FixtureTree machine;
    QVERIFY(machine.addFullMachine());
    // The bytes in this source are UTF-8 and are encoded to GB18030 when written. The lines end in
    // CR LF, and the second card name must not replace the first.
    const QString report = QString::fromUtf8(
        "------------------\r\n"
        "System Information\r\n"
        "      Processor: 英特尔 Core i5-9500 处理器 @ 3.00GHz (6 CPUs)    \r\n"
        "         Memory:8192MB RAM\r\n"
        "      Card name: 英特尔(R) UHD 显卡 630\r\n"
        "      Card name: NVIDIA GeForce\r\n"
        "    Description: 扬声器 (Realtek High Definition Audio)\r\n");
    // The report has to be in place before the worker collects, and init() removes it again before
    // the next test.
    QVERIFY(writeFile(reportPath(), gb18030(report)));
    DxDiag worker(machine.root());
    // The two sources are merged field by field. Processor, card and sound come from the report,
    // and its "(6 CPUs)" is kept in place of the tree's count of two. Memory and video memory fall
    // back to the tree.
    const QStringList expected = {kVersion,
                                  osText(),
                                  QString::fromUtf8("英特尔 Core i5-9500 处理器 @ 3.00GHz (6 CPUs)"),
                                  "15936MB RAM",  // "Memory:" without the blank: the machine's value
                                  QString::fromUtf8("英特尔(R) UHD 显卡 630"),
                                  "4096 MB",
                                  "",
                                  QString::fromUtf8("扬声器 (Realtek High Definition Audio)")};
    QCOMPARE(collect(worker), expected);
}

void TestDxDiag::memorySizeIsTheMeminfoTotal() {
    // ZvSysInfo reads the same total through the same parser.
    const QHash<QString, quint64> meminfo = SysInfoLinuxImpl::readMeminfo("/proc/meminfo");
    // Rules out a failed read, where both sides of the next comparison could be zero.
    QVERIFY(meminfo.value("MemTotal") > 0);
    // The file counts in kB: a total of 16318464 is 16710107136 bytes here and 15936 MB in the
    // text below, where integer division drops any remainder.
    QCOMPARE(ZvSysInfo::getMemorySize(), qint64(meminfo.value("MemTotal")) * 1024);
    QCOMPARE(HardwareFacts().memory(), QString("%1MB RAM").arg(meminfo.value("MemTotal") / 1024));
}

void TestDxDiag::deviceReportReachesTheWebServices() {
    QVERIFY(startWebServicesForProgram(m_server));
    QVERIFY(signOnAndLogIn(*ApiWrapper::instance(), "student1", "orvaneLearn1"));

    // The log-in and earlier calls may already be in the journal, so the test counts from this
    // value and not from zero.
    const int before = m_server.journalCount("client/device_add");
    DxDiag::getInfo();
    QTRY_VERIFY_WITH_TIMEOUT(m_server.journalCount("client/device_add") == before + 1, kResultLimitMs);

    // Without a root argument the facts come from the real machine, as they do for getInfo().
    // init() has removed the report, so nothing overrides them.
    const HardwareFacts machine;
    const QJsonObject params = m_server.lastParams("client/device_add");
    // These names are the request's parameters. They are matched by position with the values
    // below, so both lists must keep the same order and length.
    const QStringList keys = {"client_ver", "os", "cpu", "memory", "video_card", "video_memory", "drive_time", "audio"};
    const QStringList values = {
        kVersion, osText(),       machine.cpu(), machine.memory(), machine.videoCard(), machine.videoMemory(),
        "",       machine.audio()};
    for (int i = 0; i < keys.size(); ++i) QCOMPARE(params.value(keys[i]).toString(), values[i]);
    // Waiting for this log line gives a second report time to arrive before the count is checked
    // again.
    QTRY_VERIFY_WITH_TIMEOUT(!m_log.lines(QtDebugMsg).filter("callDeviceInfo ret:").isEmpty(), kResultLimitMs);
    QCOMPARE(m_server.journalCount("client/device_add"), before + 1);
}

// The log is created before the application and the tests, so it is destroyed after both. If it
// cannot be installed the program ends with 1, since the last test depends on it.
int main(int argc, char** argv) {
    ClientLogCapture log;
    QCoreApplication app(argc, argv);
    if (!log.install()) return 1;
    TestDxDiag tests(log);
    return execTestsThenEndSdks(&tests, argc, argv);
}

#include "tst_dxdiag.moc"
