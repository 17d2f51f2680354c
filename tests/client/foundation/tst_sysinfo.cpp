/*
 * Checks processor and memory figures against counter files with known numbers, then against the
 * running machine, and after that the hardware JSON and the system tags. SysInfoLinuxImpl takes
 * the paths of both files, which lets the tests write them. Order matters for the load: init()
 * takes the first reading, and each cpuLoadAverage() call measures from the reading before it and
 * keeps its own for the next.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "clienttestmain.h"
#include "common/sysinfo.h"
#include "common/sysinfolinuximpl.h"
#include "common/zvsysinfo.h"
#include "foundationtests.h"

namespace {

// The file is closed when this returns, so a sampler reads the full text. A failing QVERIFY marks
// the test as failed but leaves only this helper, and the caller goes on.
void writeFile(const QString& path, const QByteArray& text) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// A /proc/stat first line: user nice system idle iowait irq softirq steal guest guest_nice.
QByteArray statLine(quint64 user, quint64 nice, quint64 system, quint64 idle, quint64 iowait = 0, quint64 irq = 0,
                    quint64 softirq = 0) {
    // The cpu0 and intr lines are there to be passed over: their numbers would spoil the result if
    // the reader took in more than the first line.
    return QString("cpu  %1 %2 %3 %4 %5 %6 %7 0 0 0\ncpu0 1 2 3 4 5 6 7 0 0 0\nintr 1 2 3\n")
        .arg(user)
        .arg(nice)
        .arg(system)
        .arg(idle)
        .arg(iowait)
        .arg(irq)
        .arg(softirq)
        .toLatin1();
}

}  // namespace

class TestSysInfo : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cpuLoadFromTickDifferences_data();
    void cpuLoadFromTickDifferences();
    void eachSampleMeasuresFromTheLastOne();
    void memoryUse_data();
    void memoryUse();
    void realCountersGivePercentages();
    void hardwareJsonWhenNothingIsKnown();
    void sysVersionTags_data();
    void sysVersionTags();
    void memorySizeOfThisMachine();

private:
    QTemporaryDir m_folder;
    QString m_stat;
    QString m_meminfo;
};

// Runs before each data row. The folder is shared, so files from earlier rows are still there and
// tests write the one they read.
void TestSysInfo::init() {
    m_stat = m_folder.filePath("stat");
    m_meminfo = m_folder.filePath("meminfo");
}

void TestSysInfo::cpuLoadFromTickDifferences_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<double>("load");
    // User grows by 30, system by 10 and idle by 60, so 40 of 100 ticks were busy. Nice stays at 7
    // and adds nothing, although it is not zero.
    QTest::newRow("user 30 system 10 nice 0 idle 60")
        << statLine(100, 7, 50, 1000) << statLine(130, 7, 60, 1060) << 40.0;
    QTest::newRow("nice counts as busy") << statLine(0, 0, 0, 0) << statLine(0, 25, 0, 75) << 25.0;
    // Busy is 10 user, 10 system, 10 irq and 10 softirq, together 40; idle is 50 plus 10 iowait,
    // together 60. That makes 40 of 100.
    QTest::newRow("irq and softirq count as system, iowait as idle")
        << statLine(0, 0, 0, 0) << statLine(10, 0, 10, 50, 10, 10, 10) << 40.0;
    // The total difference is 0 and cannot be divided by, so the load is defined as 0.
    QTest::newRow("no tick in between") << statLine(5, 5, 5, 5) << statLine(5, 5, 5, 5) << 0.0;
    // The idle counter stands at 10 both times, so all 100 new ticks are busy.
    QTest::newRow("all busy") << statLine(0, 0, 0, 10) << statLine(90, 0, 10, 10) << 100.0;
    QTest::newRow("unreadable counters") << QByteArray("garbage\n") << QByteArray("") << 0.0;
}

void TestSysInfo::cpuLoadFromTickDifferences() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(double, load);
    SysInfoLinuxImpl sampler(m_stat, m_meminfo);
    writeFile(m_stat, before);
    // init() must see the first text, so the file is overwritten only after it.
    sampler.init();
    writeFile(m_stat, after);
    QCOMPARE(sampler.cpuLoadAverage(), load);
}

void TestSysInfo::eachSampleMeasuresFromTheLastOne() {
    SysInfoLinuxImpl sampler(m_stat, m_meminfo);
    writeFile(m_stat, statLine(0, 0, 0, 0));
    sampler.init();
    writeFile(m_stat, statLine(50, 0, 0, 50));
    QCOMPARE(sampler.cpuLoadAverage(), 50.0);
    // The same counters again: the second call of the same tick gives 0.
    QCOMPARE(sampler.cpuLoadAverage(), 0.0);
    // Since the last reading user grew by 10 and idle by 90, hence 10 percent. Measured from
    // init() it would be 60 of 200, or 30.
    writeFile(m_stat, statLine(60, 0, 0, 140));
    QCOMPARE(sampler.cpuLoadAverage(), 10.0);
}

void TestSysInfo::memoryUse_data() {
    QTest::addColumn<QByteArray>("meminfo");
    QTest::addColumn<double>("used");
    // MemAvailable wins when present: 500 less 100 leaves 400 of 500. Going by MemFree would give
    // 96 percent.
    QTest::newRow("400 of 500 in use") << QByteArray("MemTotal:  500 kB\nMemFree:  20 kB\nMemAvailable:  100 kB\n")
                                       << 80.0;
    // Free, buffers and cached add up to 100 and take the place of the missing MemAvailable,
    // giving the same 80 percent.
    QTest::newRow("old kernel without MemAvailable")
        << QByteArray("MemTotal: 500 kB\nMemFree: 50 kB\nBuffers: 25 kB\nCached: 25 kB\n") << 80.0;
    QTest::newRow("nothing free") << QByteArray("MemTotal: 500 kB\nMemAvailable: 0 kB\n") << 100.0;
    // 500 less 900 would be negative, so the result is held at 0.
    QTest::newRow("available above total") << QByteArray("MemTotal: 500 kB\nMemAvailable: 900 kB\n") << 0.0;
    QTest::newRow("no total") << QByteArray("MemAvailable: 100 kB\n") << 0.0;
    QTest::newRow("empty") << QByteArray() << 0.0;
}

void TestSysInfo::memoryUse() {
    QFETCH(QByteArray, meminfo);
    QFETCH(double, used);
    writeFile(m_meminfo, meminfo);
    SysInfoLinuxImpl sampler(m_stat, m_meminfo);
    QCOMPARE(sampler.memoryUsed(), used);
    // Files that do not exist count as nothing known and give 0, just like an empty file.
    SysInfoLinuxImpl missing(m_folder.filePath("no-stat"), m_folder.filePath("no-meminfo"));
    QCOMPARE(missing.memoryUsed(), 0.0);
}

void TestSysInfo::realCountersGivePercentages() {
    SysInfo& sampler = SysInfo::instance();
    QCOMPARE(&sampler, &SysInfo::instance());
    sampler.init();
    // Volatile keeps the compiler from dropping the loop, which gives the counters time to move.
    // If no tick passes, the load is 0 and still within the range.
    volatile double work = 0;
    for (int i = 0; i < 2000000; ++i) work = work + i;
    const double load = sampler.cpuLoadAverage();
    QVERIFY2(load >= 0.0 && load <= 100.0, qPrintable(QString::number(load)));
    const double memory = sampler.memoryUsed();
    QVERIFY2(memory > 0.0 && memory <= 100.0, qPrintable(QString::number(memory)));
}

void TestSysInfo::hardwareJsonWhenNothingIsKnown() {
    // The exact text matters: unknown parts stay in place as an empty string and an empty object,
    // 19 bytes without blanks.
    QCOMPARE(ZvSysInfo::getHardWareJsonData(), QByteArray("{\"cpu\":\"\",\"mem\":{}}"));
    QCOMPARE(ZvSysInfo::getHardWareJsonData().size(), 19);
    const QVariantMap hardware = ZvSysInfo::getHardWareVariant().toMap();
    QCOMPARE(hardware.value("cpu"), QVariant(QString("")));
    QCOMPARE(hardware.value("mem").toMap(), QVariantMap());
    QCOMPARE(ZvSysInfo::getCpuInfo(), QString());
}

void TestSysInfo::sysVersionTags_data() {
    QTest::addColumn<QString>("productType");
    QTest::addColumn<QString>("productVersion");
    QTest::addColumn<QString>("kernelType");
    QTest::addColumn<QString>("tag");
    QTest::newRow("10.7") << "osx"
                          << "10.7"
                          << "darwin"
                          << "mac10.7";
    QTest::newRow("10.9") << "osx"
                          << "10.9"
                          << "darwin"
                          << "mac10.9";
    // The parts count as separate numbers: read as a decimal, 10.10 would be 10.1 and fall below
    // 10.7.
    QTest::newRow("10.10") << "osx"
                           << "10.10"
                           << "darwin"
                           << "mac10.10";
    // 10.12 above and 10.6 below get the plain tag, so the version is added only within a range.
    QTest::newRow("10.12") << "macos"
                           << "10.12"
                           << "darwin"
                           << "mac";
    QTest::newRow("10.6") << "osx"
                          << "10.6"
                          << "darwin"
                          << "mac";
    // On Linux the tag comes from the kernel type; the name and version of the distribution are
    // dropped.
    QTest::newRow("debian") << "debian"
                            << "12"
                            << "linux"
                            << "linux";
}

void TestSysInfo::sysVersionTags() {
    QFETCH(QString, productType);
    QFETCH(QString, productVersion);
    QFETCH(QString, kernelType);
    QFETCH(QString, tag);
    QCOMPARE(ZvSysInfo::sysVersionFor(productType, productVersion, kernelType), tag);
}

void TestSysInfo::memorySizeOfThisMachine() {
    QCOMPARE(ZvSysInfo::getSysVersion(), QString("linux"));
    QVERIFY(ZvSysInfo::getMemorySize() > 16 * 1024 * 1024);
    // Compared with the pointer size of this build instead of a fixed answer.
    QVERIFY(ZvSysInfo::is64BitSystem() == (sizeof(void*) == 8));
}

int runSysInfoTests(int argc, char** argv) {
    TestSysInfo tests;
    return execTestsThenEndSdks(&tests, argc, argv);
}

#include "tst_sysinfo.moc"
