/*
 * Computes processor load and memory use from two /proc text files whose paths are given to the
 * constructor. Load is a difference between two samples of running totals: init() stores the
 * first, and cpuLoadAverage() compares a new one with it and keeps the new one. Memory needs no
 * earlier state and is read afresh at each call.
 */
#include "common/sysinfolinuximpl.h"

#include <QFile>
#include <QHash>
#include <QStringList>

namespace {

// Positions in a sample, not the column order of the file, where nice comes before system.
// TickCount is the sample's size.
enum Tick { User, System, Nice, Idle, TickCount };

}  // namespace

// Maps names to numbers and drops the unit: "MemTotal:  16000 kB" gives "MemTotal" and 16000. A
// file that cannot be opened gives an empty map, and lines without a number are skipped.
QHash<QString, quint64> SysInfoLinuxImpl::readMeminfo(const QString& path) {
    QHash<QString, quint64> values;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return values;
    // /proc files report a size of 0, so read to the end instead of asking atEnd().
    const QStringList lines = QString::fromLatin1(file.readAll()).split('\n');
    for (const QString& line : lines) {
        const int colon = line.indexOf(':');
        if (colon <= 0) continue;
        const QStringList fields = line.mid(colon + 1).simplified().split(' ');
        bool ok = false;
        const quint64 value = fields.value(0).toULongLong(&ok);
        if (ok) values.insert(line.left(colon), value);
    }
    return values;
}

SysInfoLinuxImpl::SysInfoLinuxImpl(const QString& procStatPath, const QString& procMeminfoPath)
    : m_procStatPath(procStatPath), m_procMeminfoPath(procMeminfoPath) {}

void SysInfoLinuxImpl::init() { m_previousSample = cpuRawData(); }

double SysInfoLinuxImpl::cpuLoadAverage() {
    const QVector<quint64> first = m_previousSample;
    const QVector<quint64> second = cpuRawData();
    // Stored before the size check, so a first call without init() returns 0 but gives the next
    // call its starting point.
    m_previousSample = second;
    if (first.size() != TickCount) return 0.0;  // no init(): nothing to measure from
    const double busy =
        double((second[User] - first[User]) + (second[System] - first[System]) + (second[Nice] - first[Nice]));
    const double idle = double(second[Idle] - first[Idle]);
    // With 30 busy and 70 idle ticks since the last sample this gives 30 percent.
    return boundedPercent(busy, busy + idle);
}

double SysInfoLinuxImpl::memoryUsed() {
    const QHash<QString, quint64> meminfo = readMeminfo(m_procMeminfoPath);
    const quint64 total = meminfo.value("MemTotal");
    quint64 available = meminfo.value("MemAvailable");
    // Older kernels do not report MemAvailable; free memory plus buffers and cache stands in for
    // it.
    if (!meminfo.contains("MemAvailable")) {
        available = meminfo.value("MemFree") + meminfo.value("Buffers") + meminfo.value("Cached");
    }
    // The values are unsigned, so a plain subtraction would wrap to a huge number if `available`
    // exceeded `total`.
    const quint64 used = total > available ? total - available : 0;
    return boundedPercent(double(used), double(total));
}

QVector<quint64> SysInfoLinuxImpl::cpuRawData() const {
    QVector<quint64> sample(TickCount, 0);
    QFile file(m_procStatPath);
    // A failed read gives zeros at full size, so indexing by Tick stays valid.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return sample;
    // "cpu  user nice system idle iowait irq softirq steal ..." (all processors together)
    const QStringList fields = QString::fromLatin1(file.readLine()).simplified().split(' ');
    if (fields.value(0) != "cpu") return sample;
    // A column that the kernel does not write reads as 0, because value() gives an empty string
    // past the end.
    auto field = [&fields](int index) { return fields.value(index).toULongLong(); };
    sample[User] = field(1);
    sample[Nice] = field(2);
    // Interrupt and steal time count as system, and iowait as idle: "cpu 100 5 40 800 20 1 2 3"
    // gives system 46 and idle 820.
    sample[System] = field(3) + field(6) + field(7) + field(8);
    sample[Idle] = field(4) + field(5);
    return sample;
}
